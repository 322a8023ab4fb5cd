// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog that shows a report the user can read, select and copy whole, in a box sized to
// its text and in the window's font.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <algorithm>

class QPushButton;

// Read-only text that wraps at word boundaries (anywhere in a word longer than a line) and
// asks for the size its text needs: as wide as its widest line and as high as its wrapped
// lines, within MaxWidth × MaxHeight; a longer text scrolls.
class FittedText : public QPlainTextEdit {
  public:
    static constexpr int MinWidth = 240;
    static constexpr int MaxWidth = 640;
    static constexpr int MaxHeight = 440;

    FittedText(const QString& text, QWidget* parent);
    QSize sizeHint() const override { return wanted_; }
    // A scroll area asks for room for its scroll bars otherwise, too much for a line or two.
    QSize minimumSizeHint() const override {
        return {MinWidth / 2, std::min(wanted_.height(), 48)};
    }

    // The outer size the text needs in the box's font; called again when the font changes.
    void fit();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QSize wanted_;
};

// A dialog takes the font of the window it belongs to: Qt gives a window of its own the
// application's font otherwise.
void TakeWindowFont(QWidget* dialog, const QWidget* parent);

// Gives a dialog the size its contents ask for, within the screen.
void FitToContents(QDialog* dialog);

class ReportDialog : public QDialog {
    Q_OBJECT

  public:
    ReportDialog(const QString& title, const QString& report, QWidget* parent = nullptr);

    FittedText* text() const { return text_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* closeButton() const { return close_; }

  private:
    FittedText* text_;
    QPushButton* copy_;
    QPushButton* close_;
};
