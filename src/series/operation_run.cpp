#include "series/operation_run.h"

#include <sys/stat.h>

#include <QDir>

#include "imaging/thumbnail.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "platform/shell_file_op.h"
#include "series/rename_plan.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/series_names.h"
#include "series/thumbnail_inputs.h"

namespace {

const QString kJpegMask = QStringLiteral("*.jpg");

// Characters the folder list reads as pattern syntax rather than as part of a name.
bool HoldsMaskSyntax(const QString& name) {
    return name.contains(u';') || name.contains(u'*') || name.contains(u'?');
}

// A companion carries the picture's name less its extension, then a dot and anything, or
// nothing at all, the same files the companion mask takes when the name is plain.
bool IsCompanion(const QString& name, const QString& pictureBase) {
    return name.compare(pictureBase, Qt::CaseInsensitive) == 0 ||
           name.startsWith(pictureBase + u'.', Qt::CaseInsensitive);
}

}  // namespace

QString DeletionListMask(int index, const RunInputs& in) {
    if (index == opDelThumbs) return in.Ed_change + u'*' + in.Ed_label + in.CB_type;
    if (index == opDelGroup) return in.Ed_change + QStringLiteral("*.*");
    return {};
}

QString DeletionSource(int index, const QString& folderPath, const RunInputs& in) {
    if (index == opDelThumbs) return folderPath + in.Ed_change + u'*' + in.Ed_label + u'*';
    if (index == opDelGroup) return folderPath + in.Ed_change + QStringLiteral("*.*");
    return {};
}

QString DeletionRefusal(int index, const QString& folderPath, const RunInputs& in) {
    // Without a full folder in front, the pattern would be looked up in whatever folder the
    // process happens to be in.
    if (folderPath.isEmpty()) return QStringLiteral("Папка не выбрана. Файлы не удалены.");
    if (!QDir::isAbsolutePath(folderPath) || !folderPath.endsWith(PathDelim) ||
        !DirectoryExists(folderPath))
        return QStringLiteral("Папка \"%1\" не найдена. Файлы не удалены.").arg(folderPath);
    // A separator in the name part would carry the pattern out of the folder.
    const QString namePart = index == opDelThumbs ? in.Ed_change + in.Ed_label : in.Ed_change;
    if (namePart.contains(PathDelim))
        return QStringLiteral("Имя файлов не может содержать символ \"%1\". Файлы не удалены.")
            .arg(PathDelim);
    return {};
}

void SeriesEngine::New_list(int index, const RunInputs& in, RunView& view) {
    lastRun_.reset();
    list_.setMask(index < opThumbs ? in.Ed_change + state_.List_filter : kJpegMask);
    state_.List_count = list_.count();
    state_.Folder_path = in.Ed_putch;
    if (DirectoryExists(state_.Folder_path)) {
        switch (index) {
            case opCheck:
                check(in, view);
                break;
            case opRename:
                carryOut(QStringLiteral("rename"), PlanRename(state_, list_.entries(), in));
                break;
            case opReserve:
                carryOut(QStringLiteral("reserve"), PlanReserve(state_, list_.entries(), in));
                break;
            case opOrder:
                carryOut(QStringLiteral("order"), PlanOrder(state_, list_.entries(), in));
                break;
            case opThumbs:
                recorded(
                    QStringLiteral("thumbs"),
                    [this, &in] { return PlanRenumbering(state_.Folder_path, in); },
                    ThumbnailParams(in),
                    [this, &in, &view](FolderChanges& changes) {
                        renumberWithThumbnails(in, view, changes);
                    });
                break;
            case opDelThumbs:
            case opDelGroup:
                list_.setMask(DeletionListMask(index, in));
                view.widthMin(570);
                break;
            default:
                break;
        }
    }
    list_.reread();
}

void SeriesEngine::recorded(const QString& operation, const std::function<RunPlan()>& plan,
                            const QMap<QString, QString>& params,
                            const std::function<void(FolderChanges&)>& work) {
    std::unique_ptr<RunJournal> journal;
    RunPlan planned;
    if (!journalFolder_.isEmpty()) planned = plan();
    // A run with nothing to rename keeps no journal, unless it may still write thumbnails.
    if (!journalFolder_.isEmpty() && (!planned.renames.empty() || operation == u"thumbs")) {
        try {
            const std::optional<FolderId> folder = IdentifyFolder(state_.Folder_path);
            if (!folder) throw FileError(state_.Folder_path);
            journal =
                std::make_unique<RunJournal>(journalFolder_, operation, *folder,
                                             JournalPlan(state_.Folder_path, planned), params);
        } catch (const AppError& error) {
            desktop_.shellMessage(
                QStringLiteral("Журнал операции не записан (%1): отменить её будет нельзя.")
                    .arg(error.message()));
        }
    }
    RunRecord record(state_.Folder_path, planned, std::move(journal), observer_);
    // Every change of the run is made relative to the folder as it is found now.
    FolderChanges changes(state_.Folder_path, &record);
    record_ = &record;
    const auto finish = [this, &record] {
        record_ = nullptr;
        lastRun_ = std::make_shared<RunTally>(record.tally());
        record.end();
    };
    try {
        work(changes);
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void SeriesEngine::carryOut(const QString& operation, const RenamePlan& requests) {
    recorded(
        operation, [this, &requests] { return PlanOfRequests(state_.Folder_path, requests); }, {},
        [this, &requests](FolderChanges& changes) { CarryOut(changes, desktop_, requests); });
}

const RunTally& SeriesEngine::lastRun() const {
    static const RunTally none;
    return lastRun_ ? *lastRun_ : none;
}

RunPlan SeriesEngine::plan(int index, const RunInputs& in) {
    if (index < opRename || index > opThumbs) return {};
    ProgramState state = state_;
    state.Folder_path = in.Ed_putch;
    if (!DirectoryExists(state.Folder_path)) return {};
    if (index == opThumbs) {
        RunPlan plan = PlanRenumbering(state.Folder_path, in);
        PlanThumbnails(plan, state.Folder_path, in);
        return plan;
    }
    FileList list = list_;
    list.setOnReread({});
    list.setMask(in.Ed_change + state.List_filter);
    state.List_count = list.count();
    const QStringList entries = list.entries();
    const RenamePlan requests = index == opRename    ? PlanRename(state, entries, in)
                                : index == opReserve ? PlanReserve(state, entries, in)
                                                     : PlanOrder(state, entries, in);
    return PlanOfRequests(state.Folder_path, requests);
}

QMap<QString, QString> SeriesEngine::ThumbnailParams(const RunInputs& in) {
    return {{QStringLiteral("Ed_change"), in.Ed_change},
            {QStringLiteral("Ed_volW"), in.Ed_volW},
            {QStringLiteral("Ed_volH"), in.Ed_volH},
            {QStringLiteral("CB_type"), in.CB_type},
            {QStringLiteral("Ed_label"), in.Ed_label},
            {QStringLiteral("Ed_Quality"), in.Ed_Quality},
            {QStringLiteral("CB_max_W"), in.CB_max_W ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("CB_max_H"), in.CB_max_H ? QStringLiteral("1") : QStringLiteral("0")}};
}

RunInputs SeriesEngine::InputsFromParams(const QString& folder,
                                         const QMap<QString, QString>& params) {
    RunInputs in;
    in.Ed_putch = folder;
    in.Ed_change = params.value(QStringLiteral("Ed_change"));
    in.Ed_volW = params.value(QStringLiteral("Ed_volW"));
    in.Ed_volH = params.value(QStringLiteral("Ed_volH"));
    in.CB_type = params.value(QStringLiteral("CB_type"), in.CB_type);
    in.Ed_label = params.value(QStringLiteral("Ed_label"), in.Ed_label);
    in.Ed_Quality = params.value(QStringLiteral("Ed_Quality"), in.Ed_Quality);
    in.CB_max_W = params.value(QStringLiteral("CB_max_W")) == QLatin1String("1");
    in.CB_max_H = params.value(QStringLiteral("CB_max_H")) == QLatin1String("1");
    return in;
}

void SeriesEngine::check(const RunInputs& in, RunView& view) {
    view.showCheckResult();
    state_.Num_text = What_change(in.Ed_name, in.Ed_change).left(3);
    while (state_.List_count > 0) {
        const QString newText = in.Ed_change + state_.Num_text;
        view.setNewText(newText);
        list_.setMask(newText + u'*');
        state_.List_count = list_.count();
        state_.Num_text = FormatNumber3(AddWrapping(StrToInt(state_.Num_text), 1));
    }
    list_.setMask(in.Ed_change + state_.List_filter);
}

QStringList SeriesEngine::companionsOf(const QString& pictureBase) {
    list_.setMask(state_.Base_path + QStringLiteral(".*"));
    QStringList found = list_.entries();
    // The folder part of the mask is taken literally, except that a ";" in it splits the
    // mask all the same and leaves the picture without even itself.
    if (HoldsMaskSyntax(pictureBase) || state_.Folder_path.contains(u';')) {
        // The mask cannot say such a name literally (a ";" splits it, a "*" or "?" widens it
        // to other files), so the companions are picked from the whole folder instead.
        FileList whole;
        whole.setFolder(state_.Folder_path);
        whole.setMask(QStringLiteral("*"));
        found = whole.entries();
    }
    QStringList companions;
    for (const QString& name : found)
        if (IsCompanion(name, pictureBase)) companions.append(name);
    return companions;
}

void SeriesEngine::renumberWithThumbnails(const RunInputs& in, RunView& view,
                                          FolderChanges& changes) {
    const int pictures = state_.List_count;
    for (int i = 0; i < pictures; ++i) {
        state_.Num_text = FormatNumber3(i + 1);
        // Files that vanished from the folder during the pass leave fewer positions to read.
        if (i >= list_.count()) break;
        const QString picture = list_.entry(i);
        const QString pictureBase = Return_Name_File(state_, picture);
        state_.Base_path = state_.Folder_path + pictureBase;
        const QString newBase = state_.Folder_path + in.Ed_change + state_.Num_text;
        for (const QString& name : companionsOf(pictureBase)) {
            Return_Name_File(state_, name);
            // A sidecar named after the whole picture name (IMG.JPG.xmp) keeps the picture's
            // extension in its name, or its editor would no longer find it.
            const QString tail = name.startsWith(picture + u'.', Qt::CaseInsensitive)
                                     ? name.mid(pictureBase.size())
                                     : state_.Name_ext;
            SendRename(changes, desktop_, {state_.Folder_path + name, newBase + tail});
        }
        list_.setMask(kJpegMask);
        view.progress(QStringLiteral("renumber"), i + 1, pictures);
    }
    thumbnailPass(in, view, nullptr);
}

namespace {

struct FileStamp {
    bool exists = false;
    struct stat st {};
};

FileStamp StampOf(const QString& path) {
    FileStamp stamp;
    stamp.exists = ::lstat(NativePath(path).constData(), &stamp.st) == 0;
    return stamp;
}

bool Rewritten(const FileStamp& before, const FileStamp& after) {
    return after.exists && (!before.exists || before.st.st_ino != after.st.st_ino ||
                            before.st.st_size != after.st.st_size ||
                            before.st.st_mtim.tv_sec != after.st.st_mtim.tv_sec ||
                            before.st.st_mtim.tv_nsec != after.st.st_mtim.tv_nsec);
}

}  // namespace

void SeriesEngine::thumbnailPass(const RunInputs& in, RunView& view, RunRecord* record) {
    if (record) record_ = record;
    struct Forget {
        RunRecord*& current;
        bool own;
        ~Forget() {
            if (own) current = nullptr;
        }
    } forget{record_, record != nullptr};
    list_.setMask(kJpegMask);
    state_.List_count = list_.count();

    const int numbers = state_.List_count;
    state_.Thumb_W = 0;
    state_.Thumb_H = 0;
    if (!in.Ed_volW.isEmpty()) state_.Thumb_W = StrToInt(in.Ed_volW);
    if (!in.Ed_volH.isEmpty()) state_.Thumb_H = StrToInt(in.Ed_volH);
    // The thumbnail is written under prefix + number + label + type: without a label that is
    // the picture itself, and a separator in it points at another file.
    if (in.Ed_label.isEmpty() || in.Ed_label.contains(PathDelim))
        throw FileError(QStringLiteral("Метка миниатюры \"%1\" не годится: миниатюра заменила бы "
                                       "другой файл. Миниатюры не созданы")
                            .arg(in.Ed_label));
    for (int k = 1; k <= numbers; ++k) {
        state_.Num_text = FormatNumber3(k);
        state_.Base_path = state_.Folder_path + in.Ed_change + state_.Num_text;
        if (record_) {
            // Both name rules of the thumbnail come to this one path here.
            const QString thumbnail = state_.Base_path + in.Ed_label + in.CB_type;
            const FileStamp before = StampOf(thumbnail);
            if (!before.exists) record_->thumbnailComing(thumbnail);
            ResizeImage(state_.Base_path + in.CB_type, ThumbnailInputsFrom(state_, in));
            if (Rewritten(before, StampOf(thumbnail)))
                record_->thumbnailWritten(thumbnail, before.exists);
        } else {
            ResizeImage(state_.Base_path + in.CB_type, ThumbnailInputsFrom(state_, in));
        }
        view.progress(QStringLiteral("thumbnails"), k, numbers);
    }
}

void SeriesEngine::But_delClick(int index, const RunInputs& in, RunView& view) {
    const QString source = DeletionSource(index, state_.Folder_path, in);
    if (!source.isEmpty()) {
        const QString refusal = DeletionRefusal(index, state_.Folder_path, in);
        if (refusal.isEmpty()) {
            FolderChanges changes(state_.Folder_path, observer_);
            DeleteMatching(changes, source, desktop_,
                           in.deleteToTrash ? DeletionMode::toTrash : DeletionMode::forGood);
        } else {
            desktop_.shellMessage(refusal);
        }
    }
    list_.setMask(QString());
    list_.reread();
    view.widthMin(292);
}
