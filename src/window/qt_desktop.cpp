// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/qt_desktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include "platform/paths.h"
#include "window/desktop_notification.h"
#include "window/report_dialog.h"
#include "window/run_dialogs.h"

namespace {

// The shown part of a long list; the rest is in the box's details.
constexpr int ListedInQuestion = 15;

QString appTitle() { return QCoreApplication::applicationName(); }

// Works for literals marked with the same "QtDesktop" context. Functions below that have a local
// or parameter called `text` hide this one and must call translate in full.
QString text(const char* source) { return QCoreApplication::translate("QtDesktop", source); }

// The columns of Qt's file list.
enum FileColumn { NameColumn, SizeColumn, TypeColumn, DateColumn };

// Qt's file list formats sizes and dates with the system's locale, not the program's: this
// layer over it writes them in the program's language.
class LanguageFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces only the displayed text of two columns. Other roles, such as icons and alignment,
    // and the other columns pass through to Qt's model unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole &&
            (index.column() == SizeColumn || index.column() == DateColumn)) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                // The file model understands only its own indexes; the one passed in belongs to
                // this proxy and has to be mapped first.
                const QModelIndex source = mapToSource(index);
                if (index.column() == DateColumn) return FileDateText(files->lastModified(source));
                // A folder's size cell stays empty.
                return files->isDir(source) ? QString() : FileSizeText(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The widest texts the columns show in a usual photo folder (the headers and the type names
// are Qt's own texts).
const char* const SizeSamples[] = {QT_TRANSLATE_NOOP("QtDesktop", "1 023,99 КБ"),
                                   QT_TRANSLATE_NOOP("QtDesktop", "1 023 байта"),
                                   QT_TRANSLATE_NOOP("QtDesktop", "Размер")};
const char* const TypeSamples[] = {QT_TRANSLATE_NOOP("QtDesktop", "Изображение JPEG"),
                                   QT_TRANSLATE_NOOP("QtDesktop", "Текстовый документ"),
                                   QT_TRANSLATE_NOOP("QtDesktop", "Тип")};
// FileDateText takes its pattern from the translation as well, so a language with a longer date
// pattern needs a sample of matching length here, or the column comes out too narrow.
const char* const DateSamples[] = {QT_TRANSLATE_NOOP("QtDesktop", "28.12.2026 20:58"),
                                   QT_TRANSLATE_NOOP("QtDesktop", "Дата изменения")};
// The name column keeps room for a long camera file name.
constexpr int NameColumnWidth = 260;

// Widens the dialog, as it is first shown, by what its list lacks for the columns: only then
// has its layout given the list its width.
class WidenForColumns : public QObject {
  public:
    // Being the dialog's child, the filter is destroyed with it even if the dialog is never shown.
    WidenForColumns(QTreeView* list, QWidget* dialog) : QObject(dialog), list_(list) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent() && list_) {
            auto* dialog = static_cast<QWidget*>(parent());
            // The width at which no column is cut: all sections, the frame on both sides and a
            // vertical scroll bar. With sections of 700, a frame of 1 and a bar of 16 that is 718;
            // a list 500 wide then makes the dialog 218 wider.
            const int needed =
                list_->header()->length() + 2 * list_->frameWidth() +
                list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
            const int lacking = needed - list_->width();
            // The dialog only ever grows here; a list that is already wide enough is left alone.
            if (lacking > 0) dialog->resize(dialog->width() + lacking, dialog->height());
            // Removes the filter after its one use, so that a later show doesn't override a width
            // the user has set. The deletion is deferred because this object's own method is still
            // running.
            deleteLater();
        }
        // The event is only observed; returning true would keep it from the dialog.
        return false;
    }

  private:
    // Becomes null by itself if the list is destroyed first, which eventFilter checks before using
    // it.
    QPointer<QTreeView> list_;
};

// Taking the array by reference keeps its length, so samples can be added without passing a count.
// Each one is translated before it is measured, since the widest text differs between languages.
template <std::size_t N>
int widest(const QFontMetrics& metrics, const char* const (&samples)[N]) {
    int width = 0;
    for (const char* sample : samples)
        width = std::max(width, metrics.horizontalAdvance(text(sample)));
    return width;
}

}  // namespace

// Turns label|pattern pairs into Qt's form: "jpg|*.jpg" becomes "jpg (*.jpg)", and patterns
// separated by ';' become separated by blanks. The order is kept, because openFile converts
// between positions in this list and file type numbers.
QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // The bound requires a pattern after each label, so a label left over at the end is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            // Qt takes the dot literally, so "*.*" would hide files without an extension; "*"
            // matches every name.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

QString ObjectCount(int count) {
    // The source texts are Russian, whose form follows the last two digits; each form is
    // translated with the count, so that every language picks its own.
    const int lastTwo = count % 100;
    const int last = count % 10;
    // 11 to 14 take the last form in spite of their final digit: 1 and 21 give "объект", 2 and 22
    // "объекта", but 11, 12, 0 and 5 "объектов".
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) return QCoreApplication::translate("QtDesktop", "%n объект", nullptr, count);
        if (last >= 2 && last <= 4)
            return QCoreApplication::translate("QtDesktop", "%n объекта", nullptr, count);
    }
    return QCoreApplication::translate("QtDesktop", "%n объектов", nullptr, count);
}

// Only composes the texts, without opening a box. The pattern serves to name the folder; the
// entries come from `items`, in the order given.
DeletionQuestion DeletionQuestionFor(const QString& pattern, const std::vector<DeletionItem>& items,
                                     DeletionMode mode) {
    DeletionQuestion question;
    const int count = static_cast<int>(items.size());
    QStringList text;
    if (mode == DeletionMode::toTrash)
        text << QCoreApplication::translate("QtDesktop", "Переместить в корзину %1?")
                    .arg(ObjectCount(count));
    else
        text << QCoreApplication::translate("QtDesktop", "Удалить безвозвратно %1?")
                    .arg(ObjectCount(count));
    text << QCoreApplication::translate("QtDesktop", "Папка: %1")
                .arg(DisplayName(ExtractFilePath(pattern)));
    text << QString();
    QStringList details;
    for (int i = 0; i < count; ++i) {
        const DeletionItem& item = items[static_cast<std::size_t>(i)];
        const QString mark =
            item.isFolder ? QCoreApplication::translate("QtDesktop", "  (папка со всем содержимым)")
                          : QString();
        // The question shows bare names, and only the first 15, so that the box stays of a usable
        // height; the details get every item with its full path.
        if (i < ListedInQuestion) text << DisplayName(ExtractFileName(item.path)) + mark;
        details << DisplayName(item.path) + mark;
    }
    // With 17 items the question lists 15 and ends with "… и ещё 2 объекта"; with exactly 15 there
    // is no such line.
    if (count > ListedInQuestion)
        text << QCoreApplication::translate("QtDesktop", "… и ещё %1")
                    .arg(ObjectCount(count - ListedInQuestion));
    question.text = text.join(u'\n');
    question.details = details.join(u'\n');
    return question;
}

QString FileSizeText(qint64 bytes) {
    if (bytes < 1024) {
        // 1 байт, 2 байта, 5 байт, 12 байт, 22 байта.
        const qint64 last = bytes % 10;
        const qint64 lastTwo = bytes % 100;
        const int count = static_cast<int>(bytes);
        // 2, 3, 4 and 22 take "байта"; 12 to 14 are excepted and go with 1, 5 and 21 to "байт".
        // The form for 1 equals the general one, so it needs no case of its own.
        if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
            return QCoreApplication::translate("QtDesktop", "%Ln байта", nullptr, count);
        return QCoreApplication::translate("QtDesktop", "%Ln байт", nullptr, count);
    }
    const char* const units[] = {
        QT_TRANSLATE_NOOP("QtDesktop", "%1 КБ"), QT_TRANSLATE_NOOP("QtDesktop", "%1 МБ"),
        QT_TRANSLATE_NOOP("QtDesktop", "%1 ГБ"), QT_TRANSLATE_NOOP("QtDesktop", "%1 ТБ"),
        QT_TRANSLATE_NOOP("QtDesktop", "%1 ПБ"), QT_TRANSLATE_NOOP("QtDesktop", "%1 ЭБ")};
    // The first division already gives kilobytes, which is why unit 0 is "КБ": 1536 bytes become
    // 1.5 and are shown with two decimals and the locale's decimal sign.
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1048576 bytes are 1024 КБ here, so one more step gives 1 МБ. The second condition stops at
    // the last unit, so a larger value can't index past the array.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return text(units[unit]).arg(QLocale().toString(value, 'f', 2));
}

// The pattern itself is translatable, so a language can choose its own order of day, month and
// year; QLocale() is the program's default locale.
QString FileDateText(const QDateTime& time) {
    return QLocale().toString(time, text(QT_TRANSLATE_NOOP("QtDesktop", "dd.MM.yyyy HH:mm")));
}

// Call this before the dialog is shown: the width correction is tied to its Show event. The option
// comes first because a system dialog has no Qt list inside to adjust and would not use the proxy
// model.
void PrepareFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LanguageFileColumns(&dialog));
    // The list is found by the object name Qt gives it inside its dialog. Should that name not be
    // there, the dialog still works, with Qt's own column widths.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list) return;
    QHeaderView* header = list->header();
    const QFontMetrics metrics(list->font());
    // Room for the sort mark and the cell's margins on either side of the text.
    const int padding = list->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                        4 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Otherwise the last column would stretch over the free space, and the header's length would
    // no longer tell what the columns need.
    header->setStretchLastSection(false);
    header->resizeSection(NameColumn, NameColumnWidth);
    header->resizeSection(SizeColumn, widest(metrics, SizeSamples) + padding);
    header->resizeSection(TypeColumn, widest(metrics, TypeSamples) + padding);
    header->resizeSection(DateColumn, widest(metrics, DateSamples) + padding);

    // Installed after the sections are sized, as the filter adds up their widths when the dialog
    // appears.
    dialog.installEventFilter(new WidenForColumns(list, &dialog));
}

std::optional<OpenFileResult> QtDesktop::openFile(const OpenFileRequest& request) {
    QFileDialog dialog(window_);
    // Qt's own dialog, so that it speaks the program's language wherever it runs.
    PrepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A remembered folder may be gone by now; the dialog then stays in its default folder.
    if (DirectoryExists(request.initialFolder)) dialog.setDirectory(request.initialFolder);
    const QStringList filters = QtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    // File types count from 1. A number outside the list leaves the dialog on the type it selects
    // by itself.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    dialog.setDefaultSuffix(request.defaultExt);
    // Comes after setDirectory, because a name without a path is looked up in the dialog's current
    // folder.
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    OpenFileResult result;
    result.path = dialog.selectedFiles().constFirst();
    // indexOf gives -1 for a text not in the list, which becomes 0 here; the next line then
    // returns the requested type instead, so the caller doesn't get 0 for a failed lookup.
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex < 1) result.filterIndex = request.filterIndex;
    return result;
}

bool QtDesktop::confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                                DeletionMode mode) {
    const DeletionQuestion question = DeletionQuestionFor(pattern, items, mode);
    QMessageBox box(QMessageBox::Warning, appTitle(), question.text,
                    QMessageBox::Yes | QMessageBox::Cancel, window_);
    TakeWindowFont(&box, window_);
    box.setDetailedText(question.details);
    // Cancel answers both Enter and Escape, so deletion takes a deliberate choice of Yes.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

// Returns true only for the button that deletes for good; Escape and the default button both keep
// the files.
bool QtDesktop::confirmDeletionWithoutTrash(const QString& question) {
    QMessageBox box(QMessageBox::Warning, appTitle(), question, QMessageBox::NoButton, window_);
    QPushButton* forGood =
        box.addButton(QCoreApplication::translate("QtDesktop", "Удалить безвозвратно"),
                      QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QCoreApplication::translate("QtDesktop", "Оставить файлы"),
                                      QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // The buttons are custom ones, so exec's return value doesn't name a standard button; the
    // clicked button is compared instead.
    return box.clickedButton() == forGood;
}

void QtDesktop::shellMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, appTitle(), text, QMessageBox::Ok, window_);
    TakeWindowFont(&box, window_);
    box.exec();
}

void QtDesktop::showError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, appTitle(), ErrorBoxText(message), QMessageBox::Ok,
                    window_);
    TakeWindowFont(&box, window_);
    box.exec();
}

void QtDesktop::showReport(const ReportText& report) {
    // The dialog deletes itself when closed.
    auto* dialog = new ReportDialog(report.title, ReportClipboardText(report), window_);
    // The pointer must not be used after this call, since closing the dialog deletes it.
    dialog->exec();
}

// Blocks until the user decides; any way of leaving the dialog other than accepting it counts as a
// refusal.
bool QtDesktop::confirmPlan(const ReportText& plan) {
    PlanDialog dialog(plan, window_);
    return dialog.exec() == QDialog::Accepted;
}

// The answer is read from the box itself after it closes, so the box has to outlive exec; the
// unique_ptr frees it once the choice has been returned.
RecoveryChoice QtDesktop::askRecovery(const QString& question, const RecoveryAnswers& answers) {
    const std::unique_ptr<QMessageBox> box = RecoveryBox(question, answers, window_);
    box->exec();
    return RecoveryChoiceOf(*box);
}

// The alert needs a window to mark and has no effect on one that is active; the notification is
// sent in either case.
void QtDesktop::runEndedUnseen(const QString& title, const QString& summary) {
    if (window_) QApplication::alert(window_);
    SendDesktopNotification(title, summary);
}
