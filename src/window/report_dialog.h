// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog that shows a report the user can read, select and copy whole.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class ReportDialog : public QDialog {
    Q_OBJECT

  public:
    ReportDialog(const QString& title, const QString& report, QWidget* parent = nullptr);

    QPlainTextEdit* text() const { return text_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* closeButton() const { return close_; }

  private:
    QPlainTextEdit* text_;
    QPushButton* copy_;
    QPushButton* close_;
};
