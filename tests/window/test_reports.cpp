// SPDX-License-Identifier: GPL-3.0-or-later
// The reports: counts of nothing left out, and a box sized to its text, wrapped within its
// width, in the window's font.
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "window/report_dialog.h"
#include "window/run_dialogs.h"
#include "window/run_report.h"
#include "window/window_fixture.h"

using window_fixture::Touch;
using window_fixture::Window;

namespace {

// Whether the whole text is in view: no scrolling either way, and the end of every line of
// the laid-out text inside the viewport.
bool allInView(FittedText* text) {
    // A maximum of zero means that the text is no higher than the viewport. The width is checked
    // through the cursor positions below.
    if (text->verticalScrollBar()->maximum() != 0) return false;
    QTextCursor cursor(text->document());
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        // A block's length includes its separator, so the last cursor position in it is one less:
        // a block at 10 with length 6 ends at 15. An empty block has length 1 and yields its own
        // start.
        cursor.setPosition(block.position() + block.length() - 1);
        const QRect end = text->cursorRect(cursor);
        // cursorRect is given in viewport coordinates, so it can be compared with the viewport's
        // size directly.
        if (end.right() > text->viewport()->width() || end.bottom() > text->viewport()->height())
            return false;
    }
    return true;
}

// Shows the dialog and hands the same pointer back, so that a test can wrap creation and showing
// in one unique_ptr. Deletion on close is switched off because that pointer owns the dialog, and a
// second deletion would crash.
ReportDialog* shown(ReportDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    // The tests measure widgets and scroll bars, which get their final geometry when the dialog is
    // shown. A timeout only warns and the test goes on.
    if (!QTest::qWaitForWindowExposed(dialog)) qWarning("dialog not exposed");
    return dialog;
}

}  // namespace

// The first tests compare the report texts as strings. The later ones put such texts into real
// dialogs and measure the box, at its lower limit, between the limits and at its upper limit.
class ReportsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    void countsOfNothingAreLeftOut_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("expected");
        // One tally serves several rows. Each summary is built while its row is added, so changing
        // the tally afterwards does not touch the rows before.
        RunTally tally;
        tally.renamed = 3;
        QTest::newRow("run: renames only") << RunReport(&tally, {"сообщение"}, {}, {})->summary
                                           << QStringLiteral("Переименовано: 3\nСообщений: 1");
        // Cleared so that the three renames of the first row do not show up in the next ones.
        tally = RunTally{};
        tally.thumbnails = 2;
        QTest::newRow("run: thumbnails and a skipped picture")
            << RunReport(&tally, {}, {{"A_001.jpg", "CMYK"}}, {})->summary
            << QStringLiteral("Миниатюр создано: 2\nИзображений без миниатюры: 1 (CMYK: 1)");
        // The tally still holds the two thumbnails of the row above. Only the first line is
        // compared, so the row says nothing about how the message and the stop reason are worded.
        QTest::newRow("run stopped before anything")
            << RunReport(&tally, {"ошибка"}, {}, "стоп")->summary.section(u'\n', 0, 0)
            << QStringLiteral("Миниатюр создано: 2");
        RepairOutcome outcome;
        outcome.renamed = 2;
        QTest::newRow("undo: renames only")
            << RepairReport("Отмена", outcome).summary << QStringLiteral("Переименовано: 2");
        // Without this reset the two renames above would add a line to the trash row.
        outcome = RepairOutcome{};
        outcome.trashed = 1;
        QTest::newRow("undo: trash only") << RepairReport("Отмена", outcome).summary
                                          << QStringLiteral("Миниатюр перемещено в корзину: 1");
        QTest::newRow("undo of nothing") << RepairReport("Отмена", RepairOutcome{}).summary
                                         << QStringLiteral("Ничего не изменено.");
        // A plan names its folder even when it has nothing to do, unlike the undo report, which
        // then consists of one sentence.
        RunPlan plan;
        QTest::newRow("empty plan") << PlanReport(plan, "/f/").summary
                                    << QStringLiteral("Папка: /f/\nНичего не будет изменено.");
        // The plan of the row above gets one thumbnail, and the count takes the place of the
        // sentence that nothing will change.
        plan.thumbnails = QStringList{"A_001_sm.jpg"};
        QTest::newRow("plan of thumbnails only")
            << PlanReport(plan, "/f/").summary
            << QStringLiteral("Папка: /f/\nМиниатюр будет создано: 1");
    }
    void countsOfNothingAreLeftOut() {
        QFETCH(QString, summary);
        QFETCH(QString, expected);
        QCOMPARE(summary, expected);
    }

    // A run or a repair with a message for every file of a large folder: the report lists the
    // first of them and counts the rest.
    void aReportListsTheFirstMessagesAndCountsTheRest() {
        // Both kinds of report get the same 120 messages, so one set of checks fits both.
        QStringList many;
        RepairOutcome outcome;
        for (int i = 1; i <= 120; ++i) {
            many << QStringLiteral("сообщение %1").arg(i);
            outcome.messages.append(many.back());
        }
        // A null tally is accepted here, and the messages alone are enough for a report to be
        // made. The result is checked before it is dereferenced.
        const std::optional<ReportText> run = RunReport(nullptr, many, {}, {});
        QVERIFY(run);
        for (const ReportText& report : {*run, RepairReport("Отмена", outcome)}) {
            // 50 messages and one closing line make 51. The closing line counts the rest: 120 - 50
            // = 70.
            QCOMPARE(report.lines.size(), 51);
            QCOMPARE(report.lines[49], QStringLiteral("сообщение 50"));
            QCOMPARE(report.lines[50], QStringLiteral("… и ещё сообщений: 70"));
        }
        // The summary counts all the messages, not just the 50 listed.
        QVERIFY(run->summary.contains(QStringLiteral("Сообщений: 120")));
    }

    void aReportWithoutSummaryStartsWithItsLines() {
        // An empty summary leaves no blank line at the top, and an empty list leaves none at the
        // end. The title is not part of the text.
        QCOMPARE(ReportClipboardText({"Отчёт", QString(), {"строка"}}), QStringLiteral("строка\n"));
        QCOMPARE(ReportClipboardText({"Отчёт", "итог", {}}), QStringLiteral("итог\n"));
    }

    // One line: a box as wide as the line and a line high, not the largest box.
    void aShortMessageGetsAShortBox() {
        Window w;
        MainWindow& form = w.create();
        const QString message = QStringLiteral("Переименовано: 1");
        // The dialog also has the form as its parent. Being declared after the window, the
        // unique_ptr is destroyed first and the dialog leaves its parent before the form goes; the
        // other order would delete it twice.
        std::unique_ptr<ReportDialog> dialog(
            shown(new ReportDialog(QStringLiteral("Отчёт о выполнении"), message, &form)));
        FittedText* text = dialog->text();
        QVERIFY(allInView(text));
        const QFontMetrics metrics(text->font());
        // The message is narrower than the lower limit, so the width stops exactly there.
        QCOMPARE(text->width(), FittedText::MinWidth);
        // Room for at most two lines, the frame at top and bottom and 8 pixels of slack. With a
        // line spacing of 18 and a frame of 1 that is 36 + 2 + 8 = 46 pixels.
        QVERIFY2(text->height() <= 2 * metrics.lineSpacing() + 2 * text->frameWidth() + 8,
                 qPrintable(QString::number(text->height())));
        // Keeps the dialog around the text small too, so that a short text does not sit in a large
        // empty window.
        QVERIFY2(dialog->height() < 3 * text->height(),
                 qPrintable(QString::number(dialog->height())));
    }

    // A refusal longer than the widest box wraps at its words and shows its reason whole.
    void aLongLineWrapsWithinTheWidestBox() {
        Window w;
        MainWindow& form = w.create();
        const QString reason = QStringLiteral(
            "Отказ: «IMG_002.jpg» не переименован в «Trip_002.jpg», потому что в папке уже есть "
            "файл с таким именем, который не принадлежит серии; переименуйте или удалите его, "
            "а затем повторите переименование серии ещё раз");
        const QString report = QStringLiteral("Переименовано: 1\nОтказано: 1\n\n") + reason;
        std::unique_ptr<ReportDialog> dialog(shown(new ReportDialog("Отчёт", report, &form)));
        FittedText* text = dialog->text();
        // Makes sure the sample really is too long for one line in this font; otherwise the checks
        // below would prove nothing about wrapping.
        QVERIFY(QFontMetrics(text->font()).horizontalAdvance(reason) > FittedText::MaxWidth);
        QCOMPARE(text->width(), FittedText::MaxWidth);
        // Each line of the report is a block of its own, so the last block is the refusal, and
        // more than one line in its layout means that it was wrapped.
        QVERIFY(text->document()->lastBlock().layout()->lineCount() > 1);
        QVERIFY(allInView(text));
    }

    // Lines of medium width: as wide as the widest, nothing wrapped.
    void theBoxIsAsWideAsItsWidestLine() {
        Window w;
        MainWindow& form = w.create();
        const QStringList lines = {
            "Переименовано: 12", "Отказано: 1",
            "Не переименован \"IMG_002.jpg\" в \"Trip_002.jpg\": такой файл уже есть"};
        std::unique_ptr<ReportDialog> dialog(
            shown(new ReportDialog("Отчёт", lines.join('\n'), &form)));
        FittedText* text = dialog->text();
        const QFontMetrics metrics(text->font());
        const int widest = metrics.horizontalAdvance(lines.last());
        // The sample must lie strictly between the limits, or the width would come from a limit
        // and not from the line.
        QVERIFY(widest > FittedText::MinWidth && widest < FittedText::MaxWidth);
        // The 24 pixels leave room for frame and margins: a line of 400 pixels allows a box of 400
        // to 423.
        QVERIFY2(text->width() >= widest && text->width() < widest + 24,
                 qPrintable(QStringLiteral("%1 for %2").arg(text->width()).arg(widest)));
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
            QCOMPARE(b.layout()->lineCount(), 1);
        QVERIFY(allInView(text));
    }

    // A report longer than the highest box scrolls, and still never sideways.
    void aLongReportScrollsDownOnly() {
        Window w;
        MainWindow& form = w.create();
        QStringList lines;
        // A single arg fills both places marked %1, giving for instance "IMG_7.jpg → Trip_7.jpg".
        for (int i = 1; i <= 200; ++i) lines << QStringLiteral("IMG_%1.jpg → Trip_%1.jpg").arg(i);
        std::unique_ptr<ReportDialog> dialog(
            shown(new ReportDialog("План", lines.join('\n'), &form)));
        FittedText* text = dialog->text();
        QCOMPARE(text->height(), FittedText::MaxHeight);
        QVERIFY(text->verticalScrollBar()->maximum() > 0);
        QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The vertical scroll bar takes some of the width, and the last line must still fit
        // without wrapping.
        QCOMPARE(text->document()->lastBlock().layout()->lineCount(), 1);
    }

    // The report of a rename some of whose names are taken, shown in the real dialog: every
    // line in view, or the box at its limit with a scroll bar. With no file renamed the report
    // says that nothing changed.
    void aRefusalReportShowsItsLastLine_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("taken");
        QTest::addColumn<bool>("atLimit");
        // Up to 12 refusals must fit without scrolling, while 40 must reach the height limit. The
        // rows with every file refused also expect the sentence that nothing changed.
        QTest::newRow("1 of 2 refused") << 2 << 1 << false;
        QTest::newRow("3 of 4 refused") << 4 << 3 << false;
        QTest::newRow("4 of 4 refused") << 4 << 4 << false;
        QTest::newRow("12 of 13 refused") << 13 << 12 << false;
        QTest::newRow("40 of 40 refused") << 40 << 40 << true;
    }
    void aRefusalReportShowsItsLastLine() {
        QFETCH(int, files);
        QFETCH(int, taken);
        QFETCH(bool, atLimit);
        Window w;
        MainWindow& form = w.create();
        for (int i = 1; i <= files; ++i) {
            Touch(w.file(QStringLiteral("IMG_%1.jpg").arg(i, 3, 10, QChar(u'0'))));
            // The taken names belong to the last files. With 4 files and 3 taken, X_002 to X_004
            // exist already and only IMG_001 can be renamed.
            if (i > files - taken)
                Touch(w.file(QStringLiteral("X_%1.jpg").arg(i, 3, 10, QChar(u'0'))));
        }
        form.operationBox->setCurrentIndex(1);
        w.choose("IMG_001.jpg");
        Window::type(form.prefixEdit, "IMG_");
        Window::type(form.newPrefixEdit, "X_");
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        // The fixture's desktop keeps the reports it is given. The size is checked first because a
        // failure ends the test here, before front() is called on an empty container.
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        const ReportText& report = w.desktop.reports.front();
        // Compared in both directions: the sentence must be there when every name is taken and
        // must be absent when even one file was renamed.
        QCOMPARE(report.summary.contains(QStringLiteral("Ничего не изменено.")), taken == files);

        std::unique_ptr<ReportDialog> dialog(
            shown(new ReportDialog(report.title, ReportClipboardText(report), &form)));
        FittedText* text = dialog->text();
        // Put into the failure messages below, since the sizes depend on the fonts of the machine.
        const QString size = QStringLiteral("%1x%2, scroll bar %3")
                                 .arg(text->width())
                                 .arg(text->height())
                                 .arg(text->verticalScrollBar()->maximum());
        if (atLimit) {
            QCOMPARE(text->height(), FittedText::MaxHeight);
            QVERIFY2(text->verticalScrollBar()->maximum() > 0, qPrintable(size));
            // The bar takes its own width: the lines wrap no more than the box measured.
            QCOMPARE(text->viewport()->width(),
                     text->width() - 2 * text->frameWidth() - text->verticalScrollBar()->width());
        } else {
            // Strictly below the limit, so a box that only just fills the largest height does not
            // pass as fitted.
            QVERIFY2(text->height() < FittedText::MaxHeight, qPrintable(size));
            QVERIFY2(allInView(text), qPrintable(size));
            QVERIFY2(!text->verticalScrollBar()->isVisible(), qPrintable(size));
        }
    }

    // Dialogs are windows of their own; they still take the main window's font.
    void dialogsUseTheWindowsFont() {
        Window w;
        MainWindow& form = w.create();
        // If the two fonts were equal, a dialog that had kept the application's font would pass
        // the checks below unnoticed.
        QVERIFY(QApplication::font() != form.font());
        ReportDialog report("Отчёт", "текст", &form);
        QCOMPARE(report.font(), form.font());
        // The text and the list are checked as well as their dialogs, because a child widget can
        // have a font of its own.
        QCOMPARE(report.text()->font(), form.font());
        PlanDialog plan({"План", "итог", {"строка"}}, &form);
        QCOMPARE(plan.font(), form.font());
        QCOMPARE(plan.list->font(), form.font());
        const auto box = RecoveryBox("?", &form);
        QCOMPARE(box->font(), form.font());
    }
};

QTEST_MAIN(ReportsTest)
#include "test_reports.moc"
