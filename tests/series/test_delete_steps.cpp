// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "platform/folder_changes.h"
#include "platform/paths.h"
#include "series/series_engine.h"
#include "series/series_fixture.h"

namespace {

// The names differ in the one point that decides a match: a plain picture, labels under two
// extensions, a label with no extension at all, "_small" which merely begins with "_sm", and a
// name without the "IMG_" prefix that should go only when the prefix is empty.
const QStringList kFiles{"IMG_001.jpg", "IMG_001_sm.jpg",  "IMG_002_sm.jpg", "IMG_001_sm.png",
                         "IMG_001_sm",  "IMG_7_small.jpg", "other.txt"};

// Two sub-folders, one for each pattern, with something inside.
void FillFolder(SeriesRig& rig) {
    rig.addFiles(kFiles);
    // This folder fits both the thumbnail pattern "IMG_*_sm*" and the group pattern "IMG_*.*",
    // while "IMG_old" fits only the group one. Each holds a file, so deleting them means removing
    // a folder that isn't empty.
    rig.addFolder(QStringLiteral("IMG_5_sm"));
    rig.write(QStringLiteral("IMG_5_sm/inner.jpg"), "inner");
    rig.addFolder(QStringLiteral("IMG_old"));
    rig.write(QStringLiteral("IMG_old/inner.jpg"), "inner");
}

// The names at the top level of a filled folder, without the files inside the two sub-folders. The
// tests compare this list whole and in order, hence the sort.
QStringList AllEntries() {
    QStringList all = kFiles + QStringList{"IMG_5_sm", "IMG_old"};
    all.sort();
    return all;
}

// Names as the confirmation shows them, a folder marked by a trailing separator.
QStringList AskedNames(const std::vector<DeletionItem>& items) {
    // Sorting makes the comparison independent of the order in which the engine gathers the items.
    // The separator is added before the sort, so the expected lists in the test rows have to be in
    // sorted order with the "/" counted in.
    QStringList names;
    for (const DeletionItem& item : items)
        names.append(QFileInfo(item.path).fileName() + (item.isFolder ? "/" : ""));
    names.sort();
    return names;
}

}  // namespace

// Deletion is tested as the two steps the user takes: run() with a delete operation fills the list
// by a mask, and deleteListed() then asks and deletes by a pattern built afresh from the inputs of
// the click. The listing mask and the deletion pattern aren't the same, so each has its own table.
// Every test builds its own SeriesRig, and the desktop in it answers questions from prepared lists
// and records what it was asked.
class DeleteStepsTest : public QObject {
    Q_OBJECT

  private slots:
    void listing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("listed");
        // The mask is the prefix, "*_sm" and the type put together. "IMG_7_small.jpg" stays out
        // because "_sm" must stand right before ".jpg", and "IMG_001_sm.png" because of its type.
        QTest::newRow("thumbnails")
            << int(opDelThumbs) << "IMG_"
            << ".jpg"
            << "IMG_*_sm.jpg" << QStringList{"IMG_001_sm.jpg", "IMG_002_sm.jpg"};
        // The type text goes into the mask as it is and isn't split at the comma, so the result is
        // one mask that no file here fits.
        QTest::newRow("thumbnails of a two-type text") << int(opDelThumbs) << "IMG_"
                                                       << ".bmp,.jpg"
                                                       << "IMG_*_sm.bmp,.jpg" << QStringList{};
        // The type plays no part in a group mask. "*.*" also takes "IMG_001_sm", which has no dot.
        // The two sub-folders fit too but aren't listed, although the deletion step does take
        // them.
        QTest::newRow("group") << int(opDelGroup) << "IMG_"
                               << ".jpg"
                               << "IMG_*.*" << QStringList{"IMG_001.jpg",    "IMG_001_sm",
                                                           "IMG_001_sm.jpg", "IMG_001_sm.png",
                                                           "IMG_002_sm.jpg", "IMG_7_small.jpg"};
        QTest::newRow("group of an empty prefix")
            << int(opDelGroup) << ""
            << ".jpg"
            << "*.*"
            << QStringList{"IMG_001.jpg",    "IMG_001_sm",      "IMG_001_sm.jpg", "IMG_001_sm.png",
                           "IMG_002_sm.jpg", "IMG_7_small.jpg", "other.txt"};
    }
    void listing() {
        QFETCH(int, index);
        QFETCH(QString, prefix);
        QFETCH(QString, type);
        QFETCH(QString, mask);
        QFETCH(QStringList, listed);
        SeriesRig rig;
        FillFolder(rig);
        RunInputs in = rig.inputs();
        in.prefix = prefix;
        in.thumbnails.pictureExtension = type;
        rig.run(index, in);
        QCOMPARE(rig.list.mask(), mask);
        QCOMPARE(rig.list.entries(), listed);
        QVERIFY(rig.view.widths == std::vector<int>{570});
        // Listing alone must neither ask nor delete; the folder is still complete after it.
        QVERIFY(rig.desktop.confirmations.empty());
        QCOMPARE(rig.entries(), AllEntries());
    }

    // The listing step, then the click with the texts and the operation of that moment.
    void deleteStep_data() {
        QTest::addColumn<int>("clickIndex");
        QTest::addColumn<QString>("clickPrefix");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("pattern");  // empty: nothing sent
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("remaining");
        // What "IMG_*_sm*" takes is wider than what the listing showed: with the second star the
        // extension no longer counts, "IMG_7_small.jpg" fits as well, and so does the sub-folder.
        const QStringList thumbnails{"IMG_001_sm",     "IMG_001_sm.jpg", "IMG_001_sm.png",
                                     "IMG_002_sm.jpg", "IMG_5_sm/",      "IMG_7_small.jpg"};
        QTest::newRow("thumbnails of any extension and longer label")
            << int(opDelThumbs) << "IMG_"
            << "_sm" << true << "IMG_*_sm*" << thumbnails
            << QStringList{"IMG_001.jpg", "IMG_old", "other.txt"};
        QTest::newRow("declined") << int(opDelThumbs) << "IMG_"
                                  << "_sm" << false << "IMG_*_sm*" << thumbnails << AllEntries();
        // The list was made with "IMG_", but the pattern follows the prefix at the click:
        // "IMG_00*_sm*" passes over "IMG_5_sm" and "IMG_7_small.jpg", which the earlier prefix
        // would have taken.
        QTest::newRow("prefix edited after the listing")
            << int(opDelThumbs) << "IMG_00"
            << "_sm" << true << "IMG_00*_sm*"
            << QStringList{"IMG_001_sm", "IMG_001_sm.jpg", "IMG_001_sm.png", "IMG_002_sm.jpg"}
            << QStringList{"IMG_001.jpg", "IMG_5_sm", "IMG_7_small.jpg", "IMG_old", "other.txt"};
        // The pattern is prefix, star, label, star, so an empty label leaves "IMG_0**". The two
        // stars match like one, and "IMG_001.jpg" goes along with its thumbnails.
        QTest::newRow("empty label takes the pictures too")
            << int(opDelThumbs) << "IMG_0"
            << "" << true << "IMG_0**"
            << QStringList{"IMG_001.jpg", "IMG_001_sm", "IMG_001_sm.jpg", "IMG_001_sm.png",
                           "IMG_002_sm.jpg"}
            << QStringList{"IMG_5_sm", "IMG_7_small.jpg", "IMG_old", "other.txt"};
        // The label is ignored for a group, and both sub-folders go with everything inside them.
        QTest::newRow("group with its sub-folder")
            << int(opDelGroup) << "IMG_"
            << "_sm" << true << "IMG_*.*"
            << QStringList{"IMG_001.jpg",    "IMG_001_sm", "IMG_001_sm.jpg",  "IMG_001_sm.png",
                           "IMG_002_sm.jpg", "IMG_5_sm/",  "IMG_7_small.jpg", "IMG_old/"}
            << QStringList{"other.txt"};
        QTest::newRow("group of an empty prefix")
            << int(opDelGroup) << ""
            << "_sm" << true << "*.*"
            << QStringList{"IMG_001.jpg",     "IMG_001_sm",     "IMG_001_sm.jpg",
                           "IMG_001_sm.png",  "IMG_002_sm.jpg", "IMG_5_sm/",
                           "IMG_7_small.jpg", "IMG_old/",       "other.txt"}
            << QStringList{};
        // With an operation selected that deletes nothing, the click must ask no question and
        // leave the files alone, yet it still clears the list like the other rows.
        QTest::newRow("another operation selected")
            << int(opThumbs) << "IMG_"
            << "_sm" << true << "" << QStringList{} << AllEntries();
    }
    void deleteStep() {
        QFETCH(int, clickIndex);
        QFETCH(QString, clickPrefix);
        QFETCH(QString, label);
        QFETCH(bool, answer);
        QFETCH(QString, pattern);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, remaining);
        SeriesRig rig;
        FillFolder(rig);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        // The row that clicks with another operation also starts from a thumbnail listing, so
        // there is a list on screen for the click to clear.
        rig.run(clickIndex == opDelGroup ? opDelGroup : opDelThumbs, in);

        in.prefix = clickPrefix;
        in.thumbnails.suffix = label;
        rig.desktop.confirmAnswers.push_back(answer);
        rig.engine.deleteListed(clickIndex, in, rig.view);

        if (pattern.isEmpty()) {
            QVERIFY(rig.desktop.confirmations.empty());
        } else {
            QCOMPARE(rig.desktop.confirmations.size(), size_t(1));
            // The pattern in the question carries the full folder path, so it can't depend on the
            // current directory.
            QCOMPARE(rig.desktop.confirmations.front().pattern, rig.folder() + pattern);
            QCOMPARE(AskedNames(rig.desktop.confirmations.front().items), asked);
        }
        QCOMPARE(rig.entries(), remaining);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        // The list is emptied and the width goes from 570 back to 292 however the click ended:
        // confirmed, declined or with nothing to delete.
        QCOMPARE(rig.list.mask(), QString());
        QCOMPARE(rig.list.count(), 0);
        QVERIFY((rig.view.widths == std::vector<int>{570, 292}));
    }

    // A pattern not aimed at an existing folder named in full would be looked up wherever
    // the process stands, or leave the folder: nothing is sent and the user is told.
    void deletionNotAimedAtTheFolder_data() {
        QTest::addColumn<QString>("folderPath");  // "@" stands for the rig's folder
        QTest::addColumn<QString>("prefix");
        QTest::newRow("no folder chosen") << ""
                                          << "IMG_";
        QTest::newRow("relative folder") << "sub/"
                                         << "IMG_";
        QTest::newRow("missing folder") << "@gone/"
                                        << "IMG_";
        // Without the separator, folder and prefix would run together into "subIMG_*.*", which
        // looks in the parent folder instead of "sub".
        QTest::newRow("no separator at the end") << "@sub"
                                                 << "IMG_";
        // "sub/../IMG_*.*" would reach the pictures of the rig's own folder, one level above the
        // chosen one.
        QTest::newRow("prefix climbing out") << "@sub/"
                                             << "../IMG_";
    }
    void deletionNotAimedAtTheFolder() {
        QFETCH(QString, folderPath);
        QFETCH(QString, prefix);
        SeriesRig rig;
        FillFolder(rig);
        rig.addFolder(QStringLiteral("sub"));
        rig.write(QStringLiteral("sub/IMG_003.jpg"), "inner");
        const QString previous = QDir::currentPath();
        // From here an empty or relative folder leads to real files, so a pattern resolved against
        // the current directory would find something to delete and the checks below would notice.
        QVERIFY(QDir::setCurrent(rig.folder()));
        rig.list.setFolder(rig.folder());
        rig.state.folder = folderPath.replace(u'@', rig.folder());
        RunInputs in = rig.inputs();
        in.prefix = prefix;
        // Both answers are yes, so a question asked by mistake would end in files missing and not
        // pass as a refusal.
        rig.desktop.confirmAnswers = {true, true};
        for (int index : {int(opDelGroup), int(opDelThumbs)})
            rig.engine.deleteListed(index, in, rig.view);
        // The directory is put back before the checks, because a failing QVERIFY or QCOMPARE
        // returns at once and would leave the process standing in this test's folder.
        QDir::setCurrent(previous);

        QVERIFY(rig.desktop.confirmations.empty());
        // One message for each of the two attempts.
        QCOMPARE(rig.desktop.shellMessages.size(), 2);
        QStringList all = AllEntries() + QStringList{"sub"};
        all.sort();
        QCOMPARE(rig.entries(), all);
        QCOMPARE(rig.read(QStringLiteral("sub/IMG_003.jpg")), QByteArray("inner"));
        QCOMPARE(rig.list.count(), 0);
        QVERIFY((rig.view.widths == std::vector<int>{292, 292}));
    }

    // The question says the entries go to the trash; there they keep their bytes and get the
    // records the desktop restores them by, a second deletion of one name included.
    void deletionGoesToTheTrash() {
        SeriesRig rig;
        // The byte 0xff is not valid UTF-8 and "%" is itself the escape sign of the trash records.
        // A QString can't carry such a name faithfully, so this file is created, looked up and
        // removed through system calls on raw bytes.
        const QByteArray odd("IMG_003 \xff%.jpg");
        rig.addFiles({"IMG_001.jpg", "IMG_002 фото.jpg", "other.txt"});
        rig.addFolder(QStringLiteral("IMG_old"));
        rig.addFiles({"IMG_old/inner.jpg"});
        const int fd =
            ::open((NativePath(rig.folder()) + odd).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        rig.desktop.confirmAnswers = {true, true};
        rig.run(opDelGroup, in);
        rig.engine.deleteListed(opDelGroup, in, rig.view);
        rig.write(QStringLiteral("IMG_001.jpg"), "second");  // the same name, deleted once more
        rig.run(opDelGroup, in);
        rig.engine.deleteListed(opDelGroup, in, rig.view);

        QVERIFY(rig.desktop.shellMessages.isEmpty());
        // One question for each deletion, however many entries it covers.
        QCOMPARE(rig.desktop.confirmations.size(), std::size_t(2));
        QCOMPARE(rig.desktop.confirmations.front().mode, DeletionMode::toTrash);
        QCOMPARE(rig.entries(), QStringList{"other.txt"});

        const QString files = rig.trash.trash() + QStringLiteral("files/");
        const QString info = rig.trash.trash() + QStringLiteral("info/");
        // The trash already holds the first "IMG_001.jpg", so the second is stored with ".1" after
        // the whole name and doesn't overwrite it.
        QFile first(files + "IMG_001.jpg"), second(files + "IMG_001.jpg.1");
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("IMG_001.jpg"));
        QCOMPARE(second.readAll(), QByteArray("second"));
        // The rig writes each file's own name into it, and "IMG_old/inner.jpg" has 17 characters.
        QCOMPARE(QFileInfo(files + "IMG_old/inner.jpg").size(), qint64(17));
        struct stat st;
        QCOMPARE(::lstat((NativePath(files) + odd).constData(), &st), 0);

        const auto record = [&](const QByteArray& trashed) {
            const int recordFd =
                ::open((NativePath(info) + trashed + ".trashinfo").constData(), O_RDONLY);
            // A missing record gives an empty list, so the size check below fails with the name of
            // the entry concerned.
            if (recordFd < 0) return QByteArrayList{};
            QByteArray bytes(4096, 0);
            bytes.resize(::read(recordFd, bytes.data(), 4096));
            ::close(recordFd);
            return bytes.split('\n');
        };
        const QByteArray folder = NativePath(rig.folder()).toPercentEncoding("/");
        for (const QByteArray& trashed :
             {QByteArray("IMG_001.jpg"), QByteArray("IMG_001.jpg.1"), QByteArray("IMG_old"), odd,
              QByteArray("IMG_002 фото.jpg")}) {
            const QByteArrayList lines = record(trashed);
            // A header, the path and the date, each ended by a line break; splitting leaves an
            // empty fourth part after the last one.
            QVERIFY2(lines.size() == 4, trashed.constData());
            QCOMPARE(lines[0], QByteArray("[Trash Info]"));
            // The record must name the place the file came from, so the ".1" given in the trash
            // doesn't appear in its path.
            const QByteArray original =
                trashed == "IMG_001.jpg.1" ? QByteArray("IMG_001.jpg") : trashed;
            QCOMPARE(lines[1], "Path=" + folder + original.toPercentEncoding("/"));
            // "DeletionDate=" is 13 characters and a time such as 2024-01-31T12:00:00 is 19, so
            // the length check rules out fractions of a second and a time zone.
            QVERIFY2(QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate)
                             .isValid() &&
                         lines[2].startsWith("DeletionDate=") && lines[2].size() == 13 + 19,
                     lines[2].constData());
        }
        // Written out by hand as a check on the encoding itself: the space becomes %20, the byte
        // 0xff %FF and the percent sign %25.
        QCOMPARE(record(odd)[1], "Path=" + folder + "IMG_003%20%FF%25.jpg");
        ::unlink((NativePath(files) + odd).constData());
        ::unlink((NativePath(info) + odd + ".trashinfo").constData());
    }

    // Where that disk has no trash to offer, the user is told why, and the files go for good
    // only when the user chooses that for this deletion.
    void noTrashAsksBeforeDeletingForGood() {
        for (const bool forGood : {false, true}) {
            SeriesRig rig;
            rig.addFiles({"IMG_001.jpg", "IMG_002.jpg", "other.txt"});
            // An ordinary file takes the place of the data folder, so no trash folder can be
            // created beneath it.
            QFile blocker(rig.trash.home() + QStringLiteral("blocked"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
            RunInputs in = rig.inputs();
            in.prefix = QStringLiteral("IMG_");
            rig.desktop.confirmAnswers = {true};
            // With no answer prepared, the first round stands for a user who refuses to delete for
            // good.
            if (forGood) rig.desktop.withoutTrashAnswers = {true};
            rig.run(opDelGroup, in);
            rig.engine.deleteListed(opDelGroup, in, rig.view);
            QCOMPARE(rig.desktop.withoutTrashQuestions.size(), 1);
            QVERIFY2(rig.desktop.withoutTrashQuestions.front().contains("Корзина для папки"),
                     qPrintable(rig.desktop.withoutTrashQuestions.front()));
            if (forGood) {
                // Agreeing to do without the trash doesn't replace the usual confirmation, which
                // still comes and now says the files go for good.
                QCOMPARE(rig.desktop.confirmations.size(), std::size_t(1));
                QCOMPARE(rig.desktop.confirmations.front().mode, DeletionMode::forGood);
                QCOMPARE(rig.entries(), QStringList{"other.txt"});
            } else {
                // After a refusal the confirmation isn't reached, so the yes prepared above stays
                // unused.
                QVERIFY(rig.desktop.confirmations.empty());
                QCOMPARE(rig.entries(), (QStringList{"IMG_001.jpg", "IMG_002.jpg", "other.txt"}));
            }
            QVERIFY(rig.desktop.shellMessages.isEmpty());
        }
    }

    // Switched off, a deletion is for good even where a trash could be had.
    void deletionForGoodWhenAsked() {
        SeriesRig rig;
        rig.addFiles({"IMG_001.jpg", "other.txt"});
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.deleteToTrash = false;
        rig.desktop.confirmAnswers = {true};
        rig.run(opDelGroup, in);
        rig.engine.deleteListed(opDelGroup, in, rig.view);
        QCOMPARE(rig.desktop.confirmations.front().mode, DeletionMode::forGood);
        QCOMPARE(rig.entries(), QStringList{"other.txt"});
        // The trash folder must not even be created when the deletion doesn't use it.
        QVERIFY(!QDir(rig.trash.trash()).exists());
    }
};

QTEST_GUILESS_MAIN(DeleteStepsTest)
#include "test_delete_steps.moc"
