// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/series_audit.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

#include "imaging/jpeg_metadata.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/mul_div.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "series/program_state.h"
#include "series/series_names.h"

namespace {

const QString PictureExtension = QStringLiteral(".jpg");

bool LessIgnoringCase(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void SortNames(QStringList& names) { std::sort(names.begin(), names.end(), LessIgnoringCase); }

// Whether a make-thumbnails run would write a thumbnail for a picture of this size: the same
// rules, down to the widths it would refuse to draw.
bool NeedsThumbnail(int w, int h, int limitW, int limitH, const AuditInputs& in) {
    if (w <= 0 || h <= 0) return false;
    int targetW;
    if (in.maxW) {
        if (!(w > limitW && limitW != 0)) return false;
        targetW = limitW;
        const int targetH = MulDiv(limitW, h, w);
        if (in.maxH && limitH != 0 && targetH > limitH) targetW = MulDiv(limitH, w, h);
    } else {
        if (!(h > limitH && limitH != 0)) return false;
        targetW = MulDiv(limitH, w, h);
    }
    return targetW > 0;
}

struct Picture {
    QString name;
    QString base;  // the name less ".jpg"
    std::optional<int> number;
};

}  // namespace

SeriesFindings AuditSeries(const AuditInputs& in) {
    const int limitW = in.limitW.isEmpty() ? 0 : StrToInt(in.limitW);
    const int limitH = in.limitH.isEmpty() ? 0 : StrToInt(in.limitH);

    SeriesFindings found;
    if (!DirectoryExists(in.folder)) return found;
    found.folderFound = true;
    const QString folder = IncludeTrailingPathDelimiter(in.folder);

    const QString mask = in.prefix + u'*';
    const QString thumbnailEnd = in.label + in.type;
    ProgramState names;  // the scratch state the name operations write into

    QSet<QString> folded;              // every name of the series, case-folded
    QHash<QString, int> pictureBases;  // case-folded base -> how many pictures carry it
    std::vector<Picture> pictures;
    QStringList thumbnails;
    QStringList companions;
    // A number field is three characters, so a number lies within -99 .. 999.
    constexpr int HeldOffset = 100;
    std::vector<bool> held(HeldOffset + 1000);
    std::optional<int> lowest, highest;

    for (const QString& name : PlainFilesOf(folder)) {
        if (!MatchesWildcard(name, mask)) continue;
        ++found.seriesFiles;
        folded.insert(name.toCaseFolded());

        std::optional<int> number;
        try {
            Analiz(names, What_change(name, in.prefix));
            number = names.Num_value;
        } catch (const ConversionError&) {
            found.unreadableNames.append(name);
        }

        const bool thumbnail = !in.label.isEmpty() && name.size() > thumbnailEnd.size() &&
                               name.endsWith(thumbnailEnd, Qt::CaseInsensitive);
        const bool picture = !thumbnail && name.endsWith(PictureExtension, Qt::CaseInsensitive);
        if (picture) {
            const QString base = name.chopped(PictureExtension.size());
            ++pictureBases[base.toCaseFolded()];
            pictures.push_back({name, base, number});
        }
        if (!number) continue;

        const int n = *number;
        held.at(static_cast<size_t>(n + HeldOffset)) = true;
        lowest = std::min(lowest.value_or(n), n);
        highest = std::max(highest.value_or(n), n);
        if (thumbnail)
            thumbnails.append(name);
        else if (!picture)
            companions.append(name);
    }
    found.pictures = static_cast<int>(pictures.size());

    if (highest) {
        std::optional<int> gapStart;
        for (int n = std::min(*lowest, 1); n <= *highest + 1; ++n) {
            const bool present = n > *highest || held[static_cast<size_t>(n + HeldOffset)];
            if (!present && !gapStart) gapStart = n;
            if (present && gapStart) {
                found.gaps.push_back({*gapStart, n - 1});
                gapStart.reset();
            }
        }
    }

    std::map<int, QStringList> byNumber;
    for (const Picture& p : pictures)
        if (p.number) byNumber[*p.number].append(p.name);
    for (auto& [number, holders] : byNumber) {
        if (holders.size() < 2) continue;
        SortNames(holders);
        found.sharedNumbers.push_back({number, holders});
    }

    for (const QString& name : thumbnails) {
        const QString base = name.chopped(thumbnailEnd.size());
        if (!pictureBases.contains(base.toCaseFolded())) found.orphanThumbnails.append(name);
    }

    for (const QString& name : companions) {
        // The companion of a picture carries its name less extension, then "." and anything.
        bool owned = pictureBases.contains(name.toCaseFolded());
        for (qsizetype dot = name.indexOf(u'.'); !owned && dot > 0;
             dot = name.indexOf(u'.', dot + 1))
            owned = pictureBases.contains(name.left(dot).toCaseFolded());
        if (!owned) found.orphanCompanions.append(name);
    }

    for (const Picture& p : pictures) {
        if (!p.number) continue;
        const QString thumbnail = (p.base + thumbnailEnd).toCaseFolded();
        // Without a label the thumbnail's name is the picture's own, so it has none.
        if (thumbnail != p.name.toCaseFolded() && folded.contains(thumbnail)) continue;
        const std::optional<FrameSize> size = ReadJpegFrameSize(folder + p.name);
        if (size && NeedsThumbnail(size->width, size->height, limitW, limitH, in))
            found.missingThumbnails.push_back({p.name, size->width, size->height});
    }

    SortNames(found.orphanThumbnails);
    SortNames(found.orphanCompanions);
    SortNames(found.unreadableNames);
    std::sort(found.missingThumbnails.begin(), found.missingThumbnails.end(),
              [](const auto& a, const auto& b) { return LessIgnoringCase(a.name, b.name); });
    return found;
}

QString FormatAuditReport(const AuditInputs& in, const SeriesFindings& found) {
    if (!found.folderFound)
        return QStringLiteral("Папка «%1» не найдена. Выберите файл серии.\n").arg(in.folder);

    QString text = QStringLiteral("Серия «%1» в папке %2\n").arg(in.prefix, in.folder);
    text += QStringLiteral("Файлов серии: %1, из них изображений: %2.\n")
                .arg(found.seriesFiles)
                .arg(found.pictures);
    if (found.clean()) {
        text += QStringLiteral("\nЗамечаний нет: серия в порядке.\n");
        return text;
    }

    const auto section = [&text](const QString& title, const QStringList& lines) {
        if (lines.isEmpty()) return;
        text += QStringLiteral("\n%1 (%2):\n").arg(title).arg(lines.size());
        for (const QString& line : lines) text += QStringLiteral("  ") + line + u'\n';
    };

    QStringList gaps;
    for (const NumberRange& r : found.gaps)
        gaps.append(r.first == r.last
                        ? FormatNumber3(r.first)
                        : FormatNumber3(r.first) + QChar(0x2013) + FormatNumber3(r.last));
    section(QStringLiteral("Пропуски в нумерации"), gaps);

    QStringList shared;
    for (const SharedNumber& s : found.sharedNumbers)
        shared.append(FormatNumber3(s.number) + QStringLiteral(": ") +
                      s.pictures.join(QStringLiteral(", ")));
    section(QStringLiteral("Номера, занятые несколькими изображениями"), shared);

    section(QStringLiteral("Миниатюры без изображения"), found.orphanThumbnails);

    QStringList large;
    for (const PictureWithoutThumbnail& p : found.missingThumbnails)
        large.append(QStringLiteral("%1 (%2×%3)").arg(p.name).arg(p.width).arg(p.height));
    section(QStringLiteral("Изображения больше пределов, у которых нет миниатюры"), large);

    section(QStringLiteral("Сопутствующие файлы без изображения"), found.orphanCompanions);
    section(QStringLiteral("Имена без читаемого трёхзначного номера"), found.unreadableNames);
    return text;
}
