// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzz target's first inputs into the folder given: small pictures of every kind
// the decoder takes, and the damaged forms the tests use.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/hostile_jpegs.h"

// Builds every seed in memory with the hostile helpers, then writes each one into the folder as a
// .jpg named after its entry. The cut and damaged seeds are made from the one colour picture, so
// they share its header and tables up to the point of change. Wrong usage returns 2, the first
// seed that cannot be written returns 1 and leaves the earlier ones in place, and a full set
// returns 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result is not looked at here: a folder that could not be made shows when the first seed
    // fails to open.
    QDir().mkpath(folder);

    using hostile::EncodeSettings;
    const QByteArray colour = hostile::Encode(EncodeSettings{.width = 64, .height = 48});
    std::vector<std::pair<const char*, QByteArray>> seeds = {
        {"colour", colour},
        {"gray", hostile::Encode({.width = 40, .height = 24, .gray = true})},
        {"progressive", hostile::Encode({.width = 50, .height = 30, .progressive = true})},
        {"gray_progressive",
         hostile::Encode({.width = 17, .height = 9, .gray = true, .progressive = true})},
        {"full_chroma", hostile::Encode({.width = 33, .height = 20, .fullChroma = true})},
        {"restarts", hostile::Encode({.width = 64, .height = 64, .restartRows = 1})},
        {"every_bit",
         hostile::Encode({.width = 8, .height = 8, .gray = true, .everyBitItsOwnScan = true})},
        {"repeated_scans",
         hostile::RepeatLastScan(
             hostile::Encode({.width = 24, .height = 16, .script = hostile::LumaRefinedLast(3)}),
             3)},
        {"tiny", hostile::Encode({.width = 1, .height = 1})},
        {"flat", hostile::Encode({.width = 200, .height = 3})},
        {"truncated", colour.left(colour.size() / 2)},
        {"header_only", colour.left(hostile::ScanDataStart(colour))},
        {"corrupt_huffman", hostile::CorruptHuffman(colour)},
        {"declared_larger", hostile::DeclaringSize(colour, 3000, 2000)},
        {"with_exif", hostile::WithHugeExif(hostile::Encode({.width = 9, .height = 9}), 2, 300)},
    };
    for (const auto& [name, bytes] : seeds) {
        QFile file(folder + QStringLiteral("/%1.jpg").arg(QString::fromLatin1(name)));
        // Truncating lets a second run replace the seeds without an old tail behind a shorter one;
        // a short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write seed %s\n", name);
            return 1;
        }
    }
    return 0;
}
