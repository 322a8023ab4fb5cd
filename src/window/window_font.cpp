// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/window_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <limits>

#include "series/operations.h"
#include "window/operation_layout.h"

namespace {

constexpr int DesignedPixelSize = 11;
// The designed font sets its lines 13 pixels apart; the five lines of the warning box fill it.
constexpr int DesignedLineSpacing = 13;

// Metric-compatible with the usual desktop sans-serif first, then the narrow cuts.
const char* const Families[] = {"Liberation Sans", "Liberation Sans Narrow",
                                "DejaVu Sans Condensed", "Nimbus Sans Narrow"};

// How close the letters are set, in percent of the face's own spacing: a few percent is not
// seen, beyond a tenth the words look crowded.
constexpr int Spacings[] = {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90};

QFont candidate(const char* family, int spacing) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(DesignedPixelSize);
    if (spacing != 100) font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    return font;
}

bool installed(const QFont& font) {
    // A family that is not installed comes back as some other one.
    return QFontInfo(font).family().startsWith(font.family(), Qt::CaseInsensitive);
}

QFont chooseFont() {
    const QStringList lines = GuideLinesThatMustFit();
    QFont best = candidate(Families[0], 100);
    int bestOverflow = std::numeric_limits<int>::max();
    for (const int spacing : Spacings) {
        for (const char* family : Families) {
            const QFont font = candidate(family, spacing);
            if (!installed(font) || QFontMetrics(font).lineSpacing() > DesignedLineSpacing)
                continue;
            const int overflow = Overflow(font, lines, GuideLineWidth);
            if (overflow == 0) return font;
            if (overflow < bestOverflow) {
                bestOverflow = overflow;
                best = font;
            }
        }
    }
    return best;
}

}  // namespace

QStringList GuideLinesThatMustFit() {
    QStringList lines;
    for (const MenuOperation& op : Operations()) lines << LayoutFor(op.id)->guideSteps.split(u'\n');
    return lines;
}

int Overflow(const QFont& font, const QStringList& lines, int width) {
    const QFontMetrics metrics(font);
    int overflow = 0;
    for (const QString& line : lines)
        overflow = std::max(overflow, metrics.horizontalAdvance(line) - width);
    return overflow;
}

QFont ChosenWindowFont() {
    static const QFont chosen = chooseFont();
    return chosen;
}
