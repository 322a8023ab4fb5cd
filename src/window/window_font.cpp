#include "window/window_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <limits>

#include "window/operation_layout.h"

namespace {

constexpr int DesignedPixelSize = 11;

// Metric-compatible with the usual desktop sans-serif first, then the narrow cuts.
const char* const Families[] = {"Liberation Sans", "Nimbus Sans Narrow", "Liberation Sans Narrow",
                                "DejaVu Sans Condensed"};

// A narrowing of a few percent is not seen; beyond a fifth the letters look squeezed.
constexpr int Stretches[] = {100, 98, 96, 94, 92, 90, 88, 85, 82, 80};

// The closing sentences of G1, G3 and G4, and only they, begin with "Все".
bool isClosingSentence(const QString& line) { return line.startsWith(QStringLiteral("Все")); }

QFont candidate(const char* family, int stretch) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(DesignedPixelSize);
    // The stretch asked for is the face's own at 100, so that the family's normal cut is used.
    if (stretch != 100) font.setStretch(stretch);
    return font;
}

QFont chooseFont() {
    const QStringList lines = GuideLinesThatMustFit();
    QFont best = candidate(Families[0], 100);
    int bestOverflow = std::numeric_limits<int>::max();
    for (const int stretch : Stretches) {
        for (const char* family : Families) {
            const QFont font = candidate(family, stretch);
            // A family that is not installed comes back as some other one: skip it.
            if (QFontInfo(font).family().compare(QString::fromLatin1(family),
                                                 Qt::CaseInsensitive) != 0 &&
                !QFontInfo(font).family().startsWith(QString::fromLatin1(family)))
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
    for (int index = 0; index < 7; ++index) {
        for (const QString& line : LayoutFor(index)->guide.split(u'\n')) {
            if (!isClosingSentence(line)) lines << line;
        }
    }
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
