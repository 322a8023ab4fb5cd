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

// The height of `text` laid out in lines `width` wide as the text box lays it out: each
// paragraph a block whose lines include their leading, each block's height counted in whole
// pixels, as the box counts them when it decides whether a scroll bar is needed.
int wrappedHeight(const QString& text, const QFont& font, const QTextOption& option, int width) {
    int height = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal block = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            block += line.height();
        }
        layout.endLayout();
        height += static_cast<int>(block);
    }
    return height;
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
    const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
    // Around the text: the frame, the document's margin on either side, and the cursor's pixel
    // at the end of the longest line, which the layout keeps room for.
    const int around = 2 * frameWidth() + 2 * margin + cursorWidth();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = std::clamp(widest + around, MinWidth, MaxWidth);
    const QTextOption option = document()->defaultTextOption();
    // The box shows every line when its viewport holds them between the document's margins
    // with a margin's height and a pixel to spare below the last. The text is laid out at the
    // width it has without a scroll bar; a box that needs one is widened by the bar, so that its
    // text wraps as measured. The bar is shown exactly when it is needed: left to itself it
    // would come up while the box still had a passing smaller size, narrow the text, wrap it
    // onto more lines and so stay.
    const int needed = 2 * frameWidth() + 2 * margin +
                       wrappedHeight(text, font(), option, width - around) + margin + 1;
    if (needed > MaxHeight) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        wanted_ = QSize(width + bar, MaxHeight);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        wanted_ = QSize(width, needed);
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
