// SPDX-License-Identifier: GPL-3.0-or-later
// Every designed text of the window fits its control in the substitute font: the guide texts
// line for line in the guide box, the captions, the labels, the entries and the box texts.
// It runs in the language the locale's variables ask for, so that CTest checks each
// language at the designed size and at twice it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QtTest>

#include "window/app_language.h"
#include "window/native_title.h"
#include "window/operation_layout.h"
#include "window/window_font.h"
#include "window_fixture.h"

using window_fixture::Window;

namespace {

int advance(const QWidget* widget, const QString& text) {
    return QFontMetrics(widget->font()).horizontalAdvance(text);
}

QString misfit(const QWidget* widget, const QString& text, int room) {
    return QStringLiteral("%1 «%2»: %3 px in %4")
        .arg(widget->objectName(), text)
        .arg(advance(widget, text))
        .arg(room);
}

// The width a push button draws its caption in.
int captionRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// The width a check box draws its caption in, right of the tick box.
int captionRoom(const QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
}

int textRoom(const QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
        .width();
}

int textRoom(const QLineEdit* box) {
    // A line edit keeps a two-pixel margin inside its contents on either side of the text.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() -
           box->textMargins().left() - box->textMargins().right() - 2 * 2;
}

// The blocks (lines) of a multi-line box that its layout breaks into more than one line.
QStringList wrappedLines(QPlainTextEdit* memo, const QStringList& mayWrap = {}) {
    QStringList wrapped;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        memo->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
        if (block.layout()->lineCount() > 1 && !mayWrap.contains(block.text()))
            wrapped << block.text();
    }
    return wrapped;
}

// How high the laid-out text of a multi-line box stands, margins included.
qreal textHeight(QPlainTextEdit* memo) {
    qreal height = 2 * memo->document()->documentMargin();
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        height += memo->document()->documentLayout()->blockBoundingRect(block).height();
    return height;
}

}  // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT

    LanguageCatalogues catalogues_;

  private slots:
    // Before the first window: the font is chosen once, for the texts of the language.
    void initTestCase() { QVERIFY(catalogues_.install(MessagesLanguage())); }

    void chosenFontKeepsTheDesignedSize() {
        const QFont font = ChosenWindowFont();
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(Overflow(font, GuideLinesThatMustFit(), GuideLineWidth), 0);
        Window w;
        QCOMPARE(w.create().font(), font);
    }

    // The width the font is chosen for is the one the guide box really gives its lines.
    void guideLineWidthIsTheBoxs() {
        Window w;
        MainWindow& form = w.create();
        QCOMPARE(
            form.guideText->viewport()->width() - 2 * form.guideText->document()->documentMargin(),
            GuideLineWidth);
    }

    void guideTextsFitLineForLine_data() {
        QTest::addColumn<int>("index");
        for (int index = 0; index < 7; ++index)
            QTest::newRow(qPrintable(QStringLiteral("G%1").arg(index))) << index;
    }
    void guideTextsFitLineForLine() {
        QFETCH(int, index);
        Window w;
        MainWindow& form = w.create();
        form.operationBox->setCurrentIndex(index);
        QCOMPARE(form.guideText->toPlainText(), LayoutFor(index)->guide);
        const QStringList lines = LayoutFor(index)->guide.split(u'\n');
        QStringList mayWrap;
        for (const QString& line : lines)
            if (!GuideLinesThatMustFit().contains(line)) mayWrap << line;
        QCOMPARE(wrappedLines(form.guideText, mayWrap), QStringList());
        // The closing sentence wraps, but the whole text stays in view.
        QVERIFY2(textHeight(form.guideText) <= form.guideText->viewport()->height(),
                 qPrintable(QString::number(textHeight(form.guideText))));
    }

    void warningFitsLineForLine() {
        Window w;
        MainWindow& form = w.create();
        form.pages->setCurrentIndex(1);
        QCOMPARE(wrappedLines(form.warningText), QStringList());
        QVERIFY(textHeight(form.warningText) <= form.warningText->viewport()->height());
    }

    void captionsAndLabelsFit() {
        Window w;
        MainWindow& form = w.create();
        QStringList misfits;
        const auto check = [&](const QWidget* widget, const QString& text, int room) {
            if (advance(widget, text) > room) misfits << misfit(widget, text, room);
        };
        for (QPushButton* button : form.findChildren<QPushButton*>())
            if (button->window() == &form) check(button, button->text(), captionRoom(button));
        for (QCheckBox* box : form.findChildren<QCheckBox*>())
            check(box, box->text(), captionRoom(box));
        for (QLineEdit* box : form.findChildren<QLineEdit*>()) {
            if (qobject_cast<QComboBox*>(box->parentWidget())) continue;
            check(box, box->text(), textRoom(box));
        }
        for (QComboBox* box : {form.operationBox, form.listTypeBox}) {
            check(box, box->currentText(), textRoom(box));
            for (int i = 0; i < box->count(); ++i) check(box, box->itemText(i), textRoom(box));
        }
        // Labels size themselves from their designed corner: they must stay clear of the
        // control that follows them on their row, and inside their parent.
        const auto clearOf = [&](const QLabel* label, int right) {
            if (label->x() + advance(label, label->text()) > right)
                misfits << misfit(label, label->text(), right - label->x());
            if (label->sizeHint().width() > label->width())
                misfits << misfit(label, label->text(), label->width());
        };
        clearOf(form.reserveCountLabel, form.reserveCountEdit->x());
        clearOf(form.qualityLabel, form.qualityEdit->x());
        clearOf(form.suffixLabel, form.suffixEdit->x());
        clearOf(form.listTypeLabel, form.listTypePanel->width());
        clearOf(form.newPrefixLabel, form.operationPanel->width());
        clearOf(form.deleteLabel, form.deleteButton->x());
        for (int index = 0; index < 7; ++index) {
            form.operationBox->setCurrentIndex(index);
            clearOf(form.prefixLabel, form.operationPanel->width());
        }
        // The filter label is of fixed size and shows every list pattern.
        for (const QString& pattern :
             {form.listFilterLabel->text(), QStringLiteral("*.*"), QStringLiteral("*.jpg"),
              QStringLiteral("*_sm.jpg"), QStringLiteral("*.txt")})
            check(form.listFilterLabel, pattern, form.listFilterLabel->contentsRect().width());
        if (form.pages->tabBar()->sizeHint().width() > form.pages->width())
            misfits << QStringLiteral("page tabs: %1 px in %2")
                           .arg(form.pages->tabBar()->sizeHint().width())
                           .arg(form.pages->width());
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
    }

    // The empty title is handed to the window system as text that draws nothing, yet is not
    // empty nor blank to a window manager that would put a placeholder in its place.
    void titleIsInvisibleButNotEmpty() {
        const QString title = QString::fromUtf8(InvisibleTitle());
        QVERIFY(!title.isEmpty());
        QVERIFY(!title.trimmed().isEmpty());
        QVERIFY(!title.simplified().isEmpty());
        for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(13);
            QCOMPARE(QFontMetrics(font).horizontalAdvance(title), 0);
        }
        const QByteArray latin1 = InvisibleLatin1Title();
        QVERIFY(!latin1.isEmpty());
        QCOMPARE(latin1.trimmed(), QByteArray());
        Window w;
        QVERIFY(w.create().windowTitle().isEmpty());
    }

    // A text fits upright too: the font's letters stay inside every control's height.
    void textsFitTheirHeights() {
        Window w;
        MainWindow& form = w.create();
        QStringList misfits;
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            QString text;
            if (auto* button = qobject_cast<QPushButton*>(widget))
                text = button->text();
            else if (auto* box = qobject_cast<QCheckBox*>(widget))
                text = box->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                text = edit->text();
            if (text.isEmpty()) continue;
            const QRect ink = QFontMetrics(widget->font()).tightBoundingRect(text);
            if (ink.height() > widget->contentsRect().height())
                misfits << QStringLiteral("%1: %2 px high in %3")
                               .arg(widget->objectName())
                               .arg(ink.height())
                               .arg(widget->contentsRect().height());
        }
        QCOMPARE(misfits, QStringList());
    }
};

QTEST_MAIN(WindowTextsTest)
#include "test_window_texts.moc"
