// SPDX-License-Identifier: GPL-3.0-or-later
// Each operation run from the window as a user runs it: choose the reference file, edit the
// name part, press "Выполнить", and find the folder changed; plus the error-box guard.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "platform/desktop.h"
#include "platform/folder_calls.h"
#include "window/window_fixture.h"

using window_fixture::Names;
using window_fixture::Touch;
using window_fixture::Window;

namespace {

// Fills the rows with a varying pattern and saves it as a real JPEG, because the thumbnail tests
// decode what they wrote and compare its size. The caller picks the size to decide whether a
// thumbnail is due: 400 by 300 gets one, 120 by 90 does not.
void writePicture(const QString& folder, const QString& name, int width, int height) {
    Bitmap bitmap;
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        // A row holds three bytes per pixel, hence 3 * width. The mask wraps the sum to one byte:
        // x = 255, y = 1 gives 256, stored as 0.
        for (int x = 0; x < 3 * width; ++x) row[x] = static_cast<std::uint8_t>((x + y) & 0xFF);
    }
    SaveJPEGPictureFile(bitmap, folder, name, "90");
}

// A file that is missing or cannot be decoded gives a default QSize, which is -1 by -1, so a
// comparison with the expected size fails and shows it.
QSize pictureSize(const QString& folder, const QString& name) {
    Bitmap bitmap;
    if (!LoadJPEGPictureFile(bitmap, folder, name)) return {};
    return {bitmap.width(), bitmap.height()};
}

// Keeps the row order, so comparing the result with a QStringList checks the order of the list as
// well as its contents.
QStringList listed(const MainWindow& form) {
    QStringList shown;
    for (int i = 0; i < form.fileListBox->count(); ++i) shown << form.fileListBox->item(i)->text();
    return shown;
}

// Chooses the operation, the reference file and the name part, and presses "Выполнить".
void run(Window& w, int operation, const QString& reference, const QString& namePart) {
    MainWindow& form = *w.form;
    form.operationBox->setCurrentIndex(operation);
    w.choose(reference);
    QTest::mouseClick(form.prefixEdit, Qt::LeftButton);
    Window::type(form.prefixEdit, namePart);
    // QVERIFY in a helper returns from the helper only. If the button is still disabled, the test
    // is marked as failed and the click is skipped, but the calling test goes on with its next
    // line.
    QVERIFY(form.runButton->isEnabled());
    QTest::mouseClick(form.runButton, Qt::LeftButton);
}

}  // namespace

// Qt Test calls the private slots one after another; a slot whose name ends in _data supplies the
// rows for the test of the same name. The tests share no fields: each builds its own Window and
// fills that window's folder, so they do not depend on their order.
class OperationRunsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCoreApplication::setApplicationName("tolvek_jpg"); }

    // The numbers taken are 5, 6, 7, 8 and 10, so the answer is 9. Number 7 is held by a .txt file
    // alone and still counts as taken. Numbers 1 to 4 are free too, but they lie below the
    // reference file's 5 and are not reported.
    void checkFindsTheFirstMissingNumber() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_005.jpg", "IMG_006.jpg", "IMG_006_sm.jpg", "IMG_007.txt",
                                 "IMG_008.jpg", "IMG_010.jpg"})
            Touch(w.file(name));
        run(w, 0, "IMG_005.jpg", "IMG_");
        QCOMPARE(form.newPrefixEdit->text(), QString("IMG_009"));
        QVERIFY(!form.newPrefixEdit->isHidden());
        QVERIFY(!form.step3Label->isHidden());
        QVERIFY(w.desktop.errors.isEmpty());
        // The result does not arm the button and the next layout hides it again.
        form.listTypeBox->setCurrentIndex(1);
        QVERIFY(form.newPrefixEdit->isHidden());
        QVERIFY(form.step3Label->isHidden());
    }

    void renameReplacesThePrefix() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_005.jpg", "IMG_005_sm.jpg", "IMG_006.txt", "other.jpg"})
            Touch(w.file(name));
        // run() does not fit here: it fills only prefixEdit and presses the button at once, while
        // this operation also needs newPrefixEdit filled before the press.
        form.operationBox->setCurrentIndex(1);
        w.choose("IMG_005.jpg");
        Window::type(form.prefixEdit, "IMG_");
        Window::type(form.newPrefixEdit, "Trip_");
        QVERIFY(form.runButton->isEnabled());
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        // Only the name part changes; the number, the _sm suffix and the extension stay. The .txt
        // file is renamed as well, and other.jpg, which lacks the prefix, is left alone.
        QCOMPARE(Names(w.folder()),
                 QStringList({"other.jpg", "Trip_005.jpg", "Trip_005_sm.jpg", "Trip_006.txt"}));
        QVERIFY(w.desktop.errors.isEmpty());
    }

    // Choosing the reference file reads its folder once and a renaming run once more: the list
    // shows the run's own reading afterwards, which its renames kept true.
    void choosingAndOneRunReadTheFolderTwice() {
        struct CountedReadings : FolderCalls {
            QString folder;
            int readings = 0;
            // Counts the openings of the one watched folder and passes the call on, so the run
            // still works on the real disk.
            int openListing(const char* path, int& fd) override {
                // Trailing slashes are cut before the comparison, so "dir/" and "dir" count as the
                // same folder.
                QString read = QFile::decodeName(path);
                while (read.endsWith(u'/')) read.chop(1);
                readings += read == folder;
                return FolderCalls::openListing(path, fd);
            }
        } disk;
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_003.jpg", "IMG_007.jpg", "IMG_007.txt", "other.jpg"})
            Touch(w.file(name));
        disk.folder = w.work.path();
        // Installed after the window and the files are made, so only the readings of the choice
        // and the run are counted. It is declared after disk and so is destroyed before it.
        const ScopedFolderCalls calls(disk);
        run(w, 3, "IMG_003.jpg", "IMG_");
        QCOMPARE(disk.readings, 2);
        // Numbers 3 and 7 become 1 and 2, and the .txt file moves along with the picture that
        // shares its number.
        QCOMPARE(listed(form), QStringList({"IMG_001.jpg", "IMG_002.jpg", "IMG_002.txt"}));
    }

    // Both rows reserve two numbers at reference file 005. With "before", 005 and 006 move up to
    // 007 and 008, which frees 005 and 006. With "after", 005 stays and only 006 moves to 008,
    // which frees 006 and 007. The _sm file follows its number in both.
    void reserveFreesNumbers_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("before") << true
                                << QStringList{"IMG_004.jpg", "IMG_007.jpg", "IMG_007_sm.jpg",
                                               "IMG_008.jpg"};
        QTest::newRow("after") << false
                               << QStringList{"IMG_004.jpg", "IMG_005.jpg", "IMG_005_sm.jpg",
                                              "IMG_008.jpg"};
    }
    void reserveFreesNumbers() {
        QFETCH(bool, before);
        QFETCH(QStringList, after);
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_004.jpg", "IMG_005.jpg", "IMG_005_sm.jpg", "IMG_006.jpg"})
            Touch(w.file(name));
        // The operation is chosen before its own fields are filled. run() sets the same index
        // again, and a QComboBox sends no change signal for an unchanged index.
        form.operationBox->setCurrentIndex(2);
        // An untouched box means "before", so only the other row needs the click.
        if (!before) QTest::mouseClick(form.reserveAfterBox, Qt::LeftButton);
        Window::type(form.reserveCountEdit, "2");
        run(w, 2, "IMG_005.jpg", "IMG_");
        QCOMPARE(Names(w.folder()), after);
        // The list shows the folder after the run.
        QCOMPARE(listed(form), after);
    }

    // Numbers 2, 3 and 7 become 1, 2 and 3. The order of the renames matters: 003 can take the
    // name IMG_002.jpg only once the old 002 has moved to 001.
    void orderClosesGaps() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_002.jpg", "IMG_002_sm.jpg", "IMG_003.jpg", "IMG_007.jpg"})
            Touch(w.file(name));
        run(w, 3, "IMG_002.jpg", "IMG_");
        QCOMPARE(Names(w.folder()),
                 QStringList({"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_002.jpg", "IMG_003.jpg"}));
        QCOMPARE(form.listFilterLabel->text(), QString("*.*"));
    }

    void thumbnailsRenumberAndShrink() {
        Window w;
        MainWindow& form = w.create();
        writePicture(w.folder(), "DSC_0412.jpg", 400, 300);
        Touch(w.file("DSC_0412.xmp"));
        writePicture(w.folder(), "DSC_0415.jpg", 120, 90);
        run(w, 4, "DSC_0412.jpg", "A_");
        QCOMPARE(Names(w.folder()),
                 QStringList({"A_001.jpg", "A_001.xmp", "A_001_sm.jpg", "A_002.jpg"}));
        // 400 by 300 is scaled by 0.48 to 192 by 144, keeping its proportions. The 120 by 90
        // picture is already smaller than that, so it is renumbered but gets no _sm file, and its
        // own size stays as it was.
        QCOMPARE(pictureSize(w.folder(), "A_001_sm.jpg"), QSize(192, 144));
        QCOMPARE(pictureSize(w.folder(), "A_002.jpg"), QSize(120, 90));
        QCOMPARE(form.outerWidth(), 570);
        QCOMPARE(listed(form), QStringList({"A_001.jpg", "A_001_sm.jpg", "A_002.jpg"}));
        QVERIFY(w.desktop.errors.isEmpty());
        QVERIFY(!form.runProgress().dialogShown());

        // The service page's command makes the reference file's thumbnail with that run's
        // limits, named after its last number.
        form.pages->setCurrentIndex(2);
        w.choose("A_001.jpg");
        QTest::mouseClick(form.resizeButton, Qt::LeftButton);
        // The size tells which picture was used: A_002.jpg is only 120 by 90, so a 192 by 144
        // thumbnail under the name A_002_sm.jpg was made from the chosen A_001.jpg.
        QCOMPARE(pictureSize(w.folder(), "A_002_sm.jpg"), QSize(192, 144));
        // "load" decodes a good picture without a word; a text file gives the codec's error.
        QTest::mouseClick(form.loadButton, Qt::LeftButton);
        QVERIFY(w.desktop.errors.isEmpty());
        w.choose("A_001.xmp");
        QTest::mouseClick(form.loadButton, Qt::LeftButton);
        QCOMPARE(w.desktop.errors.size(), 1);
        QVERIFY(w.desktop.errors.front().startsWith("JPEG error #"));
    }

    void aLongRunShowsItsProgressAndEndsTheSame() {
        Window w;
        MainWindow& form = w.create();
        // Tied to the constant so that the run stays above the dialog's threshold if that value
        // changes.
        const int pictures = RunProgress::StepsShownAtOnce + 3;
        QStringList expected;
        for (int i = 1; i <= pictures; ++i) {
            // At 16 by 12 the pictures are too small to get thumbnails, so the expected folder
            // holds one file per picture. The zero padding differs: source 1 is P01.jpg and its
            // result is B_001.jpg.
            writePicture(w.folder(), QString("P%1.jpg").arg(i, 2, 10, QChar('0')), 16, 12);
            expected << QString("B_%1.jpg").arg(i, 3, 10, QChar('0'));
        }
        int largestTotal = 0;
        bool modal = false;
        QObject probe;
        // Watches the dialog while the run goes on.
        QTimer watch;
        // The click in run() returns only when the operation is over, so these ticks arrive from
        // events handled during the run. Without them the dialog could not be observed, as it is
        // gone again by the time run() returns.
        connect(&watch, &QTimer::timeout, &probe, [&] {
            if (form.runProgress().dialogShown()) {
                // Each tick with the dialog shown overwrites both values, so after the run they
                // hold what was seen last.
                largestTotal = form.runProgress().shownTotal();
                modal = QApplication::activeModalWidget() != nullptr;
            }
        });
        watch.start(0);
        run(w, 4, "P01.jpg", "B_");
        watch.stop();
        QCOMPARE(Names(w.folder()), expected);
        QCOMPARE(largestTotal, pictures);
        QVERIFY(modal);
        QVERIFY(!form.runProgress().dialogShown());
        QVERIFY(w.desktop.errors.isEmpty());
    }

    // The thumbnail phase shows the count and the picture, and its «Отмена» button stops it
    // after the pictures in flight; the renumbering before it has no such button.
    void thumbnailPhaseCanBeCancelled() {
        Window w;
        MainWindow& form = w.create();
        // At 200 by 150 the pictures are just above 192 by 144, so all 30 are due a thumbnail and
        // the phase lasts long enough to be stopped midway.
        const int pictures = 30;
        for (int i = 1; i <= pictures; ++i)
            writePicture(w.folder(), QString("P%1.jpg").arg(i, 2, 10, QChar('0')), 200, 150);
        QStringList renumberLabels;
        QString thumbnailLabel;
        bool cancelShownWhileRenumbering = false;
        QObject probe;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &probe, [&] {
            // The dialog pointer can be null while the timer already ticks, so it is tested before
            // use.
            QProgressDialog* dialog = form.runProgress().dialog();
            if (!dialog) return;
            QPushButton* cancel = nullptr;
            // Only a visible button counts, so a hidden cancel button is treated as absent.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == QStringLiteral("Отмена")) cancel = b;
            const QString label = dialog->labelText();
            if (label.startsWith(QStringLiteral("Перенумерация"))) {
                renumberLabels << label;
                // Accumulated with |= so that a single sighting on one tick is kept to the end of
                // the run.
                cancelShownWhileRenumbering |= cancel != nullptr;
            } else if (label.startsWith(QStringLiteral("Создание миниатюр")) && cancel &&
                       thumbnailLabel.isEmpty()) {
                // A non-empty label closes this branch. Storing it before the click keeps a tick
                // that arrives during the click from pressing the button again.
                thumbnailLabel = label;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        watch.start(0);
        // Set for this run alone. A failed check inside run() returns only from run(), so the
        // variable is removed again in that case too.
        qputenv("TOLVEK_JPG_THREADS", "2");
        run(w, 4, "P01.jpg", "B_");
        qunsetenv("TOLVEK_JPG_THREADS");
        watch.stop();

        QVERIFY(!renumberLabels.isEmpty());
        QVERIFY(!cancelShownWhileRenumbering);
        const QRegularExpression shown(
            QStringLiteral("^Создание миниатюр: (\\d+) из 30\\nB_(\\d{3})\\.jpg$"));
        QVERIFY2(shown.match(thumbnailLabel).hasMatch(), qPrintable(thumbnailLabel));
        const int made = Names(w.folder()).filter("_sm").size();
        // How many pictures finish before the stop depends on timing, so only the bounds are
        // checked: at least one was made, and fewer than all 30.
        QVERIFY2(made >= 1 && made < pictures, qPrintable(QString::number(made)));
        // The thumbnails made must be the first ones without a gap. With made = 5, B_001_sm.jpg to
        // B_005_sm.jpg must all exist; a missing one gives an invalid size and fails here.
        for (int k = 1; k <= made; ++k)
            QCOMPARE(pictureSize(w.folder(), QString("B_%1_sm.jpg").arg(k, 3, 10, QChar('0'))),
                     QSize(192, 144));
        // The run's messages come in its one report at the end.
        QVERIFY(w.desktop.shellMessages.isEmpty());
        QCOMPARE(w.desktop.reports.size(), std::size_t(1));
        QCOMPARE(w.desktop.reports.front().lines.size(), 1);
        QVERIFY(w.desktop.reports.front().lines.front().contains(QString("%1 из 30").arg(made)));
        QVERIFY(w.desktop.errors.isEmpty());
        QVERIFY(!form.runProgress().dialogShown());
    }

    void deleteThumbnailsListsThenDeletes() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name :
             {"IMG_001.jpg", "IMG_001_sm.jpg", "IMG_002_sm.jpg", "IMG_001_sm.png", "IMG_002.txt"})
            Touch(w.file(name));
        run(w, 5, "IMG_001.jpg", "IMG_");
        QCOMPARE(form.outerWidth(), 570);
        QCOMPARE(listed(form), QStringList({"IMG_001_sm.jpg", "IMG_002_sm.jpg"}));
        // The run only lists what is to go; all five files are still there until the delete button
        // is pressed.
        QCOMPARE(Names(w.folder()).size(), 5);

        // The answer is queued before the click, because the question is asked while the click is
        // being handled.
        w.desktop.confirmAnswers.push_back(true);
        QTest::mouseClick(form.deleteButton, Qt::LeftButton);
        QCOMPARE(w.desktop.confirmations.size(), std::size_t(1));
        QCOMPARE(w.desktop.confirmations.front().pattern, w.folder() + "IMG_*_sm*");
        // The deletion goes by the confirmed pattern and not by the rows shown: IMG_001_sm.png was
        // not in the list, yet it matches IMG_*_sm* and is gone.
        QCOMPARE(Names(w.folder()), QStringList({"IMG_001.jpg", "IMG_002.txt"}));
        QVERIFY(widthFixedAtNarrow(form));
        QCOMPARE(form.fileListBox->count(), 0);
    }

    void declinedGroupDeletionKeepsEverything() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "keep.jpg"}) Touch(w.file(name));
        run(w, 6, "IMG_001.jpg", "IMG_");
        QCOMPARE(listed(form), QStringList({"IMG_001.jpg", "IMG_002.jpg"}));
        w.desktop.confirmAnswers.push_back(false);
        QTest::mouseClick(form.deleteButton, Qt::LeftButton);
        QCOMPARE(w.desktop.confirmations.size(), std::size_t(1));
        QCOMPARE(Names(w.folder()).size(), 3);
        // A refusal deletes nothing but still ends the listing: the list is emptied and the window
        // goes back to its narrow width, as after a deletion.
        QCOMPARE(form.fileListBox->count(), 0);
        QVERIFY(widthFixedAtNarrow(form));
    }

    // A reference file chosen between the listing and the click: the deletion works in the
    // chosen folder, never in the process's current folder.
    void deletionAfterANewChoiceStaysInTheChosenFolder() {
        Window w;
        MainWindow& form = w.create();
        QTemporaryDir current;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(current.path());
        Touch(current.filePath("B_1.txt"));
        // Decoys for a deletion in the wrong place: one has the new file's name, the other has the
        // old reference name run together with it. Both must survive.
        Touch(current.filePath("IMG_001.jpgB_1.txt"));

        QTemporaryDir other;
        Touch(other.filePath("B_1.txt"));
        Touch(w.file("IMG_001.jpg"));
        run(w, 6, "IMG_001.jpg", "IMG_");
        w.desktop.openAnswers.push_back(OpenFileResult{other.filePath("B_1.txt"), 1});
        QTest::mouseClick(form.chooseFileButton, Qt::LeftButton);
        Window::type(form.prefixEdit, "B_");
        w.desktop.confirmAnswers.push_back(true);
        QTest::mouseClick(form.deleteButton, Qt::LeftButton);
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the later tests in a temporary folder that is being removed.
        QDir::setCurrent(previous);

        QCOMPARE(w.desktop.confirmations.size(), std::size_t(1));
        QCOMPARE(w.desktop.confirmations.front().pattern, other.path() + "/B_*.*");
        QVERIFY(Names(other.path()).isEmpty());
        QCOMPARE(Names(current.path()), QStringList({"B_1.txt", "IMG_001.jpgB_1.txt"}));
        // The file listed by the earlier run survives, since the deletion follows the folder and
        // name part in force at the click.
        QCOMPARE(Names(w.folder()), QStringList({"IMG_001.jpg"}));
    }

    void errorsGoToTheBoxAndTheWindowGoesOn() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_005.jpg", "IMG_006.jpg"}) Touch(w.file(name));
        form.operationBox->setCurrentIndex(2);
        Window::type(form.reserveCountEdit, "abc");
        run(w, 2, "IMG_005.jpg", "IMG_");
        QCOMPARE(w.desktop.errors, QStringList({"''abc'' is not a valid integer value"}));
        QCOMPARE(ErrorBoxText(w.desktop.errors.front()),
                 QString("''abc'' is not a valid integer value."));
        // The bad count is reported before anything is renamed, so the folder is unchanged.
        QCOMPARE(Names(w.folder()), QStringList({"IMG_005.jpg", "IMG_006.jpg"}));

        // The window answers the next click as before.
        Window::type(form.reserveCountEdit, "1");
        // The operation, the reference file and the name part still stand from run(), so
        // correcting the count is enough. Reserving one number before 005 moves 005 to 006 and 006
        // to 007.
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        QCOMPARE(w.desktop.errors.size(), 1);
        QCOMPARE(Names(w.folder()), QStringList({"IMG_006.jpg", "IMG_007.jpg"}));

        // "load" before any choice reports the file it cannot open.
        QTest::mouseClick(form.loadButton, Qt::LeftButton);
        QCOMPARE(w.desktop.errors.size(), 2);
        QVERIFY(w.desktop.errors.back().startsWith("Cannot open file \""));
    }

    void serviceFilterShowsThumbnails() {
        Window w;
        MainWindow& form = w.create();
        for (const char* name : {"IMG_012.jpg", "IMG_012_sm.jpg", "IMG_013_sm.png"})
            Touch(w.file(name));
        w.choose("IMG_012.jpg");
        QTest::mouseClick(form.thumbnailMaskButton, Qt::LeftButton);
        QCOMPARE(form.fileList().mask(), QString("*_sm.*"));
        QCOMPARE(listed(form), QStringList({"IMG_012_sm.jpg", "IMG_013_sm.png"}));
        // Taken after the filter is set, to show that the next two buttons add, remove and rename
        // nothing. Only names are compared, not contents.
        const QStringList before = Names(w.folder());
        QTest::mouseClick(form.convertButton, Qt::LeftButton);
        QTest::mouseClick(form.saveButton, Qt::LeftButton);
        QCOMPARE(Names(w.folder()), before);
        QVERIFY(w.desktop.errors.isEmpty());
    }

  private:
    // Equal minimum and maximum widths mean the user cannot resize the window sideways. This is a
    // plain private function and not a slot, so Qt Test does not run it as a test.
    static bool widthFixedAtNarrow(const MainWindow& form) {
        return form.outerWidth() == 292 && form.maximumWidth() == form.minimumWidth();
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(OperationRunsTest)
#include "test_operation_runs.moc"
