// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/series_engine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

#include "imaging/thumbnail.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/folder_changes.h"
#include "platform/folder_index.h"
#include "platform/folder_lock.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "series/rename_plan.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/series_names.h"
#include "series/thumbnail_inputs.h"
#include "series/thumbnail_pass.h"

namespace {

const QString kJpegMask = QStringLiteral("*.jpg");

// Characters the folder list reads as pattern syntax rather than as part of a name.
bool HoldsMaskSyntax(const QString& name) {
    return name.contains(u';') || name.contains(u'*') || name.contains(u'?');
}

// The thumbnail phase's events, as the run's view shows them. The phase also stops, before
// its next thumbnail, once the run's folder is no longer the one it began in.
class ThumbnailPassToView : public ThumbnailPassEvents {
  public:
    ThumbnailPassToView(RunView& view, FolderChanges* changes) : view_(view), changes_(changes) {}
    void progress(int done, int total, const QString& fileName) override {
        view_.progress(QStringLiteral("thumbnails"), done, total, fileName);
    }
    void waiting() override { view_.idle(); }
    bool cancelRequested() override {
        // Each thumbnail's write looks at the folder closely first.
        if (changes_ && !changes_->stillThereAsHeard()) {
            folderGone_ = true;
            return true;
        }
        return view_.cancelRequested();
    }
    void pictureSkipped(const QString& fileName, const QString& reason) override {
        view_.pictureSkipped(fileName, reason);
    }
    bool folderGone() const { return folderGone_; }

  private:
    RunView& view_;
    FolderChanges* changes_;  // the run's folder, when the pass belongs to a run
    bool folderGone_ = false;
};

}  // namespace

QString DeletionListMask(int index, const RunInputs& in) {
    const MenuOperation* op = OperationAt(index);
    return op && op->deletionMask ? op->deletionMask(in) : QString();
}

QString DeletionSource(int index, const QString& folderPath, const RunInputs& in) {
    const MenuOperation* op = OperationAt(index);
    return op && op->deletionPattern ? folderPath + op->deletionPattern(in) : QString();
}

QString DeletionRefusal(int index, const QString& folderPath, const RunInputs& in) {
    // Without a full folder in front, the pattern would be looked up in whatever folder the
    // process happens to be in.
    if (folderPath.isEmpty())
        return QCoreApplication::translate("OperationRun", "Папка не выбрана. Файлы не удалены.");
    if (!QDir::isAbsolutePath(folderPath) || !folderPath.endsWith(PathDelim) ||
        !DirectoryExists(folderPath))
        return QCoreApplication::translate("OperationRun",
                                           "Папка \"%1\" не найдена. Файлы не удалены.")
            .arg(folderPath);
    // A separator in the name part would carry the pattern out of the folder.
    const MenuOperation* op = OperationAt(index);
    const QStringList parts = op ? op->nameParts(in) : QStringList{in.prefix};
    if (std::any_of(parts.begin(), parts.end(),
                    [](const QString& part) { return part.contains(PathDelim); }))
        return QCoreApplication::translate(
                   "OperationRun", "Имя файлов не может содержать символ \"%1\". Файлы не удалены.")
            .arg(PathDelim);
    return {};
}

QString NameRefusal(int index, const RunInputs& in) {
    const MenuOperation* op = OperationAt(index);
    if (!op || !op->changesNames()) return {};
    const QStringList parts = op->nameParts(in);
    if (std::none_of(parts.begin(), parts.end(),
                     [](const QString& part) { return part.contains(PathDelim); }))
        return {};
    return QCoreApplication::translate(
               "OperationRun",
               "Имя файлов не может содержать символ \"%1\". Файлы не переименованы.")
        .arg(PathDelim);
}

namespace {

// Hands a run's index to the folder list for as long as the run lasts, when the list shows
// the run's folder: the list then re-reads the index, kept true by the run's changes, and
// not the disk.
class ListReadsIndex {
  public:
    ListReadsIndex(FileList& list, const QString& folder, const FolderIndex& index) : list_(list) {
        if (index.readError() == 0 && SameFolder(list.folder(), folder)) list.readFrom(&index);
    }
    ~ListReadsIndex() { list_.readFrom(nullptr); }
    ListReadsIndex(const ListReadsIndex&) = delete;
    ListReadsIndex& operator=(const ListReadsIndex&) = delete;

  private:
    FileList& list_;
};

}  // namespace

void SeriesEngine::run(int index, const RunInputs& in, RunView& view) {
    lastRun_.reset();
    const MenuOperation* op = OperationAt(index);
    // The run's one reading of its folder: the list, the planners, the journal's plan and the
    // folder changes all work from it. The journal's plan needs the files' keys.
    const bool renames = op && op->changesNames();
    // Held from that reading to the run's end, since the plan comes from it: another run on
    // this folder waits or is refused.
    std::optional<FolderLock> lock;
    if (renames && NameRefusal(index, in).isEmpty() && DirectoryExists(in.folder))
        lock.emplace(in.folder);
    FolderIndex folderIndex = FolderIndex::read(
        in.folder, renames && !journalFolder_.isEmpty() ? EntryKeys::read : EntryKeys::left);
    ListReadsIndex listReadsIndex(list_, in.folder, folderIndex);
    // With no operation chosen (-1) the list shows the series' names; past the table, pictures.
    const RunListing listing = op          ? op->listing
                               : index < 0 ? RunListing::series
                                           : RunListing::pictures;
    list_.setMask(listing == RunListing::series ? in.prefix + state_.dialogFilter : kJpegMask);
    state_.listCount = list_.count();
    state_.folder = in.folder;
    const QString refusal = NameRefusal(index, in);
    if (!refusal.isEmpty() && DirectoryExists(state_.folder)) {
        desktop_.shellMessage(refusal);
    } else if (op && DirectoryExists(state_.folder)) {
        switch (op->work) {
            case OperationWork::check:
                check(in, view, folderIndex);
                break;
            case OperationWork::renames:
                carryOut(*op, folderIndex, op->planner(state_, list_.entries(), in));
                break;
            case OperationWork::renumbering:
                CheckThumbnailQuality(in);
                recorded(
                    *op, folderIndex,
                    [this, &in, &folderIndex] { return planRenumbering(folderIndex, in); },
                    ThumbnailParams(in),
                    [this, &in, &view](FolderChanges& changes, const RunPlan& plan) {
                        renumberWithThumbnails(in, view, changes, plan);
                    });
                break;
            case OperationWork::listing:
                list_.setMask(op->deletionMask(in));
                view.widthMin(570);
                break;
        }
    }
    list_.reread();
}

void SeriesEngine::recorded(const MenuOperation& operation, FolderIndex& index,
                            const std::function<RunPlan()>& plan,
                            const QMap<QString, QString>& params,
                            const std::function<void(FolderChanges&, const RunPlan&)>& work) {
    std::unique_ptr<RunJournal> journal;
    const bool goesByPlan = operation.work == OperationWork::renumbering;
    RunPlan planned;
    if (!journalFolder_.isEmpty() || goesByPlan) planned = plan();
    // A run with nothing to rename keeps no journal, unless it may still write thumbnails.
    if (!journalFolder_.isEmpty() && (!planned.renames.empty() || goesByPlan)) {
        try {
            const std::optional<FolderId> folder = IdentifyFolder(state_.folder);
            if (!folder) throw FileError(state_.folder);
            journal = std::make_unique<RunJournal>(
                journalFolder_, QString::fromLatin1(operation.journalName), *folder,
                JournalPlan(state_.folder, planned, &index), params);
        } catch (const AppError& error) {
            desktop_.shellMessage(
                QCoreApplication::translate(
                    "OperationRun", "Журнал операции не записан (%1): отменить её будет нельзя.")
                    .arg(error.message()));
        }
    }
    static const RunPlan none;
    RunRecord record(state_.folder, journalFolder_.isEmpty() ? none : planned, std::move(journal),
                     observer_);
    // The record keeps what it needs of the plan; a run of requests goes by them, not by it.
    if (!goesByPlan) planned = RunPlan();
    // Every change of the run is made relative to the folder as it is found now, and keeps
    // the run's index true.
    FolderChanges changes(state_.folder, &record, nullptr, &index);
    record_ = &record;
    const auto finish = [this, &record] {
        record_ = nullptr;
        lastRun_ = std::make_shared<RunTally>(record.takeTally());
        record.end();
    };
    try {
        work(changes, planned);
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void SeriesEngine::carryOut(const MenuOperation& operation, FolderIndex& index,
                            const RenamePlan& requests) {
    recorded(
        operation, index,
        [this, &index, &requests] { return PlanOfRequests(state_.folder, index, requests); }, {},
        [this, &requests](FolderChanges& changes, const RunPlan&) {
            CarryOut(changes, desktop_, requests);
        });
}

const RunTally& SeriesEngine::lastRun() const {
    static const RunTally none;
    return lastRun_ ? *lastRun_ : none;
}

RunPlan SeriesEngine::plan(int index, const RunInputs& in) {
    const MenuOperation* op = OperationAt(index);
    if (!op || !op->changesNames()) return {};
    ProgramState state = state_;
    state.folder = in.folder;
    if (!DirectoryExists(state.folder)) return {};
    FolderIndex folderIndex = FolderIndex::read(state.folder, EntryKeys::read);
    if (op->work == OperationWork::renumbering) {
        RunPlan plan = PlanRenumbering(state.folder, folderIndex, in);
        PlanThumbnails(plan, state.folder, folderIndex, in);
        return plan;
    }
    FileList list = list_;
    list.setOnReread({});
    ListReadsIndex listReadsIndex(list, state.folder, folderIndex);
    list.setMask(in.prefix + state.dialogFilter);
    state.listCount = list.count();
    return PlanOfRequests(state.folder, folderIndex, op->planner(state, list.entries(), in));
}

QMap<QString, QString> SeriesEngine::ThumbnailParams(const RunInputs& in) {
    return {{QStringLiteral("Ed_change"), in.prefix},
            {QStringLiteral("Ed_volW"), in.thumbnails.widthLimit},
            {QStringLiteral("Ed_volH"), in.thumbnails.heightLimit},
            {QStringLiteral("CB_type"), in.thumbnails.pictureExtension},
            {QStringLiteral("Ed_label"), in.thumbnails.suffix},
            {QStringLiteral("Ed_Quality"), in.thumbnails.quality},
            {QStringLiteral("CB_max_W"),
             in.thumbnails.limitWidth ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("CB_max_H"),
             in.thumbnails.limitHeight ? QStringLiteral("1") : QStringLiteral("0")}};
}

RunInputs SeriesEngine::InputsFromParams(const QString& folder,
                                         const QMap<QString, QString>& params) {
    RunInputs in;
    in.folder = folder;
    in.prefix = params.value(QStringLiteral("Ed_change"));
    in.thumbnails.widthLimit = params.value(QStringLiteral("Ed_volW"));
    in.thumbnails.heightLimit = params.value(QStringLiteral("Ed_volH"));
    in.thumbnails.pictureExtension =
        params.value(QStringLiteral("CB_type"), in.thumbnails.pictureExtension);
    in.thumbnails.suffix = params.value(QStringLiteral("Ed_label"), in.thumbnails.suffix);
    in.thumbnails.quality = params.value(QStringLiteral("Ed_Quality"), in.thumbnails.quality);
    in.thumbnails.limitWidth = params.value(QStringLiteral("CB_max_W")) == QLatin1String("1");
    in.thumbnails.limitHeight = params.value(QStringLiteral("CB_max_H")) == QLatin1String("1");
    return in;
}

void SeriesEngine::check(const RunInputs& in, RunView& view, const FolderIndex& runIndex) {
    view.showCheckResult();
    state_.numberText = NameAfterPrefix(in.referenceName, in.prefix).left(3);
    // The per-number masks are counted on one reading of the list's folder (the run's own
    // when the list shows it), unless a mask holds pattern syntax or a path and the list
    // must read it as such.
    std::optional<FolderIndex> ownIndex;
    const FolderIndex* index =
        runIndex.readError() == 0 && SameFolder(list_.folder(), in.folder) ? &runIndex : nullptr;
    while (state_.listCount > 0) {
        const QString newText = in.prefix + state_.numberText;
        view.setNewText(newText);
        const bool literal = !HoldsMaskSyntax(newText) && !newText.contains(PathDelim);
        if (literal) {
            if (!index) {
                std::vector<FolderEntry> entries;
                ReadFolderEntries(list_.folder(), entries);
                index = &ownIndex.emplace(entries);
            }
            state_.listCount = index->countListedStartingWith(newText);
        } else {
            list_.setMask(newText + u'*');
            state_.listCount = list_.count();
        }
        try {
            state_.numberText = FormatNumber3(AddWrapping(StrToInt(state_.numberText), 1));
        } catch (const ConversionError&) {
            // The run ends here with the list showing this number's mask.
            list_.setMask(newText + u'*');
            throw;
        }
    }
    list_.setMask(in.prefix + state_.dialogFilter);
}

RunPlan SeriesEngine::planRenumbering(FolderIndex& index, const RunInputs& in) {
    // A list showing another folder never sees the run's renames: its entries are the
    // pictures, by position, as they stand.
    if (SameFolder(list_.folder(), state_.folder))
        return PlanRenumbering(state_.folder, index, in, nullptr, state_.listCount);
    const QStringList shown = list_.entries();
    return PlanRenumbering(state_.folder, index, in, &shown, state_.listCount);
}

void SeriesEngine::renumberWithThumbnails(const RunInputs& in, RunView& view,
                                          FolderChanges& changes, const RunPlan& plan) {
    const int pictures = state_.listCount;
    std::size_t begin = 0;
    int i = 0;
    for (const PlannedPicture& picture : plan.pictures) {
        state_.numberText = FormatNumber3(++i);
        state_.basePath = state_.folder + NameWithoutExtension(state_, picture.name);
        std::vector<RenameRequest> requests;
        requests.reserve(picture.end - begin);
        for (; begin < picture.end; ++begin) {
            requests.push_back(plan.renames[begin].request);
            NameWithoutExtension(state_, requests.back().source);
        }
        changes.plan(requests);
        for (const RenameRequest& request : requests) SendRename(changes, desktop_, request);
        view.progress(QStringLiteral("renumber"), i, pictures);
    }
    // A walk that found fewer pictures than it counted ends at the first position it lacks.
    if (i < pictures) state_.numberText = FormatNumber3(i + 1);
    thumbnailPass(in, view, nullptr, &changes);
}

namespace {

struct FileStamp {
    bool exists = false;
    struct stat st {};
};

// Looked at through the run's folder handle when there is one, so that a folder swapped
// under the run is not taken for its own.
FileStamp StampOf(const QString& path, int folderFd) {
    FileStamp stamp;
    stamp.exists = folderFd >= 0
                       ? ::fstatat(folderFd, NativePath(ExtractFileName(path)).constData(),
                                   &stamp.st, AT_SYMLINK_NOFOLLOW) == 0
                       : ::lstat(NativePath(path).constData(), &stamp.st) == 0;
    return stamp;
}

bool Rewritten(const FileStamp& before, const FileStamp& after) {
    return after.exists && (!before.exists || before.st.st_ino != after.st.st_ino ||
                            before.st.st_size != after.st.st_size ||
                            before.st.st_mtim.tv_sec != after.st.st_mtim.tv_sec ||
                            before.st.st_mtim.tv_nsec != after.st.st_mtim.tv_nsec);
}

// Tells the run's record of each thumbnail the pass writes: those about to be written where no
// file is before the pass starts, each one written once it is on the disk. A thumbnail's name
// the run knows to be free is not looked at before the write, whose taking of the name only
// while it is free is the look; what bears the name once written is known from the file the
// pass placed there.
class RecordingPassEvents : public ThumbnailPassEvents {
  public:
    RecordingPassEvents(ThumbnailPassEvents& next, RunRecord* record,
                        std::vector<QString> thumbnails, std::vector<bool> namesFree,
                        FolderChanges* changes)
        : next_(next),
          record_(record),
          thumbnails_(std::move(thumbnails)),
          namesFree_(std::move(namesFree)),
          changes_(changes),
          folderFd_(changes ? changes->handle() : -1) {
        for (std::size_t k = 0; k < thumbnails_.size(); ++k) number_.insert(thumbnails_[k], k);
        namesFree_.resize(thumbnails_.size());
        if (!record_) return;
        after_.resize(thumbnails_.size());
        tried_.resize(thumbnails_.size());
        before_.reserve(thumbnails_.size());
        // The run's index knows the names it left: only one it holds needs a look, which
        // spares a slow disk a call for every thumbnail still to come.
        const FolderIndex* index =
            changes_ && changes_->index().readError() == 0 ? &changes_->index() : nullptr;
        for (const QString& path : thumbnails_) {
            before_.push_back(index && !index->contains(ExtractFileName(path))
                                  ? FileStamp{}
                                  : StampOf(path, folderFd_));
            if (!before_.back().exists) record_->thumbnailComing(path);
        }
        // Announced on the disk before any thumbnail is: a thumbnail flushed in its batch is
        // then always one the journal can account for.
        record_->journalOnDisk();
    }
    // Pictures 1..`reached` are behind the pass.
    void checkUpTo(int reached) {
        if (!record_) return;
        for (; checked_ < reached && checked_ < int(thumbnails_.size()); ++checked_) {
            const std::size_t k = std::size_t(checked_);
            // No file of the pass's can bear a name it never placed one at: not looked at.
            if (!after_[k].exists && !tried_[k]) continue;
            const FileStamp after =
                after_[k].exists ? after_[k] : StampOf(thumbnails_[k], folderFd_);
            if (Rewritten(before_[k], after))
                record_->thumbnailWritten(thumbnails_[k], before_[k].exists, after.st);
        }
    }
    void progress(int done, int total, const QString& fileName) override {
        next_.progress(done, total, fileName);
    }
    void synced(int done) override { checkUpTo(done); }
    void waiting() override { next_.waiting(); }
    bool cancelRequested() override { return next_.cancelRequested(); }
    void pictureSkipped(const QString& fileName, const QString& reason) override {
        next_.pictureSkipped(fileName, reason);
    }
    void placing(const QString& path, int fd) override {
        placing_ = FileStamp{};
        if (!record_) return;
        if (const auto k = number_.constFind(path); k != number_.cend()) tried_[*k] = true;
        placing_.exists = ::fstat(fd, &placing_.st) == 0;
        if (placing_.exists) record_->thumbnailPlacing(path, fd, placing_.st);
    }
    void placed(const QString& path) override {
        const auto k = number_.constFind(path);
        if (record_ && k != number_.cend()) after_[*k] = placing_;
    }
    void nameTaken(const QString& path) override {
        const auto k = number_.constFind(path);
        if (k != number_.cend()) namesFree_[*k] = false;
    }
    // An older file at a thumbnail's name goes to the trash first, so that undo can give
    // it back; when it cannot, the thumbnail is not written.
    bool beforeWrite(const QString& path) override {
        // Nothing more is written once the folder is swapped away; the pass stops next.
        if (changes_ && !changes_->stillThere()) return false;
        const auto k = number_.constFind(path);
        if (k != number_.cend() && namesFree_[*k]) return true;
        QString why;
        if (!record_ || !changes_ || record_->makeRoomForThumbnail(*changes_, path, why))
            return true;
        next_.pictureSkipped(ExtractFileName(path), why);
        return false;
    }

  private:
    ThumbnailPassEvents& next_;
    RunRecord* record_;
    std::vector<QString> thumbnails_;
    std::vector<bool> namesFree_;         // free as the run knows, until found taken
    QHash<QString, std::size_t> number_;  // of each thumbnail's path
    FolderChanges* changes_;
    int folderFd_;
    std::vector<FileStamp> before_;
    std::vector<FileStamp> after_;  // the file placed at the name, where the pass placed one
    std::vector<bool> tried_;       // whether the pass began to place a file at the name
    FileStamp placing_;
    int checked_ = 0;
};

// The pass's job for each number 1..`numbers`, its picture found ignoring case where the exact
// name is missing, and each one's thumbnail path in `thumbnails`. The name state is left at the
// last number.
std::vector<ThumbnailJob> PassJobs(ProgramState& state, const RunInputs& in, int numbers,
                                   std::vector<QString>& thumbnails) {
    std::vector<ThumbnailJob> jobs;
    jobs.reserve(static_cast<std::size_t>(std::max(numbers, 0)));
    for (int k = 1; k <= numbers; ++k) {
        state.numberText = FormatNumber3(k);
        state.basePath = state.folder + in.prefix + state.numberText;
        jobs.push_back(
            {state.basePath + in.thumbnails.pictureExtension, ThumbnailInputsFrom(state, in), {}});
    }
    ResolvePicturesIgnoringCase(jobs);
    // Both name rules of the thumbnail come to base + suffix + extension here.
    thumbnails.reserve(jobs.size());
    for (int k = 1; k <= numbers; ++k) thumbnails.push_back(state.folder + ThumbnailName(in, k));
    return jobs;
}

// Tells each job whose thumbnail's name the run's index finds free, in any letter case, that
// it is; gives which ones are.
std::vector<bool> MarkFreeThumbnails(std::vector<ThumbnailJob>& jobs,
                                     const std::vector<QString>& thumbnails,
                                     FolderChanges* changes) {
    std::vector<bool> free(thumbnails.size());
    if (!changes || changes->index().readError() != 0) return free;
    for (std::size_t k = 0; k < thumbnails.size(); ++k)
        if ((free[k] = !changes->index().findIgnoringCase(ExtractFileName(thumbnails[k]))))
            jobs[k].freeThumbnail = thumbnails[k];
    return free;
}

}  // namespace

void SeriesEngine::CheckThumbnailQuality(const RunInputs& in) { StrToInt(in.thumbnails.quality); }

void SeriesEngine::thumbnailPass(const RunInputs& in, RunView& view, RunRecord* record,
                                 FolderChanges* changes) {
    if (record) record_ = record;
    struct Forget {
        RunRecord*& current;
        bool own;
        ~Forget() {
            if (own) current = nullptr;
        }
    } forget{record_, record != nullptr};
    list_.setMask(kJpegMask);
    list_.reread();
    state_.listCount = list_.count();
    // The pass writes files that a run's index does not see: from here the list reads the disk.
    list_.readFrom(nullptr);

    // A finishing run counts as the run did: the older files it moved to the trash to make
    // room were pictures of that count.
    const int numbers =
        record_ && record_->passPictures() >= 0 ? record_->passPictures() : state_.listCount;
    // No limit of an earlier run outlives a text that fails to convert.
    state_.thumbnailWidth = 0;
    state_.thumbnailHeight = 0;
    state_.thumbnailWidth = LimitPixels(in.thumbnails.widthLimit);
    state_.thumbnailHeight = LimitPixels(in.thumbnails.heightLimit);
    // The thumbnail is written under prefix + number + suffix + extension: without a suffix that is
    // the picture itself, and a separator in it points at another file.
    if (!UsableThumbnailLabel(in))
        throw FileError(
            QCoreApplication::translate("OperationRun",
                                        "Метка миниатюры \"%1\" не годится: миниатюра заменила бы "
                                        "другой файл. Миниатюры не созданы")
                .arg(in.thumbnails.suffix));
    // Before an older file at a thumbnail's name goes to the trash to make room.
    CheckThumbnailQuality(in);
    std::vector<QString> thumbnails;
    std::vector<ThumbnailJob> jobs = PassJobs(state_, in, numbers, thumbnails);
    // A folder swapped away after the renaming gets no thumbnails, nor does whatever took its
    // path: from here every thumbnail is written through the run's handle of the folder.
    if (changes && !changes->stillThere()) throw FileError(changes->gone().message);
    std::vector<bool> namesFree = MarkFreeThumbnails(jobs, thumbnails, changes);
    if (record_) record_->passBegins(numbers);
    ThumbnailPass pass(std::move(jobs), ThumbnailWorkerCount());
    if (changes) pass.writeInto(changes->handle(), state_.folder);
    ThumbnailPassToView toView(view, changes);
    RecordingPassEvents events(toView, record_, std::move(thumbnails), std::move(namesFree),
                               changes);
    // The name state ends at the number the pass stopped at, as a walk ending there leaves it.
    const auto leaveNameStateAt = [&](int k) {
        if (k < 1) return;
        state_.numberText = FormatNumber3(k);
        state_.basePath = state_.folder + in.prefix + state_.numberText;
    };
    try {
        pass.run(events);
    } catch (...) {
        events.checkUpTo(pass.synced());
        leaveNameStateAt(pass.reached());
        throw;
    }
    events.checkUpTo(pass.synced());
    leaveNameStateAt(pass.reached());
    if (toView.folderGone()) throw FileError(changes->gone().message);
    if (pass.cancelled())
        desktop_.shellMessage(
            QCoreApplication::translate("OperationRun",
                                        "Создание миниатюр остановлено: обработано %1 из "
                                        "%2 изображений, готовые миниатюры сохранены")
                .arg(pass.reached())
                .arg(numbers));
}

void SeriesEngine::deleteListed(int index, const RunInputs& in, RunView& view) {
    const QString source = DeletionSource(index, state_.folder, in);
    if (!source.isEmpty()) {
        const QString refusal = DeletionRefusal(index, state_.folder, in);
        if (refusal.isEmpty()) {
            const FolderLock lock(state_.folder);
            const DeletionMode mode =
                in.deleteToTrash ? DeletionMode::toTrash : DeletionMode::forGood;
            // A move into the trash is two steps, its record and the move: a journal of the
            // deletion lets the next start settle one cut between them.
            std::unique_ptr<RunJournal> journal;
            if (!journalFolder_.isEmpty() && mode == DeletionMode::toTrash) {
                try {
                    if (const std::optional<FolderId> folder = IdentifyFolder(state_.folder))
                        journal =
                            std::make_unique<RunJournal>(journalFolder_, QStringLiteral("delete"),
                                                         *folder, std::vector<JournalRename>{});
                } catch (const AppError&) {
                    // Without it the deletion goes on as it always could.
                }
            }
            const QString journalPath = journal ? journal->path() : QString();
            RunRecord record(state_.folder, RunPlan{}, std::move(journal), observer_);
            record.journalDeletions();
            FolderChanges changes(state_.folder, &record);
            DeleteMatching(changes, source, desktop_, mode);
            record.end();
            // A whole deletion leaves nothing for undo or a repair to read.
            if (!journalPath.isEmpty()) QFile::remove(journalPath);
        } else {
            desktop_.shellMessage(refusal);
        }
    }
    list_.setMask(QString());
    list_.reread();
    view.widthMin(292);
}
