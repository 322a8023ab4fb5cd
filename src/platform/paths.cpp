// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "platform/errors.h"

// Splits paths, tests and creates folders, finds a file whatever its letter case, and carries
// names that are not valid UTF-8 through QString. Paths go through NativePath on their way to stat
// and opendir, and names read from a folder come back through DecodeNativeName. The two share
// EscapeBase and the escaped range, so a change to one needs its match in the other. DisplayName
// is for showing only, since its result no longer tells which byte was replaced.
QString ExtractFilePath(const QString& path) { return path.left(path.lastIndexOf(PathDelim) + 1); }

// Without a separator lastIndexOf gives -1 and the sum is 0, so the whole path is the name and
// ExtractFilePath gives an empty text.
QString ExtractFileName(const QString& path) { return path.mid(path.lastIndexOf(PathDelim) + 1); }

QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

bool DirectoryExists(const QString& path) {
    if (path.isEmpty()) return false;
    return QFileInfo(path).isDir();
}

bool SameFolder(const QString& a, const QString& b) {
    struct stat sa, sb;
    // An empty path stands for the current folder. Inode numbers are unique only within one
    // device, so both numbers must match; one folder reached through a link or another spelling
    // then compares equal. A path that cannot be looked up equals nothing, not even itself.
    return stat(NativePath(a.isEmpty() ? QStringLiteral(".") : a).constData(), &sa) == 0 &&
           stat(NativePath(b.isEmpty() ? QStringLiteral(".") : b).constData(), &sb) == 0 &&
           S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ForceDirectories(const QString& path) {
    if (path.isEmpty())
        throw FileError(QCoreApplication::translate("Paths", "Unable to create directory"));
    if (DirectoryExists(path)) return true;
    return QDir().mkpath(path) && DirectoryExists(path);
}

QString ResolvePathIgnoringCase(const QString& folder, const QString& name) {
    if (name.isEmpty()) return {};
    // The two are joined as they stand, so `folder` must be empty or end with a separator.
    const QString exact = folder + name;
    struct stat st;
    // The exact name wins before the scan, so "a.jpg" is found even when "A.JPG" lies beside it.
    if (stat(NativePath(exact).constData(), &st) == 0) return exact;
    // A name holding a separator has no single entry to compare with.
    if (name.contains(PathDelim)) return {};

    const QByteArray dirPath = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirPath.constData()), closedir);
    if (!dir) return {};
    QString found;
    while (const dirent* e = readdir(dir.get())) {
        const QString entry = DecodeNativeName(e->d_name);
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Files of any kind, a link by what it points at; never a folder.
        if (fstatat(dirfd(dir.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
        // Still tells a folder when fstatat failed. It cannot replace that call, since d_type
        // describes a link itself and may be unknown on some file systems.
        if (e->d_type == DT_DIR) continue;
        if (!found.isEmpty()) return {};  // two candidates: refuse to guess
        found = folder + entry;
    }
    return found;
}

namespace {

// Added to a byte to carry it: E9 becomes U+DCE9. Only bytes from 80 up are ever carried, which
// gives the range IsEscapedByte tests.
constexpr char16_t EscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The length of the valid UTF-8 sequence that starts at `p` (at most `left` bytes), or 0.
int ValidSequence(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        // ED B2 80 would otherwise pass as U+DC80, the very character that carries a lone byte 80.
        if (c == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so that no byte past the end is read.
    if (left < length || p[1] < low || p[1] > high) return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

QByteArray NativePath(const QString& path) {
    const char16_t* text = reinterpret_cast<const char16_t*>(path.constData());
    bool plain = true;
    for (qsizetype i = 0; i < path.size() && plain; ++i) plain = !QChar::isSurrogate(text[i]);
    if (plain) return path.toUtf8();
    QByteArray native;
    // One UTF-16 unit needs at most three bytes, and a pair needs four for its two units.
    native.reserve(path.size() * 3);
    qsizetype runStart = 0;
    // Encodes the ordinary text gathered since runStart. It must run before a raw byte is
    // appended, or the bytes would change order.
    const auto flush = [&](qsizetype end) {
        if (end > runStart) native += QStringView(path).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = text[i];
        // Tested before the escape, because the low half of a real pair can lie in the escaped
        // range: U+1F480 is D83D DC80, and its second half must not turn into a byte 80.
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() &&
            QChar::isLowSurrogate(text[i + 1])) {
            ++i;  // a whole pair encodes as itself
        } else if (IsEscapedByte(c)) {
            flush(i);
            native += char(c - EscapeBase);
            runStart = i + 1;
        }
    }
    flush(path.size());
    return native;
}

QString DecodeNativeName(const QByteArray& name) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype size = name.size();
    qsizetype i = 0;
    while (i < size && bytes[i] < 0x80) ++i;
    // Pure ASCII reads the same in Latin-1 and UTF-8, so the common name needs no further checks.
    if (i == size) return QString::fromLatin1(name);
    QString text;
    text.reserve(size);
    text += QLatin1StringView(name.constData(), i);
    qsizetype runStart = i;
    const auto flush = [&](qsizetype end) {
        if (end > runStart) text += QString::fromUtf8(name.constData() + runStart, end - runStart);
    };
    while (i < size) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = ValidSequence(bytes + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // Only the one byte is escaped and the scan resumes right after it. In E9 2E the E9 asks
        // for a second byte from 80 up, so it becomes U+DCE9 and the 2E is read anew as a dot.
        flush(i);
        text += QChar(char16_t(EscapeBase + bytes[i]));
        runStart = ++i;
    }
    flush(size);
    return text;
}

QString DecodeNativeName(const char* name) { return DecodeNativeName(QByteArray(name)); }

QString DisplayName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
            ++i;  // a whole pair is a character of its own
        else if (IsEscapedByte(c.unicode()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}
