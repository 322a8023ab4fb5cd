// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>
#include <QtTest>

#include "platform/file_list.h"
#include "platform/fixture.h"
#include "platform/folder_index.h"
#include "platform/wildcard.h"

using namespace fixture;

// Checks which names a FileList shows for a folder and a mask, in what order, and when it reads
// again. Most tests set a folder, then a mask, and compare entries; a callback counts the readings
// where their number matters. The shared folder filled by initTestCase is only read by the tests,
// while those that change files make a temporary folder of their own. The last test swaps the disk
// for a FolderIndex and back.
class TestFileList : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString dir_;  // the listed folder, ending in "/"

  private slots:
    void initTestCase();

    void wildcard_data();
    void wildcard();

    void masks_data();
    void masks();

    void identicalMaskReadsNothingNewMaskReadsAtOnce();
    void sortingIgnoresCaseAndIsStable();
    void setFolderReReadsOnlyAnotherFolder();
    void foldersDifferingOnlyInCaseAreTwoFolders();
    void unreadableFolderGivesEmptyList();
    void defaultListIsTheCurrentFolder();
    void aRunsIndexStandsForItsOwnFolderOnly();
};

void TestFileList::initTestCase() {
    QVERIFY(tmp_.isValid());
    dir_ = tmp_.path() + "/photos/";
    // The names set traps for the masks: mixed case, a name without an extension, a hidden file,
    // and one that no IMG_ mask should take.
    for (const char* name : {"IMG_005.jpg", "IMG_005_sm.jpg", "IMG_005.txt", "IMG_005",
                             "img_004.jpg", "IMG_006.JPG", ".IMG_006.jpg", "other.txt"})
        WriteFile(dir_ + name, name);
    // The folder's name fits IMG_*, so it would show up if folders were listed.
    MakeFolder(dir_ + "IMG_old");
    WriteFile(dir_ + "IMG_old/IMG_001.jpg", "old");
    MakeFolder(dir_ + "more");
    WriteFile(dir_ + "more/IMG_100.jpg", "more");
    MakeLink(dir_ + "IMG_005.jpg", dir_ + "IMG_link.jpg");
    // This link has a picture's extension but leads to a folder, and the next one leads nowhere.
    // Neither may be listed, while the link to a real file above is.
    MakeLink(dir_ + "IMG_old", dir_ + "IMG_dirlink.jpg");
    MakeLink(dir_ + "gone.jpg", dir_ + "IMG_dangling.jpg");
}

void TestFileList::wildcard_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");

    QTest::newRow("star dot star, extension") << "IMG_005.jpg"
                                              << "*.*" << true;
    QTest::newRow("star dot star, no extension") << "IMG_005"
                                                 << "*.*" << true;
    // A closing .* also accepts a name with no dot at all, so IMG_005 matches here, but
    // IMG_005_sm.jpg does not: something other than a dot follows the number.
    QTest::newRow("dot star takes bare name") << "IMG_005"
                                              << "IMG_005.*" << true;
    QTest::newRow("dot star takes any extension") << "IMG_005.txt"
                                                  << "IMG_005.*" << true;
    QTest::newRow("dot star needs the dot") << "IMG_005_sm.jpg"
                                            << "IMG_005.*" << false;
    QTest::newRow("trailing dot") << "IMG_005."
                                  << "IMG_005.*" << true;
    QTest::newRow("letters ignore case") << "img_005.JPG"
                                         << "IMG_*.jpg" << true;
    QTest::newRow("cyrillic ignores case") << "ФОТО_001.jpg"
                                           << "фото_*.JPG" << true;
    QTest::newRow("question takes one") << "IMG_005.jpg"
                                        << "IMG_???.jpg" << true;
    QTest::newRow("question needs one") << "IMG_05.jpg"
                                        << "IMG_???.jpg" << false;
    QTest::newRow("star takes none") << "IMG_.jpg"
                                     << "IMG_*.jpg" << true;
    QTest::newRow("suffix") << "IMG_005_sm.jpg"
                            << "*_sm.jpg" << true;
    QTest::newRow("suffix missing") << "IMG_005.jpg"
                                    << "*_sm.jpg" << false;
    QTest::newRow("longer extension") << "IMG_005.jpeg"
                                      << "*.jpg" << false;
    QTest::newRow("name longer than pattern") << "IMG_005.jpg"
                                              << "IMG_005.jp" << false;
    // The star first takes "a", but the dot is then followed by b, not c. It has to grow to "a.b"
    // before the rest fits.
    QTest::newRow("backtracking") << "a.b.c.d"
                                  << "*.c*d" << true;
    QTest::newRow("backtracking fails") << "abcabc"
                                        << "a*b*c*d" << false;
    QTest::newRow("stars only") << "x"
                                << "***" << true;
    // An empty pattern does not match a non-empty name, so it cannot serve as "everything".
    QTest::newRow("empty pattern") << "abc"
                                   << "" << false;
    QTest::newRow("exact") << "IMG_005.jpg"
                           << "IMG_005.jpg" << true;
}

void TestFileList::wildcard() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(MatchesWildcard(name, pattern), matches);
}

void TestFileList::masks_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("prefix, every type: no folders, no hidden, file links yes")
        << "IMG_*.*" << QStringList{"img_004.jpg",    "IMG_005",     "IMG_005.jpg", "IMG_005.txt",
                                    "IMG_005_sm.jpg", "IMG_006.JPG", "IMG_link.jpg"};
    // Each pattern adds its own matches and nothing removes repeats, so count can exceed the
    // number of files.
    QTest::newRow("a thumbnail matched twice is listed twice")
        << "IMG_*.jpg;IMG_*_sm.jpg"
        << QStringList{"img_004.jpg",    "IMG_005.jpg", "IMG_005_sm.jpg",
                       "IMG_005_sm.jpg", "IMG_006.JPG", "IMG_link.jpg"};
    // QtTest runs initTestCase before it calls any data function, so dir_ is already filled in
    // here.
    QTest::newRow("full path pattern lists plain names")
        << dir_ + "IMG_005.*" << QStringList{"IMG_005", "IMG_005.jpg", "IMG_005.txt"};
    QTest::newRow("path relative to the folder") << "more/*.jpg" << QStringList{"IMG_100.jpg"};
    QTest::newRow("empty mask lists nothing") << "" << QStringList{};
    QTest::newRow("empty pattern between separators")
        << ";*.txt;" << QStringList{"IMG_005.txt", "other.txt"};
    QTest::newRow("nothing matches") << "DSC_*.*" << QStringList{};
}

void TestFileList::masks() {
    QFETCH(QString, mask);
    QFETCH(QStringList, entries);
    FileList list;
    list.setFolder(dir_);
    list.setMask(mask);
    QCOMPARE(list.entries(), entries);
    QCOMPARE(list.count(), entries.size());
}

void TestFileList::identicalMaskReadsNothingNewMaskReadsAtOnce() {
    QTemporaryDir tmp;
    WriteFile(tmp.path() + "/IMG_001.jpg", "1");
    FileList list;
    list.setFolder(tmp.path());
    list.setMask("IMG_*.*");
    int readings = 0;
    // Set after the first folder and mask, so the count starts at 0 and covers only what follows.
    list.setOnReread([&] { ++readings; });

    WriteFile(tmp.path() + "/IMG_002.jpg", "2");
    QVERIFY(QFile::rename(tmp.path() + "/IMG_001.jpg", tmp.path() + "/IMG_009.jpg"));
    list.setMask("IMG_*.*");
    QCOMPARE(readings, 0);
    // The renamed file is still listed under its old name: the same mask text does not lead to a
    // new reading.
    QCOMPARE(list.entries(), QStringList{"IMG_001.jpg"});

    list.setMask("img_*.*");  // case counts: a new text
    QCOMPARE(readings, 1);
    QCOMPARE(list.mask(), QString("img_*.*"));
    QCOMPARE(list.entries(), (QStringList{"IMG_002.jpg", "IMG_009.jpg"}));

    WriteFile(tmp.path() + "/IMG_003.jpg", "3");
    // An explicit reread goes to the disk even though folder and mask are unchanged.
    list.reread();
    QCOMPARE(readings, 2);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.entry(1), QString("IMG_003.jpg"));
}

void TestFileList::sortingIgnoresCaseAndIsStable() {
    QTemporaryDir tmp;
    for (const char* name : {"b.txt", "a.txt", "C.txt", "A.txt", "IMG_010.jpg", "img_002.jpg",
                             "IMG_002_sm.jpg", "Img_001.jpg"})
        WriteFile(tmp.path() + "/" + name, "x");
    FileList list;
    list.setFolder(tmp.path());
    // A.txt and a.txt are equal apart from case and still have a fixed order. img_002.jpg precedes
    // IMG_002_sm.jpg because the dot sorts below the underscore.
    QCOMPARE(list.entries(), (QStringList{"A.txt", "a.txt", "b.txt", "C.txt", "Img_001.jpg",
                                          "img_002.jpg", "IMG_002_sm.jpg", "IMG_010.jpg"}));
}

void TestFileList::setFolderReReadsOnlyAnotherFolder() {
    QTemporaryDir one, two;
    WriteFile(one.path() + "/a.jpg", "a");
    WriteFile(two.path() + "/b.jpg", "b");
    FileList list;
    int readings = 0;
    list.setOnReread([&] { ++readings; });
    list.setFolder(one.path());
    QCOMPARE(readings, 1);
    QCOMPARE(list.entries(), QStringList{"a.jpg"});

    WriteFile(one.path() + "/new.jpg", "n");
    list.setFolder(one.path() + "/");  // the same folder with its separator
    // No reading took place, so new.jpg stays unseen and the count below is still 1.
    QCOMPARE(readings, 1);
    QCOMPARE(list.count(), 1);

    list.setFolder(two.path() + "/");
    QCOMPARE(readings, 2);
    QCOMPARE(list.entries(), QStringList{"b.jpg"});
}

void TestFileList::foldersDifferingOnlyInCaseAreTwoFolders() {
    QTemporaryDir tmp;
    WriteFile(tmp.path() + "/Photos/upper.jpg", "u");
    WriteFile(tmp.path() + "/photos/lower.jpg", "l");
    // On a file system that ignores case both files land in one folder, so lower.jpg would be
    // found under Photos and the test would prove nothing.
    if (!QFileInfo::exists(tmp.path() + "/Photos/lower.jpg")) {
        FileList list;
        list.setFolder(tmp.path() + "/Photos");
        list.setFolder(tmp.path() + "/photos/");
        QCOMPARE(list.entries(), QStringList{"lower.jpg"});
    } else {
        QSKIP("the file system ignores case");
    }
}

void TestFileList::unreadableFolderGivesEmptyList() {
    FileList list;
    list.setFolder(tmp_.path() + "/no such folder");
    QCOMPARE(list.count(), 0);
    // One pattern belongs to the list's own missing folder, the other names a missing folder by
    // full path; both give nothing and raise no error.
    list.setMask("IMG_*.*;/no/where/*.*");
    QCOMPARE(list.count(), 0);
}

void TestFileList::defaultListIsTheCurrentFolder() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_ + "more"));
    // The constructor takes the current folder and reads it at once, so the process can go back
    // before anything is checked.
    FileList list;
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(list.folder(), QString(dir_ + "more"));
    QCOMPARE(list.mask(), QString("*.*"));
    QCOMPARE(list.entries(), QStringList{"IMG_100.jpg"});

    // Reading another folder leaves the process where it was.
    list.setFolder(dir_);
    QCOMPARE(QDir::currentPath(), before);
    // Seven visible files and the link to a file. The hidden file, both folders, the link to a
    // folder and the dangling link do not count.
    QCOMPARE(list.count(), 8);
}

QTEST_GUILESS_MAIN(TestFileList)
// While a run hands the list its index, patterns of the list's own folder read the index (as
// the run's changes leave it, not the disk), in the list's order; other folders, the disk.
void TestFileList::aRunsIndexStandsForItsOwnFolderOnly() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/run/";
    for (const char* name : {"IMG_001.jpg", "img_002.JPG", ".IMG_003.jpg", "IMG_004.txt"})
        WriteFile(dir + name, name);
    WriteFile(dir + "sub/IMG_009.jpg", "sub");
    // Declared before the list, so it is destroyed after it; the list is handed a pointer to it
    // below.
    FolderIndex index = FolderIndex::read(dir, EntryKeys::left);
    QCOMPARE(index.readError(), 0);
    // Written after the index was read, so only a reading of the disk can show it.
    WriteFile(dir + "IMG_005.jpg", "made behind the run's back");
    // Changes the index alone; on the disk the file is still IMG_001.jpg.
    index.renamed("IMG_001.jpg", "Z_001.jpg");

    FileList list;
    list.setFolder(dir);
    list.readFrom(&index);
    list.setMask("*.jpg");
    // Z_001.jpg shows that the index was used, and the missing IMG_005.jpg that the disk was not.
    QCOMPARE(list.entries(), (QStringList{"img_002.JPG", "Z_001.jpg"}));
    list.setMask("*.txt;*.JPG;sub/*.jpg");
    // IMG_009.jpg comes from the disk and the rest from the index, yet all are sorted together as
    // one list.
    QCOMPARE(list.entries(),
             (QStringList{"img_002.JPG", "IMG_004.txt", "IMG_009.jpg", "Z_001.jpg"}));
    list.readFrom(nullptr);
    // The mask differs from the one just before it, so setting it makes the list read again, now
    // from the disk.
    list.setMask("*.jpg");
    QCOMPARE(list.entries(), (QStringList{"IMG_001.jpg", "img_002.JPG", "IMG_005.jpg"}));
}

#include "test_file_list.moc"
