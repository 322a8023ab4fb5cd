#include "series/operation_run.h"

#include <QDir>
#include <algorithm>
#include <vector>

#include "imaging/thumbnail.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/int_conv.h"
#include "platform/paths.h"
#include "platform/shell_file_op.h"
#include "series/rename_plan.h"
#include "series/series_names.h"
#include "series/thumbnail_inputs.h"
#include "series/thumbnail_pass.h"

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

// The thumbnail phase's events, as the run's view shows them.
class ThumbnailPassToView : public ThumbnailPassEvents {
  public:
    explicit ThumbnailPassToView(RunView& view) : view_(view) {}
    void progress(int done, int total, const QString& fileName) override {
        view_.progress(QStringLiteral("thumbnails"), done, total, fileName);
    }
    void waiting() override { view_.idle(); }
    bool cancelRequested() override { return view_.cancelRequested(); }
    void pictureSkipped(const QString& fileName, const QString& reason) override {
        view_.pictureSkipped(fileName, reason);
    }

  private:
    RunView& view_;
};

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
    list_.setMask(index < opThumbs ? in.Ed_change + state_.List_filter : kJpegMask);
    state_.List_count = list_.count();
    state_.Folder_path = in.Ed_putch;
    if (DirectoryExists(state_.Folder_path)) {
        state_.File_op.hwnd = window_;
        state_.File_op.wFunc = FO_RENAME;
        state_.File_op.hNameMappings = nullptr;
        switch (index) {
            case opCheck:
                check(in, view);
                break;
            case opRename:
                CarryOut(state_, desktop_, PlanRename(state_, list_.entries(), in));
                break;
            case opReserve:
                CarryOut(state_, desktop_, PlanReserve(state_, list_.entries(), in));
                break;
            case opOrder:
                CarryOut(state_, desktop_, PlanOrder(state_, list_.entries(), in));
                break;
            case opThumbs:
                renumberWithThumbnails(in, view);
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

void SeriesEngine::renumberWithThumbnails(const RunInputs& in, RunView& view) {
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
            SendRename(state_, desktop_, {state_.Folder_path + name, newBase + tail});
        }
        list_.setMask(kJpegMask);
        view.progress(QStringLiteral("renumber"), i + 1, pictures);
    }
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
    std::vector<ThumbnailJob> jobs;
    jobs.reserve(static_cast<std::size_t>(std::max(numbers, 0)));
    for (int k = 1; k <= numbers; ++k) {
        state_.Num_text = FormatNumber3(k);
        state_.Base_path = state_.Folder_path + in.Ed_change + state_.Num_text;
        jobs.push_back({state_.Base_path + in.CB_type, ThumbnailInputsFrom(state_, in)});
    }
    ResolvePicturesIgnoringCase(jobs);
    ThumbnailPass pass(std::move(jobs), ThumbnailWorkerCount());
    ThumbnailPassToView events(view);
    // The name state ends at the number the pass stopped at, as a walk ending there leaves it.
    const auto leaveNameStateAt = [&](int k) {
        if (k < 1) return;
        state_.Num_text = FormatNumber3(k);
        state_.Base_path = state_.Folder_path + in.Ed_change + state_.Num_text;
    };
    try {
        pass.run(events);
    } catch (...) {
        leaveNameStateAt(pass.reached());
        throw;
    }
    leaveNameStateAt(pass.reached());
    if (pass.cancelled())
        desktop_.shellMessage(QStringLiteral("Создание миниатюр остановлено: обработано %1 из "
                                             "%2 изображений, готовые миниатюры сохранены")
                                  .arg(pass.reached())
                                  .arg(numbers));
}

void SeriesEngine::But_delClick(int index, const RunInputs& in, RunView& view) {
    state_.File_op.wFunc = FO_DELETE;
    const QString source = DeletionSource(index, state_.Folder_path, in);
    if (!source.isEmpty()) {
        const QString refusal = DeletionRefusal(index, state_.Folder_path, in);
        if (refusal.isEmpty()) {
            state_.Rename_FromTo(source, QString());
            SHFileOperationW(state_.File_op, desktop_);
        } else {
            desktop_.shellMessage(refusal);
        }
    }
    list_.setMask(QString());
    list_.reread();
    view.widthMin(292);
}
