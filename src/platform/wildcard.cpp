// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wildcard.h"

namespace {

inline char16_t FoldCase(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    return QChar::toCaseFolded(c);
}

// Greedy match with one backtrack point: on a mismatch the last '*' takes one more character.
// Linear for patterns with one star, and never worse than name length times pattern length.
bool MatchPlain(const QChar* name, qsizetype nameLen, const QChar* pat, qsizetype patLen) {
    qsizetype n = 0, p = 0;
    qsizetype starP = -1, starN = 0;
    while (n < nameLen) {
        if (p < patLen) {
            const char16_t pc = pat[p].unicode();
            if (pc == u'*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (pc == u'?' || FoldCase(pc) == FoldCase(name[n].unicode())) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP < 0) return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < patLen && pat[p] == u'*') ++p;
    return p == patLen;
}

}  // namespace

bool MatchesWildcard(const QString& name, const QString& pattern) {
    if (MatchPlain(name.constData(), name.size(), pattern.constData(), pattern.size())) return true;
    // "IMG_005.*" also stands for "IMG_005" itself, and "*.*" for every name.
    return pattern.endsWith(QLatin1String(".*")) &&
           MatchPlain(name.constData(), name.size(), pattern.constData(), pattern.size() - 2);
}
