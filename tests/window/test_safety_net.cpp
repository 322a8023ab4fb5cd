// SPDX-License-Identifier: GPL-3.0-or-later
// The safety net as a user meets it in the window: one report after a run, the plan before
// it, undo and redo, the question about a run cut short, the two settings ticks.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "series/run_journal.h"
#include "series/run_plan.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "window/run_dialogs.h"
#include "window/run_report.h"
#include "window/window_fixture.h"

using window_fixture::Names;
using window_fixture::Touch;
using window_fixture::Window;

namespace {

// A rename of prefix IMG_ to Trip_ from the window.
void renameRun(Window& w) {
    // The window must already exist and its folder must hold the files: w.form is used at once and
    // choose picks IMG_001.jpg by name. Answers the run will ask for, such as the plan's, are
    // queued by the caller before this, because the click at the end carries out the run and the
    // tests look at the folder straight afterwards.
    MainWindow& form = *w.form;
    form.operationBox->setCurrentIndex(opRename);
    w.choose("IMG_001.jpg");
    Window::type(form.prefixEdit, "IMG_");
    Window::type(form.newPrefixEdit, "Trip_");
    QTest::mouseClick(form.runButton, Qt::LeftButton);
}

}  // namespace

// Each window test builds a Window of its own, so folders and settings do not leak from one test
// to the next. What the program would show the user lands in w.desktop (reports, plans, errors,
// shellMessages, recoveryQuestions), and answers are queued there before the step that asks for
// them. The environment set in initTestCase is the one thing shared.
class SafetyNetTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this once before the first test function, so both variables are set before a
    // window exists.
    void initTestCase() {
        // The undo's trash is that of a home of the tests' own.
        static QTemporaryDir home;
        // The directory is static because the variables go on naming it after this function
        // returns; a local one would be deleted at the closing brace.
        qputenv("HOME", home.path().toUtf8());
        // The trash lies under XDG_DATA_HOME when that is set and under HOME otherwise, so
        // changing HOME alone would still leave an inherited XDG_DATA_HOME pointing at the real
        // trash.
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    }

    // Rows give the object name, the page that holds the control, its rectangle within that page
    // and its caption. The two ticks must not overlap: the first starts at 244 and is 21 high, so
    // its last pixel row is 264, and the next starts at 268.
    void theNewControlsStandInTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("trash") << "deleteToTrashBox"
                               << "settingsPage" << QRect(11, 244, 250, 21) << "Удалять в корзину";
        QTest::newRow("plan") << "showPlanBox"
                              << "settingsPage" << QRect(11, 268, 250, 21)
                              << "Показывать план перед выполнением";
        QTest::newRow("undo") << "undoButton"
                              << "servicePage" << QRect(24, 150, 230, 22)
                              << "Отменить последнее действие";
    }
    // Besides the place of one control, every row checks the state of a first start: deleting to
    // the trash is on, showing the plan is off.
    void theNewControlsStandInTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        Window w;
        MainWindow& form = w.create();
        // Looked up by object name through the common base class, so that one test body serves
        // tick boxes and the push button alike. Renaming the object in the form makes this null
        // and fails the next line.
        auto* control = form.findChild<QAbstractButton*>(name);
        QVERIFY(control);
        // Geometry is relative to the parent widget, so the rectangle below means something only
        // once the parent is known to be the right page.
        QCOMPARE(control->parentWidget()->objectName(), page);
        QCOMPARE(control->geometry(), place);
        QCOMPARE(control->text(), text);
        QVERIFY(form.deleteToTrashBox->isChecked());
        QVERIFY(!form.showPlanBox->isChecked());
        // Below warningText, clear of it.
        QVERIFY(form.warningText->geometry().bottom() < form.deleteToTrashBox->geometry().top());
    }

    void theTicksAreKeptInTheSettingsFile() {
        Window w;
        // Written before the window is created, as the window reads its settings while it is being
        // made. Both values are the opposite of the defaults, so a window that ignored the file
        // would fail the next two checks.
        w.writeSettings("[Setup]\nDeleteToTrash=0\nShowPlan=1\n");
        MainWindow& form = w.create();
        QVERIFY(!form.deleteToTrashBox->isChecked());
        QVERIFY(form.showPlanBox->isChecked());
        // The tick has to reach the inputs of a run, not just the box on the page; it is checked
        // again below after the box is flipped.
        QVERIFY(!form.runInputs().deleteToTrash);
        form.deleteToTrashBox->setChecked(true);
        form.showPlanBox->setChecked(false);
        QVERIFY(form.runInputs().deleteToTrash);
        // Closing is what writes the settings, so the file is opened after it.
        QVERIFY(form.close());
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        // The two lines are replaced where they stood, right under the section heading, and keep
        // their order; keys that the file lacked may follow, which is why the start alone is
        // compared.
        QVERIFY(text.startsWith("[Setup]\nDeleteToTrash=1\nShowPlan=0\n"));
    }

    // Every refusal of a run comes in one report at its end, with the counts.
    void refusalsComeInOneReport() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name :
             {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg", "Trip_002.jpg", "Trip_003.jpg"})
            Touch(w.file(name));
        // IMG_001.jpg becomes Trip_001.jpg, while the targets of IMG_002.jpg and IMG_003.jpg are
        // already taken. That gives 1 renamed, 2 refused and 2 lines in the report.
        renameRun(w);
        // A refusal must not open a message of its own: with a long series the user would have to
        // dismiss one for each file.
        QVERIFY(w.desktop.shellMessages.isEmpty());
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        const ReportText& report = w.desktop.reports.front();
        QCOMPARE(report.title, QStringLiteral("Отчёт о выполнении"));
        // No thumbnail was made: the count of none is left out.
        QCOMPARE(report.summary, QStringLiteral("Переименовано: 1\nОтказано: 2\nСообщений: 2"));
        QCOMPARE(report.lines.size(), 2);
        QVERIFY(report.lines[0].contains("\"IMG_002.jpg\" в \"Trip_002.jpg\""));
        QVERIFY(w.desktop.errors.isEmpty());
        Q_UNUSED(form);
    }

    // The counterpart of the test above: when the rename succeeds without a refusal, neither a
    // report nor a message interrupts the user.
    void aRunWithNothingToReportShowsNothing() {
        Window w;
        w.create();
        Touch(w.file("IMG_001.jpg"));
        renameRun(w);
        QCOMPARE(Names(w.folder()), QStringList{"Trip_001.jpg"});
        QVERIFY(w.desktop.reports.empty());
        QVERIFY(w.desktop.shellMessages.isEmpty());
    }

    // An error still ends the run where it did, in its box; the report says where.
    void anErrorEndsTheRunAndTheReportSaysWhere() {
        Window w;
        MainWindow& form = w.create();
        // Order gives number 1 to IMG_003.JPG, refuses its case twin, then meets a number
        // that is none.
        for (const char* name : {"IMG_003.JPG", "IMG_003.jpg", "IMG_0z1.jpg"}) Touch(w.file(name));
        form.operationBox->setCurrentIndex(opOrder);
        w.choose("IMG_003.jpg");
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        Window::type(form.prefixEdit, "IMG_");
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        // The first file keeps its upper-case extension under its new number. The other two stand
        // as they were: the twin was refused, and the error stopped the run at the third.
        QCOMPARE(Names(w.folder()), (QStringList{"IMG_001.JPG", "IMG_003.jpg", "IMG_0z1.jpg"}));
        // The text between the prefix IMG_ and the extension is taken as the number, here 0z1, and
        // the conversion fails on it.
        QCOMPARE(w.desktop.errors, QStringList{"''0z1'' is not a valid integer value"});
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        const ReportText& report = w.desktop.reports.front();
        QVERIFY(report.summary.startsWith("Переименовано: 1\nОтказано: 1\n"));
        QVERIFY(report.summary.contains("Выполнение прервано ошибкой."));
        // A refused request counts too: 1 renamed and 1 refused make the 2 requests named here,
        // and the one that failed to convert is not among them. The line closes with the same text
        // as the error box.
        QCOMPARE(report.lines.last(),
                 QStringLiteral("Выполнение остановлено после 2 запросов на переименование и 0 "
                                "миниатюр: ''0z1'' is not a valid integer value"));
    }

    // The column is the answer to the plan: true carries the run out, false must leave the folder
    // untouched.
    void thePlanComesFirstWhenAsked_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("run") << true;
        QTest::newRow("cancel") << false;
    }
    void thePlanComesFirstWhenAsked() {
        QFETCH(bool, accept);
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "Trip_002.jpg"}) Touch(w.file(name));
        form.showPlanBox->setChecked(true);
        // Queued before the run, since the plan is shown and answered inside the click.
        w.desktop.planAnswers.push_back(accept);
        renameRun(w);
        QCOMPARE(w.desktop.plans.size(), std::size_t(1));
        const ReportText& plan = w.desktop.plans.front();
        QCOMPARE(plan.title, QStringLiteral("План выполнения"));
        // The plan foresees the refusal: Trip_002.jpg is there already, so the second line carries
        // the reason before a file has been touched. The same lines are expected for both answers.
        QCOMPARE(plan.lines,
                 (QStringList{"IMG_001.jpg → Trip_001.jpg",
                              "IMG_002.jpg → Trip_002.jpg   [отказ: файл с таким именем уже "
                              "существует]"}));
        // Accepting does not override a refusal that the plan announced: IMG_002.jpg keeps its
        // name and IMG_001.jpg alone moves. After a cancel the three names are those the test
        // began with.
        QCOMPARE(Names(w.folder()),
                 accept ? (QStringList{"IMG_002.jpg", "Trip_001.jpg", "Trip_002.jpg"})
                        : (QStringList{"IMG_001.jpg", "IMG_002.jpg", "Trip_002.jpg"}));
    }

    // Walks one run through the history: run, undo by button, redo by Ctrl+Shift+Z, undo by
    // Ctrl+Z, then one undo too many. The order matters, as every step starts from the names the
    // previous one left.
    void undoAndRedoFromTheWindow() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) Touch(w.file(name));
        renameRun(w);
        QCOMPARE(Names(w.folder()), (QStringList{"Trip_001.jpg", "Trip_002.jpg"}));

        // The button must be on the current page to be visible and take the click.
        form.pages->setCurrentIndex(2);
        QTest::mouseClick(form.undoButton, Qt::LeftButton);
        QCOMPARE(Names(w.folder()), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));
        // The rename itself had nothing to report, so the single report here is the one of the
        // undo.
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        QCOMPARE(w.desktop.reports.back().title, QStringLiteral("Отмена последнего действия"));
        QVERIFY(w.desktop.reports.back().summary.startsWith("Переименовано: 2"));

        // The focus is moved to a button because a text box holding it has an undo of its own on
        // the same keys.
        form.undoButton->setFocus();
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Names(w.folder()), (QStringList{"Trip_001.jpg", "Trip_002.jpg"}));
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Names(w.folder()), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));
        // The folder list shows the folder as the undo left it.
        QCOMPARE(form.fileListBox->count(), 2);

        // The one run is undone already, so nothing remains to undo. The window answers with a
        // message, not an error, and it is the first message of the whole test.
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.desktop.shellMessages.size(), 1);
        QVERIFY(w.desktop.shellMessages[0].contains("нет действий, которые можно отменить"));
        QVERIFY(w.desktop.errors.isEmpty());
    }

    // Journals the window cannot see are not the same as none: undo says why it finds none.
    void undoSaysWhyItSeesNoJournals() {
        // The journal folder is replaced by a symbolic link before the window starts. The rename
        // still goes through, but nothing may be written behind the link, and a later undo must
        // give the link as its reason and leave the folder alone.
        Window w;
        QTemporaryDir elsewhere;
        // The first argument is what the link points to, the second is the link itself.
        QVERIFY(QFile::link(elsewhere.path(), w.configDir.path() + "/journal"));
        MainWindow& form = w.create();
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) Touch(w.file(name));
        renameRun(w);
        QCOMPARE(Names(w.folder()), (QStringList{"Trip_001.jpg", "Trip_002.jpg"}));
        QVERIFY(QDir(elsewhere.path()).isEmpty());

        form.pages->setCurrentIndex(2);
        QTest::mouseClick(form.undoButton, Qt::LeftButton);
        // Checked first because last() must not be called on an empty list; a failed QVERIFY
        // leaves the test function.
        QVERIFY(!w.desktop.shellMessages.isEmpty());
        QVERIFY2(w.desktop.shellMessages.last().contains("символическая ссылка"),
                 qPrintable(w.desktop.shellMessages.last()));
        QCOMPARE(Names(w.folder()), (QStringList{"Trip_001.jpg", "Trip_002.jpg"}));
    }

    // «Отменить сделанное» of an undo cut short would give the run back: about an undo, each
    // button says where it leaves the folder.
    void anUndoCutShortSaysWhatEachAnswerDoes() {
        // The half-done state is staged by hand: a real rename run, then a journal of its undo
        // with no rename carried out. A second window then stands for the next start of the
        // program and finds that journal.
        Window w;
        w.create();
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) Touch(w.file(name));
        renameRun(w);
        const QString journals = w.configDir.path() + "/journal/";
        // The record of the run just made; its file name goes into the undo's journal and ties the
        // two together.
        const std::optional<JournalRecord> run = NextToUndo(journals, w.folder());
        QVERIFY(run);
        {
            // The undo, killed before its first rename.
            std::vector<JournalRename> plan;
            // An undo takes the renames back in reverse order, hence 002 before 001.
            for (const char* n : {"002", "001"}) {
                const QString from = QStringLiteral("Trip_%1.jpg").arg(n);
                // The key is read while the file still has the name it would be renamed from; the
                // inode and time noted in the plan identify the file itself, whatever its name.
                const FileKey key = FileKeyOf(w.file(from));
                plan.push_back({key.inode, from, QStringLiteral("IMG_%1.jpg").arg(n), key.mtime});
            }
            // The journal object goes out of scope at the closing brace with no rename noted,
            // which leaves on disk what a killed undo would leave.
            RunJournal undo(journals, "undo", *IdentifyFolder(w.folder()), plan, {}, run->fileName);
        }
        // Queued before the window is shown, as the question comes from the event loop soon after.
        w.desktop.recoveryAnswers.push_back(RecoveryChoice::finish);
        MainWindow again(w.desktop, w.exeDir.path(), w.configDir.path());
        again.show();
        QTRY_COMPARE(w.desktop.recoveryQuestions.size(), 1);
        const RecoveryAnswers& said = w.desktop.recoveryButtons.front();
        QCOMPARE(said.finish, QStringLiteral("Завершить отмену (папка станет как до операции)"));
        QCOMPARE(said.undo, QStringLiteral("Вернуть отменённое (папка станет как после операции)"));
        // Finishing an undo means completing the way back, so the folder ends with the names from
        // before the run.
        QCOMPARE(Names(w.folder()), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));

        // The real box is built from the recorded answers. Two captions come from them, while the
        // one that leaves things alone reads the same as in the box without answers.
        const auto box = RecoveryBox("?", said, nullptr);
        QCOMPARE(box->findChild<QAbstractButton*>("finish")->text(), said.finish);
        QCOMPARE(box->findChild<QAbstractButton*>("undo")->text(), said.undo);
        QCOMPARE(box->findChild<QAbstractButton*>("leave")->text(),
                 QStringLiteral("Оставить как есть"));
    }

    // The cut leaves Trip_001.jpg and IMG_002.jpg. Finishing brings both to Trip_, undoing brings
    // both back to IMG_, and leaving keeps the mixed pair.
    void aRunCutShortIsAskedAboutOnceAtStartUp_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("finish") << int(RecoveryChoice::finish)
                                << QStringList{"Trip_001.jpg", "Trip_002.jpg"};
        QTest::newRow("undo") << int(RecoveryChoice::undo)
                              << QStringList{"IMG_001.jpg", "IMG_002.jpg"};
        QTest::newRow("leave") << int(RecoveryChoice::leave)
                               << QStringList{"IMG_002.jpg", "Trip_001.jpg"};
    }
    void aRunCutShortIsAskedAboutOnceAtStartUp() {
        QFETCH(int, choice);
        QFETCH(QStringList, after);
        Window w;
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) Touch(w.file(name));
        const QString journals = w.configDir.path() + "/journal/";
        {
            // A rename run killed after its first rename, before that rename's line.
            std::vector<JournalRename> plan;
            // Both keys are read before anything is renamed; the plan names the whole run,
            // including the part that will not be reached.
            for (const char* n : {"001", "002"}) {
                const QString from = QStringLiteral("IMG_%1.jpg").arg(n);
                const FileKey key = FileKeyOf(w.file(from));
                plan.push_back({key.inode, from, QStringLiteral("Trip_%1.jpg").arg(n), key.mtime});
            }
            RunJournal journal(journals, "rename", *IdentifyFolder(w.folder()), plan);
        }
        // Done after the journal is closed, so the journal has no word of it. The recovery has to
        // see from the folder that the first rename took place, or neither finishing nor undoing
        // could reach the expected names.
        QVERIFY(QFile::rename(w.file("IMG_001.jpg"), w.file("Trip_001.jpg")));

        // The choice travels through the data table as an int, a type Qt Test can already store,
        // and is turned back here.
        w.desktop.recoveryAnswers.push_back(RecoveryChoice(choice));
        w.create();
        // Asked once the window is in view.
        QTRY_COMPARE(w.desktop.recoveryQuestions.size(), 1);
        QVERIFY(w.desktop.recoveryQuestions[0].contains("«переименовать файлы»"));
        QVERIFY(w.desktop.recoveryQuestions[0].contains(w.folder()));
        QCOMPARE(Names(w.folder()), after);
        // Finishing and undoing act on files and report it; leaving changes nothing and stays
        // silent.
        QCOMPARE(w.desktop.reports.size(), choice == int(RecoveryChoice::leave) ? 0u : 1u);

        // Asked once: the next start finds nothing to ask about.
        MainWindow again(w.desktop, w.exeDir.path(), w.configDir.path());
        // Waiting for the window and then running the pending events gives the question a chance
        // to appear. Without that the count would still be 1 simply because it had not been asked
        // yet.
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCoreApplication::processEvents();  // the zero timer of the question
        QCOMPARE(w.desktop.recoveryQuestions.size(), 1);
    }

    // A picture that gets no thumbnail is named in the run's report, with the reason.
    void aPictureWithoutThumbnailIsReported() {
        Window w;
        MainWindow& form = w.create();
        Bitmap bitmap;
        // A real picture that can be scaled down; the other file has the right extension but its
        // content cannot be decoded.
        bitmap.setSize(300, 200);
        SaveJPEGPictureFile(bitmap, w.folder(), "P01.jpg", "75");
        Touch(w.file("P02.jpg"), "not a picture");
        form.operationBox->setCurrentIndex(opThumbs);
        w.choose("P01.jpg");
        QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
        Window::type(form.prefixEdit, "B_");
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        // Failing to make a thumbnail does not hold back the rename: the second file becomes
        // B_002.jpg and just lacks its _sm companion.
        QCOMPARE(Names(w.folder()), (QStringList{"B_001.jpg", "B_001_sm.jpg", "B_002.jpg"}));
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        const ReportText& report = w.desktop.reports.front();
        // Compared up to the opening bracket; what follows is the reason, whose wording this test
        // leaves free.
        QVERIFY2(report.summary.contains("Миниатюр создано: 1\nИзображений без миниатюры: 1 ("),
                 qPrintable(report.summary));
        QCOMPARE(report.lines.size(), 1);
        // The report uses the new name, the one under which the user will find the file.
        QVERIFY2(report.lines[0].startsWith("Без миниатюры \"B_002.jpg\": "),
                 qPrintable(report.lines[0]));
    }

    void theReportReadsAsOneText() {
        const ReportText report{"Отчёт о выполнении", "Переименовано: 1", {"строка 1", "строка 2"}};
        // Summary, an empty line, then the lines with a line break after each; the title is not
        // part of the copied text.
        QCOMPARE(ReportClipboardText(report),
                 QStringLiteral("Переименовано: 1\n\nстрока 1\nстрока 2\n"));
        PlanDialog plan(report);
        QVERIFY(plan.list->isReadOnly());
        QCOMPARE(plan.list->toPlainText(), QStringLiteral("строка 1\nстрока 2"));
        QCOMPARE(plan.summary->text(), report.summary);
        QCOMPARE(plan.runButton->text(), QStringLiteral("Выполнить"));
        QCOMPARE(plan.cancelButton->text(), QStringLiteral("Отмена"));
        // The click is queued before exec(), which blocks in its own event loop; the timer fires
        // once that loop runs. The same dialog is then run a second time for the other button.
        QTimer::singleShot(0, plan.runButton, [&plan] { plan.runButton->click(); });
        QCOMPARE(plan.exec(), int(QDialog::Accepted));
        QTimer::singleShot(0, plan.cancelButton, [&plan] { plan.cancelButton->click(); });
        QCOMPARE(plan.exec(), int(QDialog::Rejected));
    }

    // Without special answers the box has its plain captions, those for a run cut short.
    void theRecoveryBoxHasThreeAnswers() {
        const auto box = RecoveryBox("?", nullptr);
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        // Sorted so that the comparison does not depend on the order in which the box lists its
        // buttons.
        texts.sort();
        QCOMPARE(texts, (QStringList{"Завершить", "Оставить как есть", "Отменить сделанное"}));
        // A box that nobody has answered counts as leaving things alone, the one choice that
        // touches no file.
        QCOMPARE(RecoveryChoiceOf(*box), RecoveryChoice::leave);
        for (QAbstractButton* b : box->buttons()) {
            // A fresh box for each button, as a message box remembers which button was clicked.
            // The twin button is found by object name, which the two boxes share.
            const auto again = RecoveryBox("?", nullptr);
            QAbstractButton* same = again->findChild<QAbstractButton*>(b->objectName());
            QTimer::singleShot(0, same, [same] { same->click(); });
            again->exec();
            const RecoveryChoice expected = b->objectName() == "finish" ? RecoveryChoice::finish
                                            : b->objectName() == "undo" ? RecoveryChoice::undo
                                                                        : RecoveryChoice::leave;
            QCOMPARE(RecoveryChoiceOf(*again), expected);
        }
    }

    void skippedPicturesAreCountedByReason() {
        const std::vector<SkippedPicture> skipped{
            {"A_001.jpg", "CMYK"}, {"A_002.jpg", "12 бит"}, {"A_003.jpg", "CMYK"}};
        // The null first argument stands for a report without rename counts, so the summary holds
        // the pictures' part alone.
        const std::optional<ReportText> report = RunReport(nullptr, {}, skipped, {});
        QVERIFY(report);
        // Equal reasons are gathered: CMYK twice and 12 бит once make the 3 in front. The lines
        // below the summary still name single pictures.
        QCOMPARE(report->summary,
                 QStringLiteral("Изображений без миниатюры: 3 (CMYK: 2, 12 бит: 1)"));
        QCOMPARE(report->lines.front(), QStringLiteral("Без миниатюры \"A_001.jpg\": CMYK"));
        // A stop text by itself makes no report when there are neither counts nor skipped
        // pictures.
        QVERIFY(!RunReport(nullptr, {}, {}, "stopped"));
    }
};

// This variant creates a QApplication, which the widgets of these tests need.
QTEST_MAIN(SafetyNetTest)
#include "test_safety_net.moc"
