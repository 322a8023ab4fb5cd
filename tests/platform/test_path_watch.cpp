// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on a run's folder path hears of each change that could make the path lead
// elsewhere, and not of the run's own renames inside the folder nor of other files beside it.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "platform/fixture.h"
#include "platform/path_watch.h"

using namespace fixture;

class TestPathWatch : public QObject {
    Q_OBJECT

  private slots:
    void hearsWhatCouldMoveThePath_data();
    void hearsWhatCouldMoveThePath();
    void aPathThroughALinkIsNotWatched();
};

void TestPathWatch::hearsWhatCouldMoveThePath_data() {
    // The change, made under a temporary folder that holds a/photos/ (the folder watched)
    // and disk/.
    QTest::addColumn<std::function<bool(const QString&)>>("change");
    QTest::addColumn<bool>("heard");
    const auto renamed = [](const char* from, const char* to) {
        return [=](const QString& top) { return QDir().rename(top + from, top + to); };
    };
    const auto permitted = [](const char* path, mode_t mode) {
        return [=](const QString& top) {
            return ::chmod(QFile::encodeName(top + path).constData(), mode) == 0;
        };
    };
    QTest::newRow("a file made in the folder")
        << std::function<bool(const QString&)>([](const QString& top) {
               WriteFile(top + "/a/photos/IMG_002.jpg", "2");
               return true;
           })
        << false;
    QTest::newRow("a file of the folder renamed")
        << std::function<bool(const QString&)>(
               renamed("/a/photos/IMG_001.jpg", "/a/photos/A_001.jpg"))
        << false;
    QTest::newRow("the folder renamed")
        << std::function<bool(const QString&)>(renamed("/a/photos", "/a/moved")) << true;
    QTest::newRow("a folder above it renamed")
        << std::function<bool(const QString&)>(renamed("/a", "/b")) << true;
    QTest::newRow("the folder given other permissions")
        << std::function<bool(const QString&)>(permitted("/a/photos", 0711)) << true;
    QTest::newRow("a file of the folder given other permissions")
        << std::function<bool(const QString&)>(permitted("/a/photos/IMG_001.jpg", 0600)) << false;
    QTest::newRow("a folder above it given other permissions")
        << std::function<bool(const QString&)>(permitted("/a", 0711)) << true;
    QTest::newRow("a file made beside the folder")
        << std::function<bool(const QString&)>([](const QString& top) {
               WriteFile(top + "/a/photos.jpg", "x");
               return true;
           })
        << false;
    QTest::newRow("another folder renamed over it")
        << std::function<bool(const QString&)>([](const QString& top) {
               MakeFolder(top + "/a/decoy");
               return QFile::remove(top + "/a/photos/IMG_001.jpg") &&
                      ::rename(QFile::encodeName(top + "/a/decoy").constData(),
                               QFile::encodeName(top + "/a/photos").constData()) == 0;
           })
        << true;
    QTest::newRow("a disk mounted elsewhere")
        << std::function<bool(const QString&)>([](const QString& top) {
               if (::mount("tolvek-test", QFile::encodeName(top + "/disk").constData(), "tmpfs", 0,
                           "size=1m") != 0)
                   return false;
               ::umount2(QFile::encodeName(top + "/disk").constData(), MNT_DETACH);
               return true;
           })
        << true;
}

void TestPathWatch::hearsWhatCouldMoveThePath() {
    QFETCH(std::function<bool(const QString&)>, change);
    QFETCH(bool, heard);
    // The system's temporary folder is busy with other programs' files, which the watch
    // hears too: the folder is made where the test runs, and the change is tried a few times
    // and passes once it is heard as it must be.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTemporaryDir tmp(QDir::currentPath() + "/path-watch-XXXXXX");
        const QString top = QFileInfo(tmp.path()).canonicalFilePath();
        WriteFile(top + "/a/photos/IMG_001.jpg", "1");
        MakeFolder(top + "/disk");  // where a disk may be mounted
        PathWatch watch(QFile::encodeName(top + "/a/photos/"));
        if (!watch.watching()) QSKIP("this system watches no paths");
        watch.heard();  // what the making of the fixture left
        if (!change(top)) QSKIP("the change cannot be made here");
        if (watch.heard() == heard) return;
    }
    QFAIL(heard ? "the change went unheard" : "the change was heard every time");
}

void TestPathWatch::aPathThroughALinkIsNotWatched() {
    QTemporaryDir tmp;
    const QString top = QFileInfo(tmp.path()).canonicalFilePath();
    MakeFolder(top + "/real/photos");
    MakeLink(top + "/real", top + "/link");
    PathWatch watch(QFile::encodeName(top + "/link/photos/"));
    QVERIFY(!watch.watching());
    QVERIFY(watch.heard());  // every question goes to the path
}

QTEST_GUILESS_MAIN(TestPathWatch)
#include "test_path_watch.moc"
