// SPDX-License-Identifier: GPL-3.0-or-later
// The places a deletion into the trash may use, on a disk of its own (a small tmpfs mounted
// for the test, where the machine lets it): every layout either takes the file into the
// right place or is refused with its true reason, and a refused file stays where it was.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "platform/desktop.h"
#include "platform/fixture.h"
#include "platform/folder_changes.h"
#include "scripted_desktop.h"

using namespace fixture;

namespace {

// A tmpfs mounted in a temporary folder for the life of the object, with its own device.
struct SecondDisk {
    QTemporaryDir tmp;
    QString top;
    bool mounted = false;
    SecondDisk() {
        top = tmp.path() + "/disk";
        QDir().mkpath(top);
        mounted = ::mount("tolvek-test", QFile::encodeName(top).constData(), "tmpfs", 0,
                          "size=4m,mode=0755") == 0;
    }
    ~SecondDisk() {
        if (mounted) ::umount2(QFile::encodeName(top).constData(), MNT_DETACH);
    }
};

}  // namespace

class TestTrash : public QObject {
    Q_OBJECT

  private slots:
    void layouts_data();
    void layouts();
    void homeTrashThatIsALinkOnTheSameDisk();
    void theIntentNamesTheFreePlaceBeforeTheRecord();
    void broughtBackOnlyFromItsTrashIntoItsFolder_data();
    void broughtBackOnlyFromItsTrashIntoItsFolder();
};

void TestTrash::layouts_data() {
    // How the disk's top folder is laid out before the deletion ("@" is the top folder).
    QTest::addColumn<std::function<void(const QString&)>>("layout");
    QTest::addColumn<QString>("trash");   // where the file must go, empty when refused
    QTest::addColumn<QString>("reason");  // what the refusal must say
    const QString uid = QString::number(getuid());
    const auto sticky = [](const QString& top) {
        MakeFolder(top + "/.Trash");
        ::chmod(QFile::encodeName(top + "/.Trash").constData(), 01777);
    };
    QTest::newRow("nothing yet: .Trash-$uid is made")
        << std::function<void(const QString&)>([](const QString&) {}) << ".Trash-" + uid << "";
    QTest::newRow("an administrator's .Trash with the sticky bit")
        << std::function<void(const QString&)>(sticky) << ".Trash/" + uid << "";
    QTest::newRow(".Trash without the sticky bit")
        << std::function<void(const QString&)>(
               [](const QString& top) { MakeFolder(top + "/.Trash"); })
        << ".Trash-" + uid << "";
    QTest::newRow(".Trash a link to a sticky folder")
        << std::function<void(const QString&)>([](const QString& top) {
               MakeFolder(top + "/shared");
               ::chmod(QFile::encodeName(top + "/shared").constData(), 01777);
               MakeLink(top + "/shared", top + "/.Trash");
           })
        << ".Trash-" + uid << "";
    QTest::newRow(".Trash/$uid cannot be made: the next place")
        << std::function<void(const QString&)>([=](const QString& top) {
               sticky(top);
               WriteFile(top + "/.Trash/" + uid, "a file in the way");
           })
        << ".Trash-" + uid << "";
    QTest::newRow(".Trash-$uid a link")
        << std::function<void(const QString&)>([=](const QString& top) {
               MakeFolder(top + "/elsewhere");
               MakeLink(top + "/elsewhere", top + "/.Trash-" + uid);
           })
        << ""
        << "\"@/.Trash-" + uid + "\" — символическая ссылка, а не папка";
    QTest::newRow(".Trash-$uid of another owner")
        << std::function<void(const QString&)>([=](const QString& top) {
               MakeFolder(top + "/.Trash-" + uid);
               QVERIFY(::chown(QFile::encodeName(top + "/.Trash-" + uid).constData(),
                               getuid() + 4321, getgid()) == 0);
           })
        << ""
        << "папка \"@/.Trash-" + uid + "\" принадлежит другому пользователю";
    QTest::newRow("its files/ a link out of the trash")
        << std::function<void(const QString&)>([=](const QString& top) {
               MakeFolder(top + "/.Trash-" + uid);
               MakeFolder(top + "/elsewhere");
               MakeLink(top + "/elsewhere", top + "/.Trash-" + uid + "/files");
           })
        << ""
        << "\"@/.Trash-" + uid + "/files\" — символическая ссылка, а не папка";
}

void TestTrash::layouts() {
    QFETCH(std::function<void(const QString&)>, layout);
    QFETCH(QString, trash);
    QFETCH(QString, reason);
    SecondDisk disk;
    if (!disk.mounted) QSKIP("this machine does not let the test mount a tmpfs");
    // The home trash lives on another disk.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString folder = disk.top + "/photos/";
    WriteFile(folder + "IMG_001.jpg", "picture");
    layout(disk.top);

    FolderChanges changes(folder);
    ScriptedDesktop desktop;
    desktop.confirmAnswers = {true};
    const bool done = DeleteMatching(changes, folder + "IMG_*", desktop, DeletionMode::toTrash);
    if (!trash.isEmpty()) {
        QVERIFY2(done, qPrintable(desktop.shellMessages.join('\n')));
        QCOMPARE(ReadFile(disk.top + "/" + trash + "/files/IMG_001.jpg"), QByteArray("picture"));
        QVERIFY(ReadFile(disk.top + "/" + trash + "/info/IMG_001.jpg.trashinfo")
                    .contains("\nPath=photos/IMG_001.jpg\n"));
        QVERIFY(!Exists(folder + "IMG_001.jpg"));
        QVERIFY(desktop.withoutTrashQuestions.isEmpty());
    } else {
        // Told why, asked, and by default the file stays.
        QVERIFY(!done);
        QCOMPARE(desktop.withoutTrashQuestions.size(), 1);
        const QString expected = QString(reason).replace(u'@', disk.top);
        QVERIFY2(desktop.withoutTrashQuestions.front().contains(expected),
                 qPrintable(desktop.withoutTrashQuestions.front()));
        QVERIFY(!desktop.withoutTrashQuestions.front().contains("уже существует"));
        QVERIFY(desktop.confirmations.empty());
        QCOMPARE(ReadFile(folder + "IMG_001.jpg"), QByteArray("picture"));
    }
    QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// A home trash that is a link to a folder of the same disk is the home trash.
void TestTrash::homeTrashThatIsALinkOnTheSameDisk() {
    SecondDisk disk;
    if (!disk.mounted) QSKIP("this machine does not let the test mount a tmpfs");
    MakeFolder(disk.top + "/data");
    MakeFolder(disk.top + "/kept");
    MakeLink(disk.top + "/kept", disk.top + "/data/Trash");
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.top + "/data"));
    const QString folder = disk.top + "/photos/";
    WriteFile(folder + "IMG_001.jpg", "picture");
    FolderChanges changes(folder);
    ScriptedDesktop desktop;
    desktop.confirmAnswers = {true};
    QVERIFY2(DeleteMatching(changes, folder + "IMG_*", desktop, DeletionMode::toTrash),
             qPrintable(desktop.shellMessages.join('\n')));
    QCOMPARE(ReadFile(disk.top + "/kept/files/IMG_001.jpg"), QByteArray("picture"));
    QVERIFY(ReadFile(disk.top + "/kept/info/IMG_001.jpg.trashinfo")
                .contains("\nPath=" + QFile::encodeName(folder) + "IMG_001.jpg\n"));
    QVERIFY(!Exists(disk.top + "/.Trash-" + QString::number(getuid())));
}

// Where an entry will lie is told before its record is made, and is where it lies after: the
// seam's answer, with no second look at the trash. A place whose record or entry is there
// already is passed over, unasked.
void TestTrash::theIntentNamesTheFreePlaceBeforeTheRecord() {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    const QString folder = home.path() + "/photos/";
    const QString files = home.path() + "/data/Trash/files/";
    const QString info = home.path() + "/data/Trash/info/";
    WriteFile(folder + "IMG_001.jpg", "picture");
    WriteFile(folder + "IMG_002.jpg", "second");
    WriteFile(info + "IMG_001.jpg.trashinfo", "a record of another deletion");
    WriteFile(files + "IMG_001.jpg.1", "an entry left without its record");
    FolderChanges changes(folder);
    QStringList told;
    for (const QString name : {"IMG_001.jpg", "IMG_002.jpg"}) {
        const ChangeResult result = changes.remove(
            {folder + name, false}, DeletionMode::toTrash, [&](const QByteArray& placedAt) {
                const QString entry = QFile::decodeName(placedAt);
                told << entry.mid(files.size());
                QVERIFY(Exists(folder + name));
                QVERIFY(!Exists(entry));
                QVERIFY(!Exists(info + entry.mid(files.size()) + ".trashinfo"));
            });
        QVERIFY(result.succeeded());
        QCOMPARE(result.placedAt, files + told.back());
        QVERIFY(!Exists(folder + name));
        QVERIFY(Exists(info + told.back() + ".trashinfo"));
    }
    QCOMPARE(told, (QStringList{"IMG_001.jpg.2", "IMG_002.jpg"}));
    QCOMPARE(ReadFile(files + "IMG_001.jpg.2"), QByteArray("picture"));
}

void TestTrash::broughtBackOnlyFromItsTrashIntoItsFolder_data() {
    QTest::addColumn<QString>("entry");  // under the test's home; empty: where the removal put it
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("brought");
    QTest::newRow("its own entry, under a free name") << ""
                                                      << "IMG_001.jpg" << true;
    QTest::newRow("a name another file bears") << ""
                                               << "IMG_002.jpg" << false;
    QTest::newRow("a name outside the folder") << ""
                                               << "../IMG_001.jpg" << false;
    QTest::newRow("an entry outside the trash") << "outside/IMG_001.jpg"
                                                << "IMG_001.jpg" << false;
    QTest::newRow("the trash's record of it") << "data/Trash/info/IMG_001.jpg.trashinfo"
                                              << "IMG_001.jpg" << false;
}

// What a removal put in the trash comes back whole with its record dropped, or stays there
// with its record; nothing else is moved, and nothing lands outside the folder.
void TestTrash::broughtBackOnlyFromItsTrashIntoItsFolder() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(bool, brought);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    const QString folder = home.path() + "/photos/";
    const QString record = home.path() + "/data/Trash/info/IMG_001.jpg.trashinfo";
    WriteFile(folder + "IMG_001.jpg", "picture");
    WriteFile(folder + "IMG_002.jpg", "second");
    WriteFile(home.path() + "/outside/IMG_001.jpg", "outside");
    FolderChanges changes(folder);
    const ChangeResult trashed =
        changes.remove({folder + "IMG_001.jpg", false}, DeletionMode::toTrash);
    QVERIFY(trashed.succeeded());
    const ChangeResult back =
        changes.bringBack(entry.isEmpty() ? trashed.placedAt : home.path() + "/" + entry, name);
    QCOMPARE(back.succeeded(), brought);
    QCOMPARE(ReadFile(folder + "IMG_002.jpg"), QByteArray("second"));
    QCOMPARE(ReadFile(home.path() + "/outside/IMG_001.jpg"), QByteArray("outside"));
    if (brought) {
        QCOMPARE(back.placedAt, folder + name);
        QCOMPARE(ReadFile(folder + name), QByteArray("picture"));
        QVERIFY(!Exists(trashed.placedAt));
        QVERIFY(!Exists(record));
        QVERIFY(changes.index().contains(name));
        return;
    }
    QVERIFY(back.placedAt.isEmpty());
    QCOMPARE(ReadFile(trashed.placedAt), QByteArray("picture"));
    QVERIFY(Exists(record));
    QVERIFY(!Exists(folder + "IMG_001.jpg"));
    QVERIFY(!Exists(home.path() + "/IMG_001.jpg"));
}

QTEST_GUILESS_MAIN(TestTrash)
#include "test_trash.moc"
