#include "window/qt_desktop.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/paths.h"

namespace {

// The shown part of a long list; the rest is in the box's details.
constexpr int ListedInQuestion = 15;

QString appTitle() { return QCoreApplication::applicationName(); }

}  // namespace

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

QString RussianObjectCount(int count) {
    const int lastTwo = count % 100;
    const int last = count % 10;
    const char16_t* word = u"объектов";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = u"объект";
        else if (last >= 2 && last <= 4)
            word = u"объекта";
    }
    return QString::number(count) + u' ' + QString::fromUtf16(word);
}

DeletionQuestion DeletionQuestionFor(const QString& pattern, const std::vector<DeletionItem>& items,
                                     DeletionMode mode) {
    DeletionQuestion question;
    const int count = static_cast<int>(items.size());
    QStringList text;
    if (mode == DeletionMode::toTrash)
        text << QStringLiteral("Переместить в корзину %1?").arg(RussianObjectCount(count));
    else
        text << QStringLiteral("Удалить безвозвратно %1?").arg(RussianObjectCount(count));
    text << QStringLiteral("Папка: %1").arg(DisplayName(ExtractFilePath(pattern)));
    text << QString();
    QStringList details;
    for (int i = 0; i < count; ++i) {
        const DeletionItem& item = items[static_cast<std::size_t>(i)];
        const QString mark =
            item.isFolder ? QStringLiteral("  (папка со всем содержимым)") : QString();
        if (i < ListedInQuestion) text << DisplayName(ExtractFileName(item.path)) + mark;
        details << DisplayName(item.path) + mark;
    }
    if (count > ListedInQuestion)
        text << QStringLiteral("… и ещё %1").arg(RussianObjectCount(count - ListedInQuestion));
    question.text = text.join(u'\n');
    question.details = details.join(u'\n');
    return question;
}

std::optional<OpenFileResult> QtDesktop::openFile(const OpenFileRequest& request) {
    QFileDialog dialog(window_);
    // Qt's own dialog, so that it speaks the program's language wherever it runs.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (DirectoryExists(request.initialFolder)) dialog.setDirectory(request.initialFolder);
    const QStringList filters = QtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    dialog.setDefaultSuffix(request.defaultExt);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    OpenFileResult result;
    result.path = dialog.selectedFiles().constFirst();
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex < 1) result.filterIndex = request.filterIndex;
    return result;
}

bool QtDesktop::confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                                DeletionMode mode) {
    const DeletionQuestion question = DeletionQuestionFor(pattern, items, mode);
    QMessageBox box(QMessageBox::Warning, appTitle(), question.text,
                    QMessageBox::Yes | QMessageBox::Cancel, window_);
    box.setDetailedText(question.details);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void QtDesktop::shellMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, appTitle(), text, QMessageBox::Ok, window_);
    box.exec();
}

void QtDesktop::showError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, appTitle(), ErrorBoxText(message), QMessageBox::Ok,
                    window_);
    box.exec();
}
