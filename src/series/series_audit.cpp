// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/series_audit.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

#include "imaging/jpeg_metadata.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "series/program_state.h"
#include "series/series_names.h"

namespace {

// Sorts the names of one numbered series into pictures, thumbnails and companions, then works out
// what is out of order among them. AuditSeries drives it: ReadSeriesNames lists the folder once
// into a SeriesNames, and the finders read that shared result without changing it.
// MissingThumbnails alone goes back to the disk, for picture headers. FormatAuditReport turns the
// finished findings into text and reads no files.
const QString PictureExtension = QStringLiteral(".jpg");

// Names that differ only in letter case fall back to an exact comparison, so "A.jpg" and "a.jpg"
// have a fixed order and the report does not depend on how std::sort treats equal elements.
bool LessIgnoringCase(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void SortNames(QStringList& names) { std::sort(names.begin(), names.end(), LessIgnoringCase); }

struct Picture {
    QString name;
    QString base;  // the name less ".jpg"
    // Empty when the name's number could not be read. Such a picture still counts and can still
    // own thumbnails and companions, but takes no part in the checks by number.
    std::optional<int> number;
};

// What one reading of the folder gives of the series, its names sorted into kinds.
struct SeriesNames {
    QSet<QString> folded;              // every name of the series, case-folded
    QHash<QString, int> pictureBases;  // case-folded base -> how many pictures carry it
    std::vector<Picture> pictures;
    QStringList thumbnails;
    QStringList companions;
    // A number field is three characters, so a number lies within -99 .. 999.
    static constexpr int HeldOffset = 100;
    // Slot n + 100 stands for number n: -99 is slot 1 and 999 is slot 1099, the last of the 1100.
    std::vector<bool> held = std::vector<bool>(HeldOffset + 1000);
    // Both are set by the first readable number, so testing one for a value covers the other.
    std::optional<int> lowest, highest;

    // The index is not checked here, so n must stay within -100 .. 999.
    bool holds(int n) const { return held[static_cast<size_t>(n + HeldOffset)]; }
};

// Reads the names of the prefix in `folder`, counting them and the names without a readable
// number into `found`.
SeriesNames ReadSeriesNames(const QString& folder, const AuditInputs& in, SeriesFindings& found) {
    const QString mask = in.prefix + u'*';
    const QString thumbnailEnd = in.thumbnails.suffix + in.thumbnails.pictureExtension;
    ProgramState names;  // the scratch state the name operations write into
    SeriesNames series;
    for (const QString& name : PlainFilesOf(folder)) {
        if (!MatchesWildcard(name, mask)) continue;
        ++found.seriesFiles;
        series.folded.insert(name.toCaseFolded());

        // Starts empty for each name: when the split throws, the assignment is skipped, and a
        // number left in `names` by an earlier file is not taken for this one's.
        std::optional<int> number;
        try {
            SplitNumberAndTail(names, NameAfterPrefix(name, in.prefix));
            number = names.number;
        } catch (const ConversionError&) {
            found.unreadableNames.append(name);
        }

        // With suffix "_s" and extension ".jpg", "ab001_s.jpg" is a thumbnail, and the size test
        // makes sure something is left in front of the ending. An empty suffix must rule
        // thumbnails out, or every name with that extension would count as one.
        const bool thumbnail = !in.thumbnails.suffix.isEmpty() &&
                               name.size() > thumbnailEnd.size() &&
                               name.endsWith(thumbnailEnd, Qt::CaseInsensitive);
        // Thumbnails are tested first because their names may end in ".jpg" too.
        const bool picture = !thumbnail && name.endsWith(PictureExtension, Qt::CaseInsensitive);
        if (picture) {
            const QString base = name.chopped(PictureExtension.size());
            ++series.pictureBases[base.toCaseFolded()];
            series.pictures.push_back({name, base, number});
        }
        // The picture is recorded before this point, so one without a number still owns its
        // companions. Thumbnails and companions without a number stop here and are reported as
        // unreadable names only, not as orphans too.
        if (!number) continue;

        const int n = *number;
        series.held.at(static_cast<size_t>(n + SeriesNames::HeldOffset)) = true;
        series.lowest = std::min(series.lowest.value_or(n), n);
        series.highest = std::max(series.highest.value_or(n), n);
        if (thumbnail)
            series.thumbnails.append(name);
        else if (!picture)
            series.companions.append(name);
    }
    return series;
}

// The numbers no name holds, from 001 (or the lowest held, when lower) up to the highest.
std::vector<NumberRange> Gaps(const SeriesNames& series) {
    // With 2, 5 and 6 held, the walk starts at 1 and gives the ranges 1-1 and 3-4. With 0 as the
    // lowest it starts at 0, so 0 itself is no gap.
    std::vector<NumberRange> gaps;
    if (!series.highest) return gaps;
    std::optional<int> gapStart;
    for (int n = std::min(*series.lowest, 1); n <= *series.highest + 1; ++n) {
        // The comparison with the highest must come first: when that is 999, the last step has n =
        // 1000, whose slot 1100 lies past the end of `held`.
        const bool present = n > *series.highest || series.holds(n);
        if (!present && !gapStart) gapStart = n;
        if (present && gapStart) {
            gaps.push_back({*gapStart, n - 1});
            gapStart.reset();
        }
    }
    return gaps;
}

// Groups pictures alone, so a thumbnail or companion with the same number does not make it shared.
// The map yields the numbers in ascending order, which is why AuditSeries does not sort this
// result.
std::vector<SharedNumber> SharedNumbers(const std::vector<Picture>& pictures) {
    std::map<int, QStringList> byNumber;
    for (const Picture& p : pictures)
        if (p.number) byNumber[*p.number].append(p.name);
    std::vector<SharedNumber> shared;
    for (auto& [number, holders] : byNumber) {
        if (holders.size() < 2) continue;
        SortNames(holders);
        shared.push_back({number, holders});
    }
    return shared;
}

QStringList OrphanThumbnails(const SeriesNames& series, const QString& thumbnailEnd) {
    QStringList orphans;
    for (const QString& name : series.thumbnails) {
        // The ending passed in must be the one ReadSeriesNames classified by, since its length
        // alone decides where the base ends.
        const QString base = name.chopped(thumbnailEnd.size());
        if (!series.pictureBases.contains(base.toCaseFolded())) orphans.append(name);
    }
    return orphans;
}

QStringList OrphanCompanions(const SeriesNames& series) {
    QStringList orphans;
    for (const QString& name : series.companions) {
        // The companion of a picture carries its name less extension, then "." and anything.
        bool owned = series.pictureBases.contains(name.toCaseFolded());
        // Tries the text before each dot in turn, since a base may itself hold dots:
        // "ab001.old.txt" is looked up whole, then as "ab001", then as "ab001.old". A leading dot
        // would leave an empty base and ends the search, as does finding no further dot.
        for (qsizetype dot = name.indexOf(u'.'); !owned && dot > 0;
             dot = name.indexOf(u'.', dot + 1))
            owned = series.pictureBases.contains(name.left(dot).toCaseFolded());
        if (!owned) orphans.append(name);
    }
    return orphans;
}

// The numbered pictures that have no thumbnail although a make-thumbnails run would write one.
std::vector<PictureWithoutThumbnail> MissingThumbnails(const QString& folder,
                                                       const SeriesNames& series, int limitW,
                                                       int limitH, const AuditInputs& in) {
    const QString thumbnailEnd = in.thumbnails.suffix + in.thumbnails.pictureExtension;
    std::vector<PictureWithoutThumbnail> missing;
    for (const Picture& p : series.pictures) {
        if (!p.number) continue;
        const QString thumbnail = (p.base + thumbnailEnd).toCaseFolded();
        // Without a suffix the thumbnail's name is the picture's own, so it has none.
        if (thumbnail != p.name.toCaseFolded() && series.folded.contains(thumbnail)) continue;
        // Reached only after the name checks, so no header is read for a picture whose thumbnail
        // exists. A picture whose frame size cannot be read is left out of the finding.
        const std::optional<FrameSize> size = ReadJpegFrameSize(folder + p.name);
        // A make-thumbnails run would write one for a picture of this size.
        if (size && ThumbnailSizeFor(size->width, size->height, limitW, limitH, in.thumbnails))
            missing.push_back({p.name, size->width, size->height});
    }
    return missing;
}

}  // namespace

SeriesFindings AuditSeries(const AuditInputs& in) {
    // The limits are converted before the folder is looked at, so a bad limit text raises even
    // when the folder does not exist.
    const int limitW = LimitPixels(in.thumbnails.widthLimit);
    const int limitH = LimitPixels(in.thumbnails.heightLimit);

    SeriesFindings found;
    if (!DirectoryExists(in.folder)) return found;
    found.folderFound = true;
    // File names are appended directly to this path when headers are read, so it has to end in the
    // separator.
    const QString folder = IncludeTrailingPathDelimiter(in.folder);

    // Also fills seriesFiles and unreadableNames in `found`; the finders below depend on the names
    // gathered here.
    const SeriesNames series = ReadSeriesNames(folder, in, found);
    found.pictures = static_cast<int>(series.pictures.size());
    found.gaps = Gaps(series);
    found.sharedNumbers = SharedNumbers(series.pictures);
    found.orphanThumbnails =
        OrphanThumbnails(series, in.thumbnails.suffix + in.thumbnails.pictureExtension);
    found.missingThumbnails = MissingThumbnails(folder, series, limitW, limitH, in);
    found.orphanCompanions = OrphanCompanions(series);

    // These lists are still in the order the folder was read; gaps and shared numbers already come
    // out ascending.
    SortNames(found.orphanThumbnails);
    SortNames(found.orphanCompanions);
    SortNames(found.unreadableNames);
    std::sort(found.missingThumbnails.begin(), found.missingThumbnails.end(),
              [](const auto& a, const auto& b) { return LessIgnoringCase(a.name, b.name); });
    return found;
}

QString FormatAuditReport(const AuditInputs& in, const SeriesFindings& found) {
    // Has to precede the clean() test: findings for a folder that was not found are empty, and
    // would be reported as a series in order.
    if (!found.folderFound)
        return QCoreApplication::translate("SeriesAudit",
                                           "Папка «%1» не найдена. Выберите файл серии.\n")
            .arg(in.folder);

    // The two-argument arg() fills both places in one pass, so a "%2" inside the prefix is not
    // replaced by the folder.
    QString text = QCoreApplication::translate("SeriesAudit", "Серия «%1» в папке %2\n")
                       .arg(in.prefix, in.folder);
    text +=
        QCoreApplication::translate("SeriesAudit", "Файлов серии: %1, из них изображений: %2.\n")
            .arg(found.seriesFiles)
            .arg(found.pictures);
    if (found.clean()) {
        text += QCoreApplication::translate("SeriesAudit", "\nЗамечаний нет: серия в порядке.\n");
        return text;
    }

    // An empty list adds nothing, not even its title, and the sections appear in the order of the
    // calls below.
    const auto section = [&text](const QString& title, const QStringList& lines) {
        if (lines.isEmpty()) return;
        text += QStringLiteral("\n%1 (%2):\n").arg(title).arg(lines.size());
        for (const QString& line : lines) text += QStringLiteral("  ") + line + u'\n';
    };

    // A range of 4 to 4 is shown as one number, and 4 to 6 as two joined by an en dash.
    QStringList gaps;
    for (const NumberRange& r : found.gaps)
        gaps.append(r.first == r.last
                        ? FormatNumber3(r.first)
                        : FormatNumber3(r.first) + QChar(0x2013) + FormatNumber3(r.last));
    section(QCoreApplication::translate("SeriesAudit", "Пропуски в нумерации"), gaps);

    QStringList shared;
    for (const SharedNumber& s : found.sharedNumbers)
        shared.append(FormatNumber3(s.number) + QStringLiteral(": ") +
                      s.pictures.join(QStringLiteral(", ")));
    section(QCoreApplication::translate("SeriesAudit", "Номера, занятые несколькими изображениями"),
            shared);

    section(QCoreApplication::translate("SeriesAudit", "Миниатюры без изображения"),
            found.orphanThumbnails);

    QStringList large;
    for (const PictureWithoutThumbnail& p : found.missingThumbnails)
        large.append(QStringLiteral("%1 (%2×%3)").arg(p.name).arg(p.width).arg(p.height));
    section(QCoreApplication::translate("SeriesAudit",
                                        "Изображения больше пределов, у которых нет миниатюры"),
            large);

    section(QCoreApplication::translate("SeriesAudit", "Сопутствующие файлы без изображения"),
            found.orphanCompanions);
    section(QCoreApplication::translate("SeriesAudit", "Имена без читаемого трёхзначного номера"),
            found.unreadableNames);
    return text;
}
