// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_plan.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <memory>

#include "imaging/thumbnail_settings.h"
#include "platform/errors.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "series/series_names.h"

namespace {

QString taken() {
    return QCoreApplication::translate("RunPlan", "файл с таким именем уже существует");
}
QString noName() { return QCoreApplication::translate("RunPlan", "не указано новое имя"); }
QString missing() { return QCoreApplication::translate("RunPlan", "файл или папка не найдены"); }

// A name the folder list's mask cannot say literally.
bool HoldsMaskSyntax(const QString& name) {
    return name.contains(u';') || name.contains(u'*') || name.contains(u'?');
}

// The dot after the base is what keeps numbers apart: for the base "IMG_1" the names "img_1",
// "IMG_1.xmp" and "IMG_1.JPG.xmp" pass, while "IMG_10.jpg" does not.
bool IsCompanion(const QString& name, const QString& pictureBase) {
    return name.compare(pictureBase, Qt::CaseInsensitive) == 0 ||
           name.startsWith(pictureBase + u'.', Qt::CaseInsensitive);
}

const QString JpegMask = QStringLiteral("*.jpg");

// Whether ExtractFilePath(path) == folder, without making the string.
bool InFolder(const QString& path, const QString& folder) {
    // A folder given without its closing separator matches nothing, and an empty folder matches
    // only a bare name. For "/a/" the path "/a/x.jpg" passes, while "/a/b/x.jpg" fails on the
    // separator found past the prefix.
    return (folder.isEmpty() || folder.endsWith(PathDelim)) && path.startsWith(folder) &&
           path.indexOf(PathDelim, folder.size()) < 0;
}

}  // namespace

// Reads the folder into an index of the model's own. index_ refers to *own_, so own_ has to be
// initialised first.
FolderModel::FolderModel(const QString& folder)
    : folder_(folder),
      own_(std::make_unique<FolderIndex>(FolderIndex::read(folder, EntryKeys::read))),
      index_(*own_) {}

// Works directly on the caller's index, which must outlive the model. Until the destructor has
// run, that index shows the folder as the simulated renames leave it.
FolderModel::FolderModel(const QString& folder, FolderIndex& index)
    : folder_(folder), index_(index) {}

FolderModel::~FolderModel() {
    if (own_) return;
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        // A rename within the folder goes back as one rename of the entry it moved.
        if (!it->added.isEmpty() && !it->removed.name.isEmpty()) {
            index_.renamed(it->added, it->removed.name);
            continue;
        }
        if (!it->added.isEmpty()) index_.removed(it->added);
        if (!it->removed.name.isEmpty()) index_.found(it->removed);
    }
}

void FolderModel::remove(const QString& name) {
    const Entry* entry = find(name);
    if (!entry) return;
    // The entry is copied while still listed, since the destructor needs its key and not just its
    // name to restore it.
    if (!own_) changes_.push_back({*entry, {}});
    index_.removed(name);
}

void FolderModel::reserve(std::size_t changes) {
    if (!own_) changes_.reserve(changes);
}

QString FolderModel::rename(const QString& source, const QString& target) {
    if (source == target) return {};
    return renameEntry(ExtractFileName(source), ExtractFileName(target), &source, &target);
}

QString FolderModel::renameNamed(const QString& source, const QString& target) {
    const bool plain = (folder_.isEmpty() || folder_.endsWith(PathDelim)) &&
                       !source.contains(PathDelim) && !target.contains(PathDelim);
    if (!plain) return rename(folder_ + source, folder_ + target);
    if (source == target) return {};
    return renameEntry(source, target, nullptr, nullptr);
}

QString FolderModel::renameEntry(const QString& sourceName, const QString& targetName,
                                 const QString* source, const QString* target) {
    if (targetName.isEmpty()) return noName();
    const bool sourceHere = !source || InFolder(*source, folder_);
    const bool targetHere = !target || InFolder(*target, folder_);
    const Entry* own = sourceHere ? find(sourceName) : nullptr;
    if (sourceHere && !own) return missing();
    if (!targetHere) {
        // Another folder is looked at on disk; the model keeps only its own.
        if (!ResolvePathIgnoringCase(ExtractFilePath(*target), targetName).isEmpty())
            return taken();
        if (!DirectoryExists(ExtractFilePath(*target))) return missing();
    } else if (index_.takenIgnoringCase(targetName, sourceHere ? sourceName : QString())) {
        return taken();
    }
    Change change;
    if (own && targetHere) {
        // Moved as the run's own rename would move it; nothing bears the new name.
        change.removed = *own;
        change.added = targetName;
        index_.renamed(sourceName, targetName);
        if (!own_) changes_.push_back(std::move(change));
        return {};
    }
    Entry moved;
    if (own) {
        moved = *own;
        change.removed = moved;
        index_.removed(sourceName);
    } else {
        const FileKey key = FileKeyOf(*source);
        moved.key = key;
        moved.plainFile = key.known();
    }
    if (targetHere) {
        moved.name = targetName;
        change.added = targetName;
        index_.found(moved);
    }
    if (!own_) changes_.push_back(std::move(change));
    return {};
}

RunPlan PlanOfRequests(const QString& folder, FolderIndex& index, const RenamePlan& requests) {
    RunPlan plan;
    FolderModel model(folder, index);
    plan.renames.reserve(requests.requests.size());
    model.reserve(requests.requests.size());
    for (const RenameRequest& request : requests.requests) {
        PlannedRename planned{request, {}, {}};
        if (const FolderModel::Entry* e = model.find(request.source)) planned.file = e->key;
        planned.refusal = model.renameNamed(request.source, request.target);
        plan.renames.push_back(std::move(planned));
    }
    plan.stoppedBy = requests.stoppedBy;
    return plan;
}

namespace {

// The picture whose name less extension is `pictureBase`, and its companion files, as the
// companion mask (folder + name + ".*") gives them: it says the name literally unless the
// name holds mask syntax or the folder a ";", and then they are picked from the whole folder.
QStringList CompanionsOf(const QString& folder, const QString& pictureBase, FolderIndex& index) {
    const bool maskIsLiteral = !HoldsMaskSyntax(pictureBase) && !folder.contains(u';');
    const QString mask = pictureBase + QStringLiteral(".*");
    QStringList companions;
    for (const QString& name : index.plainFilesNamedAfter(pictureBase))
        if (IsCompanion(name, pictureBase) && (!maskIsLiteral || MatchesWildcard(name, mask)))
            companions.append(name);
    return companions;
}

}  // namespace

RunPlan PlanRenumbering(const QString& folder, FolderIndex& before, const RunInputs& in,
                        const QStringList* shown, int count) {
    RunPlan plan;
    FolderModel model(folder, before);
    FolderIndex& index = model.index();
    const FolderIndex::Listing* listing = shown ? nullptr : &index.listing(JpegMask);
    const auto positions = [&] { return listing ? listing->count() : int(shown->size()); };
    if (count < 0) count = positions();
    // Most pictures bring a companion or none: room for two renames a picture, bounded by
    // the files there are, is made at once rather than grown a copy at a time.
    const std::size_t expected =
        std::min(index.size(), 2 * static_cast<std::size_t>(std::max(count, 0)));
    plan.renames.reserve(expected);
    model.reserve(expected);
    ProgramState scratch;
    for (int i = 0; i < count; ++i) {
        // Files the planned renames take out of the listing leave fewer positions to read.
        if (i >= positions()) break;
        const QString picture = listing ? listing->entry(i) : shown->at(i);
        const QString pictureBase = NameWithoutExtension(scratch, picture);
        const QString newBase = in.prefix + FormatNumber3(i + 1);
        for (const QString& name : CompanionsOf(folder, pictureBase, index)) {
            NameWithoutExtension(scratch, name);
            // A sidecar named after the whole picture name (IMG.JPG.xmp) keeps the picture's
            // extension in its name, or its editor would no longer find it.
            const QString tail = name.startsWith(picture + u'.', Qt::CaseInsensitive)
                                     ? name.mid(pictureBase.size())
                                     : scratch.extension;
            const RenameRequest request{name, newBase + tail};
            PlannedRename planned{request, {}, {}};
            if (const FolderModel::Entry* e = model.find(name)) planned.file = e->key;
            planned.refusal = model.renameNamed(request.source, request.target);
            plan.renames.push_back(std::move(planned));
        }
        plan.pictures.push_back({picture, plan.renames.size()});
    }
    return plan;
}

QString ThumbnailName(const RunInputs& in, int number) {
    return in.prefix + FormatNumber3(number) + in.thumbnails.suffix +
           in.thumbnails.pictureExtension;
}

bool UsableThumbnailLabel(const RunInputs& in) {
    return !in.thumbnails.suffix.isEmpty() && !in.thumbnails.suffix.contains(PathDelim);
}

void PlanThumbnails(RunPlan& plan, const QString& folder, FolderIndex& before,
                    const RunInputs& in) {
    try {
        // The folder as the renaming pass leaves it.
        FolderModel model(folder, before);
        for (const PlannedRename& r : plan.renames)
            if (r.refusal.isEmpty()) model.renameNamed(r.request.source, r.request.target);
        const int numbers = static_cast<int>(model.listed(JpegMask).size());
        const int thumbW = LimitPixels(in.thumbnails.widthLimit);
        const int thumbH = LimitPixels(in.thumbnails.heightLimit);
        if (!UsableThumbnailLabel(in))
            throw FileError(
                QCoreApplication::translate("RunPlan", "Метка миниатюры \"%1\" не годится")
                    .arg(in.thumbnails.suffix));
        // Before the run the pictures still bear their old names: each followed back through
        // the plan's renames (not by inode number, which some disks do not keep).
        QHash<QString, QString> nameNow;
        for (const PlannedRename& r : plan.renames) {
            if (!r.refusal.isEmpty() || r.request.source == r.request.target) continue;
            const QString& source = r.request.source;
            const QString original = nameNow.contains(source) ? nameNow.take(source) : source;
            nameNow.insert(r.request.target, original);
        }
        for (int k = 1; k <= numbers; ++k) {
            const QString base = in.prefix + FormatNumber3(k);
            const FolderModel::Entry* picture =
                model.findIgnoringCase(base + in.thumbnails.pictureExtension);
            if (!picture) continue;
            const QString onDisk = nameNow.value(picture->name, picture->name);
            if (onDisk.isEmpty()) continue;
            const PictureSize size = ReadPictureSize(folder + onDisk);
            if (!ThumbnailSizeFor(size.width, size.height, thumbW, thumbH, in.thumbnails)) continue;
            plan.thumbnails.append(ThumbnailName(in, k));
        }
    } catch (...) {
        plan.stoppedBy = std::current_exception();
    }
}

// Walks the JPEG segments up to the frame header without decoding the picture. Every failure gives
// an empty size, which PlanThumbnails skips.
PictureSize ReadPictureSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The frame header comes before the picture data; a generous head of the file holds it
    // even behind large metadata segments.
    const QByteArray head = file.read(1 << 20);
    // Where char is signed, a raw 0xFF would read as -1 and match no marker.
    const auto byte = [&head](qsizetype i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return {};
    qsizetype i = 2;
    while (i + 4 <= head.size()) {
        if (byte(i) != 0xFF) return {};
        const unsigned char marker = byte(i + 1);
        // A marker may be preceded by extra 0xFF bytes; stepping by one makes the second of the
        // pair the new lead byte.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 10 > head.size()) return {};
            const int precision = byte(i + 4);
            const int height = (byte(i + 5) << 8) | byte(i + 6);
            const int width = (byte(i + 7) << 8) | byte(i + 8);
            const int components = byte(i + 9);
            if (precision != 8 || (components != 1 && components != 3)) return {};
            return {width, height};
        }
        if (marker == 0xD9 || marker == 0xDA) return {};
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // leads to 20. Even a length of 0 moves on by two, so the loop ends.
        i += 2 + length;
    }
    return {};
}
