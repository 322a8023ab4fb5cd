// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's dialogs over Qt Widgets: the open-file dialog, the question before a deletion
// and the messages of the folder's changes, and the application's error box.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop.h"

// "label|pattern|..." as the file dialog's name filters: "All (*)", "jpg (*.jpg)"...
// A pattern "*.*" takes every file, also one without a dot, as the folder list does.
QStringList QtNameFilters(const QString& filter);

// "1 объект", "3 объекта", "5 объектов", "21 объект"... in the program's language.
QString ObjectCount(int count);

// The question asked once before a deletion: whether the entries go to the trash or for
// good and how many, the folder, then every entry (folders marked); `details` lists every
// entry with its full path.
struct DeletionQuestion {
    QString text;
    QString details;
};
DeletionQuestion DeletionQuestionFor(const QString& pattern, const std::vector<DeletionItem>& items,
                                     DeletionMode mode);

class QDateTime;
class QFileDialog;

// The file dialog's sizes and dates in the program's language and its default locale,
// whatever the system's locale: "1 байт", "3 байта", "12,06 КБ"; "22.12.2026 05:45".
QString FileSizeText(qint64 bytes);
QString FileDateText(const QDateTime& time);

// Readies Qt's own file dialog: sizes and dates in the program's language in its list, and the
// dialog wide enough that the columns of size, type and date show their texts whole.
void PrepareFileDialog(QFileDialog& dialog);

class QtDesktop : public Desktop {
  public:
    // The window that owns the dialogs; they are modal to it.
    void setWindow(QWidget* window) { window_ = window; }

    std::optional<OpenFileResult> openFile(const OpenFileRequest& request) override;
    bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                         DeletionMode mode) override;
    bool confirmDeletionWithoutTrash(const QString& question) override;
    void shellMessage(const QString& text) override;
    void showError(const QString& message) override;

    // The run's report, the plan before a run and the start-up question (run_dialogs).
    void showReport(const ReportText& report) override;
    // The window's attention flag, and a desktop notification where the desktop has the
    // service for them.
    void runEndedUnseen(const QString& title, const QString& summary) override;
    bool confirmPlan(const ReportText& plan) override;
    RecoveryChoice askRecovery(const QString& question, const RecoveryAnswers& answers) override;

  private:
    QPointer<QWidget> window_;
};
