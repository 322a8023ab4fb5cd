// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/report_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The height of `text` laid out at `width` as the text box lays it out: line by line with the
// box's wrapping.
int wrappedHeight(const QString& text, const QFont& font, const QTextOption& option, int width) {
    qreal height = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

}  // namespace

FittedText::FittedText(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlainText(text);
    fit();
}

void FittedText::fit() {
    const QString text = toPlainText();
    const QFontMetrics metrics(font());
    // Around the text: the frame, the document's margin on either side, and the cursor's pixel
    // at the end of the longest line, which the layout keeps room for.
    const int around = 2 * frameWidth() +
                       2 * static_cast<int>(std::ceil(document()->documentMargin())) +
                       cursorWidth();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = std::clamp(widest + around, MinWidth, MaxWidth);
    const QTextOption option = document()->defaultTextOption();
    // The box counts as fitting only with a margin's height and a pixel to spare below its
    // last line; short of that it brings up its scroll bar.
    const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
    int height =
        wrappedHeight(text, font(), option, width - around) + around - cursorWidth() + margin + 1;
    if (height > MaxHeight) {
        // The scroll bar takes its width from the text, which then wraps a little more.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        height = MaxHeight;
        wanted_ = QSize(std::min(width + bar, MaxWidth + bar), height);
    } else {
        wanted_ = QSize(width, height);
    }
    updateGeometry();
}

void FittedText::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
}

void FitToContents(QDialog* dialog) {
    // adjustSize() would make a window at least 100 pixels high and at most two thirds of the
    // screen wide: too high for one line and too narrow for the widest text.
    QSize size = dialog->sizeHint();
    if (const QScreen* screen = dialog->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog->resize(size);
}

void TakeWindowFont(QWidget* dialog, const QWidget* parent) {
    if (parent) dialog->setFont(parent->window()->font());
}

ReportDialog::ReportDialog(const QString& title, const QString& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    TakeWindowFont(this, parent);

    text_ = new FittedText(report, this);
    text_->setObjectName(QStringLiteral("ReportText"));

    copy_ = new QPushButton(QCoreApplication::translate("ReportDialog", "Копировать"), this);
    copy_->setObjectName(QStringLiteral("ReportCopy"));
    close_ = new QPushButton(QCoreApplication::translate("ReportDialog", "Закрыть"), this);
    close_->setObjectName(QStringLiteral("ReportClose"));
    close_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    FitToContents(this);

    // The whole report goes to the clipboard, whatever part of it is selected.
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(text_->toPlainText()); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}
