// SPDX-License-Identifier: GPL-3.0-or-later
// The window's desktop habits: a file dropped on it, the dialog's last folder kept from one
// session to the next, the folder list following changes made from outside, the tab chain of
// the settings page, no hidden box named before a file is chosen, and a signal to end taken as
// a close.
#include <QCheckBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>
#include <csignal>

#include "window/closing_signals.h"
#include "window/window_fixture.h"

using window_fixture::Touch;
using window_fixture::Window;

namespace {

// Drags `urls` over the window and drops them; whether the window took the drag.
bool drop(MainWindow& form, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &dropped);
    return dropped.isAccepted();
}

QStringList listed(const MainWindow& form) {
    QStringList names;
    for (int i = 0; i < form.fileListBox->count(); ++i) names << form.fileListBox->item(i)->text();
    return names;
}

const QString ChooseFileFirst =
    QStringLiteral("Сначала выберите файл серии: кнопка «...» на странице «Режимы».");

}  // namespace

class DesktopHabitsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    // With the thumbnail operation the dialog would open on "jpg"; a drop is the type "All".
    void aDroppedFileIsTakenAsIfChosenWithAll() {
        Window w;
        MainWindow& form = w.create();
        Touch(w.file("IMG_001.jpg"));
        Touch(w.file("IMG_001_sm.jpg"));
        Touch(w.file("notes.txt"));
        form.operationBox->setCurrentIndex(4);
        QVERIFY(drop(form, {QUrl::fromLocalFile(w.file("IMG_001_sm.jpg"))}));
        QCOMPARE(form.folderEdit->text(), w.folder());
        QCOMPARE(form.referenceNameEdit->text(), QString("IMG_001_sm.jpg"));
        QCOMPARE(form.prefixEdit->text(), QString("IMG_001_sm.jpg"));
        QCOMPARE(form.state().dialogFilter, QString("*.*"));
        QCOMPARE(form.listFilterLabel->text(), QString("*.*"));
        QCOMPARE(form.fileList().folder(), w.folder());
        QCOMPARE(listed(form), (QStringList{"IMG_001.jpg", "IMG_001_sm.jpg", "notes.txt"}));
        QVERIFY(w.desktop.openRequests.empty());
        // The next dialog starts where the drop came from.
        w.desktop.openAnswers.push_back(std::nullopt);
        QTest::mouseClick(form.chooseFileButton, Qt::LeftButton);
        QCOMPARE(w.desktop.openRequests.back().initialFolder, w.folder());
    }

    void dropsThatAreNoOneFileAreRefused_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("remote");
        QTest::newRow("a folder") << QStringList{"Отпуск"} << false;
        QTest::newRow("two files") << QStringList{"A_001.jpg", "A_002.jpg"} << false;
        QTest::newRow("a missing file") << QStringList{"gone.jpg"} << false;
        QTest::newRow("a web address") << QStringList{"A_001.jpg"} << true;
        QTest::newRow("no address") << QStringList{} << false;
    }
    void dropsThatAreNoOneFileAreRefused() {
        QFETCH(QStringList, names);
        QFETCH(bool, remote);
        Window w;
        MainWindow& form = w.create();
        QVERIFY(QDir(w.work.path()).mkdir("Отпуск"));
        Touch(w.file("A_001.jpg"));
        Touch(w.file("A_002.jpg"));
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << (remote ? QUrl("https://example.org/" + name)
                            : QUrl::fromLocalFile(w.file(name)));
        const QString listFolder = form.fileList().folder();
        QVERIFY(!drop(form, urls));
        QCOMPARE(form.folderEdit->text(), QString("Ed_putch"));
        QCOMPARE(form.referenceNameEdit->text(), QString("Ed_name"));
        QCOMPARE(form.fileList().folder(), listFolder);
    }

    // The folder of the last choice is kept under its own key after the others, and the
    // dialog of the next session opens there.
    void theLastFolderOutlivesTheSession() {
        Window w;
        Touch(w.file("IMG_001.jpg"));
        MainWindow& form = w.create();
        w.choose("IMG_001.jpg");
        QVERIFY(form.close());
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(ini.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.last(), "LastFolder=" + w.folder());
        QCOMPARE(lines.at(lines.size() - 2), QString("ShowPlan=0"));

        w.form.reset();
        MainWindow& again = w.create();
        QCOMPARE(again.lastFolder(), w.folder());
        // Nothing is chosen yet in this session: the folder box still says so.
        QCOMPARE(again.folderEdit->text(), QString("Ed_putch"));
        w.desktop.openAnswers.push_back(std::nullopt);
        QTest::mouseClick(again.chooseFileButton, Qt::LeftButton);
        QCOMPARE(w.desktop.openRequests.back().initialFolder, w.folder());
    }

    // A logout or `kill` ends the program as its close button does: the settings are kept.
    void aSignalToEndClosesTheWindowAndKeepsTheSettings_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aSignalToEndClosesTheWindowAndKeepsTheSettings() {
        QFETCH(int, signal);
        Window w;
        Touch(w.file("IMG_001.jpg"));
        MainWindow& form = w.create();
        w.choose("IMG_001.jpg");
        {
            const ClosingSignals closing(form);
            QVERIFY(::raise(signal) == 0);
            QTRY_VERIFY(!form.isVisible());
        }
        QFile ini(w.exeDir.filePath("tolvek_jpg.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains(("LastFolder=" + w.folder()).toUtf8()));
    }

    // A file made and one removed by another program appear in and leave the list.
    void theListFollowsChangesFromOutside() {
        Window w;
        Touch(w.file("IMG_001.jpg"));
        Touch(w.file("IMG_002.jpg"));
        MainWindow& form = w.create();
        w.choose("IMG_001.jpg");
        QCOMPARE(listed(form), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));
        Touch(w.file("IMG_003.jpg"));
        QTRY_COMPARE(listed(form), (QStringList{"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"}));
        QVERIFY(QFile::remove(w.file("IMG_001.jpg")));
        QTRY_COMPARE(listed(form), (QStringList{"IMG_002.jpg", "IMG_003.jpg"}));
        QCOMPARE(form.fileList().entries(), (QStringList{"IMG_002.jpg", "IMG_003.jpg"}));
    }

    // The two newer boxes come after the designed order of the page, not among the controls
    // of another part of the window.
    void tabOnTheSettingsPageEndsWithTheNewerBoxes() {
        Window w;
        MainWindow& form = w.create();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.pages->setCurrentIndex(1);
        form.warningText->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.deleteToTrashBox);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.showPlanBox);
    }

    // Before a file is chosen, undo, redo and the audit ask for one and name no hidden box.
    void beforeAnyChoiceUndoAndRedoAskForAFile() {
        Window w;
        MainWindow& form = w.create();
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.desktop.shellMessages, (QStringList{ChooseFileFirst, ChooseFileFirst}));
        QVERIFY(w.desktop.errors.isEmpty());
    }
};

QTEST_MAIN(DesktopHabitsTest)
#include "test_desktop_habits.moc"
