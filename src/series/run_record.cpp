// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_record.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <ctime>

#include "platform/paths.h"

// Turns what a run does to its folder into running counts and journal lines. Rename results arrive
// through the observer call, are counted and journaled first, then passed to the next observer;
// thumbnail steps are reported directly. Renames are matched against the plan by a cursor that
// only moves forward, so they have to arrive in plan order. Without a journal the counts still
// grow and nothing is recorded.
QString JournalName(const QString& folder, const QString& path) {
    // With folder "/a/", "/a/b.jpg" becomes "b.jpg", while "/a/sub/b.jpg" stays a full path
    // because a delimiter follows the folder part.
    if (path.startsWith(folder) && path.indexOf(PathDelim, folder.size()) < 0)
        return path.mid(folder.size());
    return path;
}

QString PathOfJournalName(const QString& folder, const QString& name) {
    return name.startsWith(PathDelim) ? name : folder + name;
}

namespace {
// How many of the files a plan moves first are read whatever their size.
constexpr std::size_t FilesReadToKnowTheFolder = 2;
}  // namespace

std::vector<JournalRename> JournalPlan(const QString& folder, const RunPlan& plan,
                                       const FolderIndex* index) {
    std::vector<JournalRename> renames;
    renames.reserve(plan.renames.size());
    // On a disk keyed by content a file is read only where its size alone could take it for
    // another file: where another entry of the folder has its size too. It is read here, once,
    // at the name it bears on disk: a rename planned after another one moves a file the folder
    // holds elsewhere still. A file that is no longer the one planned keeps its key without a
    // hash. The first files the plan moves are read whatever their size: a repair knows the
    // folder again by them where the disk stamped a renamed file before the run could say so.
    const QSet<std::int64_t> shared = index ? index->sharedSizes() : QSet<std::int64_t>();
    QHash<QString, QString> onDisk;
    std::size_t moved = 0;
    const auto toRead = [&](const PlannedRename& r) {
        const FileKey& key = r.file;
        return key.inode == 0 && key.size >= 0 && key.hash == 0 &&
               (!index || shared.contains(key.size) ||
                (moved < FilesReadToKnowTheFolder && r.refusal.isEmpty() &&
                 r.request.source != r.request.target));
    };
    // Where no file is read, where each one lies need not be followed.
    const bool reads = std::any_of(plan.renames.begin(), plan.renames.end(), toRead);
    for (const PlannedRename& r : plan.renames) {
        const QString source = JournalName(folder, r.request.source);
        const QString target = JournalName(folder, r.request.target);
        FileKey key = r.file;
        const bool reading = toRead(r);
        if (r.refusal.isEmpty() && source != target) ++moved;
        if (reading) {
            const FileKey read = FileKeyOf(PathOfJournalName(folder, onDisk.value(source, source)),
                                           FileKeying::content);
            if (read.size == key.size && read.mtime == key.mtime) key.hash = read.hash;
        }
        if (reads && r.refusal.isEmpty() && source != target) {
            onDisk.insert(target, onDisk.value(source, source));
            onDisk.remove(source);
        }
        renames.push_back({key.inode, source, target, key.mtime, key.size, key.hash});
    }
    return renames;
}

RunRecord::RunRecord(QString folder, const RunPlan& plan, std::unique_ptr<RunJournal> journal,
                     ChangeObserver* next)
    : folder_(std::move(folder)), journal_(std::move(journal)), next_observer_(next) {
    planned_.reserve(plan.renames.size());
    plannedKeys_.reserve(plan.renames.size());
    tally_.asked.reserve(plan.renames.size());
    tally_.made.reserve(plan.renames.size());
    for (const PlannedRename& r : plan.renames) {
        planned_.push_back(r.request);
        plannedKeys_.push_back(r.file);
    }
    if (journal_) tally_.journalFile = journal_->fileName();
}

void RunRecord::planned(const std::vector<RenameRequest>& requests) {
    if (next_observer_) next_observer_->planned(requests);
}

void RunRecord::renamed(const RenameRequest& request, const ChangeResult& result) {
    renameAsked(request, result.succeeded());
    if (next_observer_) next_observer_->renamed(request, result);
}

void RunRecord::deleted(const DeletionItem& item, DeletionMode mode, const ChangeResult& result) {
    if (journal_ && deletions_ && mode == DeletionMode::toTrash && result.succeeded() &&
        !result.placedAt.isEmpty())
        journal_->write(JournalLine::trashed, {JournalName(folder_, item.path), result.placedAt});
    if (next_observer_) next_observer_->deleted(item, mode, result);
}

void RunRecord::aboutTo(const RenameStep& step) {
    if (journal_) journal_->step(step);
    if (next_observer_) next_observer_->aboutTo(step);
}

void RunRecord::trashing(const DeletionItem& item, const QByteArray& placedAt) {
    if (journal_ && deletions_)
        journal_->write(JournalLine::trashing,
                        {JournalName(folder_, item.path), DecodeNativeName(placedAt)});
    if (next_observer_) next_observer_->trashing(item, placedAt);
}

void RunRecord::renameAsked(const RenameRequest& request, bool made) {
    tally_.asked.push_back(request);
    tally_.made.push_back(made);
    const bool changed = made && request.source != request.target;
    if (changed)
        ++tally_.renamed;
    else if (!made)
        ++tally_.refused;
    if (!journal_) return;
    if (next_ < planned_.size() && planned_[next_].source == request.source &&
        planned_[next_].target == request.target) {
        const int index = static_cast<int>(next_++);
        if (changed) lookForStamps(plannedKeys_[std::size_t(index)], request.target);
        if (made)
            journal_->done(index);
        else
            journal_->refused(index);
    } else if (changed) {
        const FileKey key = FileKeyOf(folder_ + request.target);
        journal_->extra({key.inode, JournalName(folder_, request.source),
                         JournalName(folder_, request.target), key.mtime, key.size});
    }
}

RunRecord::RunRecord(QString folder, const std::vector<JournalRename>& planned, std::size_t first,
                     std::unique_ptr<RunJournal> journal, bool timesKnown)
    : folder_(std::move(folder)),
      next_(first),
      journal_(std::move(journal)),
      stampsSeen_(timesKnown) {
    // A repair goes on with plans of up to a million renames: no room to spare.
    planned_.reserve(planned.size());
    plannedKeys_.reserve(planned.size());
    tally_.asked.reserve(planned.size() - std::min(first, planned.size()));
    for (const JournalRename& r : planned) {
        planned_.push_back({r.source, r.target});
        plannedKeys_.push_back(r.key());
    }
    if (journal_) tally_.journalFile = journal_->fileName();
}

void RunRecord::lookForStamps(const FileKey& planned, const QString& target) {
    if (stampsSeen_ || !journal_ || planned.inode != 0 || planned.size < 0) return;
    // A disk stamps every renamed file or none: the first rename that tells is the last look.
    switch (TimeAfterRename(planned, PathOfJournalName(folder_, JournalName(folder_, target)))) {
        case RenamedTime::stamped:
            journal_->timesStamped();
            break;
        case RenamedTime::kept:
            journal_->timesKept();
            break;
        case RenamedTime::unknown:
            return;
    }
    stampsSeen_ = true;
}

RenamedTime TimeAfterRename(const FileKey& planned, const QString& renamed) {
    struct stat st {};
    if (::lstat(NativePath(renamed).constData(), &st) != 0 || st.st_size != planned.size)
        return RenamedTime::unknown;
    if (std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != planned.mtime)
        return RenamedTime::stamped;
    // FAT keeps times to two seconds, and a FUSE disk may show a time it cached a moment
    // longer: a file written this recently shows the same time stamped or not.
    constexpr std::int64_t CannotTellNs = std::int64_t(10) * 1000000000;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return planned.mtime > nowNs - CannotTellNs ? RenamedTime::unknown : RenamedTime::kept;
}

void RunRecord::thumbnailComing(const QString& path) {
    if (journal_) journal_->write(JournalLine::making, JournalName(folder_, path));
}

void RunRecord::journalOnDisk() {
    if (journal_) journal_->sync();
}

void RunRecord::thumbnailWritten(const QString& path, bool replaced, const struct stat& st) {
    ++tally_.thumbnails;
    if (!journal_) return;
    const QString name = JournalName(folder_, path);
    // Written again by a finishing run, a thumbnail stays what it was the first time.
    if (ownThumbnails_.contains(name)) replaced = ownReplaced_.contains(name);
    // By its status alone: the run never renames a thumbnail, so its time stays, and the
    // content is not read back a second time.
    if (!keying_) keying_ = KeyingOfDisk(folder_);
    journal_->write(replaced ? JournalLine::replaced : JournalLine::thumb,
                    {name, FileKeyOfStatus(st, *keying_)});
}

void RunRecord::thumbnailPlacing(const QString& path, int fd, const struct stat& st) {
    if (!journal_) return;
    // The disk is asked once a run: on a card every question is a request of its own.
    if (!keying_) keying_ = KeyingOfDisk(fd);
    const FileKeying keying = *keying_;
    FileKey key = FileKeyOfStatus(st, keying);
    if (keying == FileKeying::content) key.hash = ContentHash(fd, std::int64_t(st.st_size));
    journal_->write(JournalLine::writing, {JournalName(folder_, path), key});
}

void RunRecord::passBegins(int pictures) {
    passPictures_ = pictures;
    if (journal_) journal_->pass(pictures);
}

void RunRecord::ownThumbnails(const JournalRecord& record) {
    // Only a file the run is known to have written is its own to write over; another one at
    // those names (put there by the user after the cut) makes room like any older file.
    const auto own = [&](const QString& name, FileKey key) {
        if (!key.known() || record.sameFile(key, FileKeyOf(PathOfJournalName(folder_, name))))
            ownThumbnails_.append(name);
    };
    for (const auto* list : {&record.thumbnails, &record.replaced, &record.writing})
        for (const JournalThumbnail& t : *list) own(t.name, t.key);
    ownReplaced_ = NamesOf(record.replaced);
    passPictures_ = record.passPictures;
}

bool RunRecord::makeRoomForThumbnail(FolderChanges& changes, const QString& path, QString& why) {
    const QString name = JournalName(folder_, path);
    struct stat st {};
    if (!journal_ || ownThumbnails_.contains(name) ||
        ::lstat(NativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    // Where it will lie in the trash is in the journal before the trash is touched, so that
    // a repair finds it whenever the run is cut short.
    const ChangeResult result =
        changes.remove({path, false}, DeletionMode::toTrash, [&](const QByteArray& entry) {
            journal_->write(JournalLine::trashing, {name, DecodeNativeName(entry)});
        });
    if (!result.succeeded()) {
        why = QCoreApplication::translate(
                  "RunRecord", "прежний файл с этим именем не удалось переместить в корзину") +
              (result.message.isEmpty() ? QString() : QStringLiteral(": ") + result.message);
        return false;
    }
    journal_->write(JournalLine::displaced, {name, result.placedAt});
    return true;
}

void RunRecord::end() {
    if (journal_) journal_->end();
}
