// SPDX-License-Identifier: GPL-3.0-or-later
// The run's index of a folder's names: case folding as the program compares, and the
// listings and lookups kept true through the run's own changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "platform/fixture.h"
#include "platform/folder_index.h"
#include "platform/paths.h"

class FolderIndexTest : public QObject {
    Q_OBJECT

  private slots:
    // Two names share a key exactly when QString finds them equal ignoring case, and keys
    // order names as comparing them ignoring case does, for
    // letters whose folding is tricky: Greek sigmas, sharp s, dotted and dotless i, the
    // Kelvin sign, letters beyond the first plane, and carried bytes of invalid names.
    void caseKeyAgreesWithCompare() {
        const QString pool = QString::fromUtf16(
            u"aAzZ_.09жЖёЁσΣςßẞİıiIKkK\U00010400\U00010428\U0001D400\xDC80\xDCFF");
        std::vector<QString> units;  // whole characters, pairs kept together
        for (qsizetype i = 0; i < pool.size(); ++i) {
            const qsizetype n = pool.at(i).isHighSurrogate() ? 2 : 1;
            units.push_back(pool.mid(i, n));
            i += n - 1;
        }
        QRandomGenerator random(7);
        const auto make = [&] {
            QString s;
            for (int k = 0, n = 1 + int(random.bounded(3)); k < n; ++k)
                s += units[random.bounded(quint32(units.size()))];
            return s;
        };
        int equal = 0;
        for (int i = 0; i < 40000; ++i) {
            const QString a = make();
            const QString b = make();
            const bool same = a.compare(b, Qt::CaseInsensitive) == 0;
            equal += same;
            QVERIFY2((CaseKey(a) == CaseKey(b)) == same, qPrintable(a + " / " + b));
            QCOMPARE(ListedBefore(a, b) || ListedBefore(b, a), a != b);
            // The index lists names in the order of their keys: it must be the list's order.
            const bool keyOrder = CaseKey(a) != CaseKey(b) ? CaseKey(a) < CaseKey(b) : a < b;
            QVERIFY2(keyOrder == ListedBefore(a, b), qPrintable(a + " / " + b));
            // The index's own comparison, which folds ASCII as it goes, says what QString says.
            const int qt = a.compare(b, Qt::CaseInsensitive);
            const int own = CompareIgnoringCase(a, b);
            QVERIFY2((own < 0) == (qt < 0) && (own == 0) == (qt == 0), qPrintable(a + " / " + b));
        }
        QVERIFY(equal > 100);  // the pool does make names that are equal ignoring case
    }

    void lookupsFollowTheRunsChanges() {
        FolderIndex index({{"IMG_001.jpg", true, false, {}},
                           {"img_002.JPG", true, false, {}},
                           {"IMG_002.xmp", true, false, {}},
                           {".IMG_003.jpg", true, false, {}},
                           {"IMG_004.jpg", false, true, {}},  // a folder
                           {"Фото_005.jpg", true, false, {}}});
        QVERIFY(index.takenIgnoringCase("IMG_002.jpg", "IMG_001.jpg"));
        QVERIFY(!index.takenIgnoringCase("IMG_002.jpg", "img_002.JPG"));  // its own new spelling
        QVERIFY(index.takenIgnoringCase(".img_003.JPG", ""));             // hidden, still taken
        QVERIFY(index.takenIgnoringCase("img_004.JPG", ""));              // a folder too
        QVERIFY(index.takenIgnoringCase("ФОТО_005.JPG", ""));
        QCOMPARE(index.plainFilesNamedAfter("IMG_002"),
                 (QStringList{"img_002.JPG", "IMG_002.xmp"}));

        const FolderIndex::Listing& pictures = index.listing("*.jpg");
        QCOMPARE(pictures.entries(), (QStringList{"IMG_001.jpg", "img_002.JPG", "Фото_005.jpg"}));
        index.renamed("Фото_005.jpg", "A_001.jpg");
        index.renamed("IMG_002.xmp", "A_001.xmp");
        index.removed("IMG_001.jpg");
        index.found({"B_001.jpg", true, false, {}});
        QCOMPARE(pictures.entries(), (QStringList{"A_001.jpg", "B_001.jpg", "img_002.JPG"}));
        QVERIFY(!index.takenIgnoringCase("фото_005.jpg", ""));
        QVERIFY(index.takenIgnoringCase("a_001.XMP", ""));
        QCOMPARE(index.plainFilesNamedAfter("a_001"), (QStringList{"A_001.jpg", "A_001.xmp"}));
        QVERIFY(index.plainFilesNamedAfter("IMG_002").size() == 1);
    }

    // Several spellings of one name (a folder read from a disk that tells case apart): each
    // lookup picks among them as the folder changes say, whichever spelling goes first.
    void spellingsOfOneName() {
        FolderIndex index({{"IMG_001.jpg", true, false, {}},
                           {"img_001.JPG", true, false, {}},
                           {"Img_001.jpg", true, false, {}},
                           {"IMG_001.jpg.xmp", true, false, {}},
                           {"IMG_0010.jpg", true, false, {}},
                           {"ФОТО.jpg", true, false, {}},
                           {"фото.XMP", true, false, {}},
                           {"Фото1.jpg", true, false, {}}});
        QCOMPARE(index.findIgnoringCase("IMG_001.JPG")->name, QString("Img_001.jpg"));  // last
        QCOMPARE(index.nameTakenIgnoringCase("IMG_001.JPG", ""), QString("IMG_001.jpg"));
        QCOMPARE(index.nameTakenIgnoringCase("img_001.JPG", ""), QString("img_001.JPG"));
        QCOMPARE(index.nameTakenIgnoringCase("IMG_001.JPG", "IMG_001.jpg"), QString("img_001.JPG"));
        QCOMPARE(index.listed("*.jpg"), (QStringList{"IMG_001.jpg", "Img_001.jpg", "img_001.JPG",
                                                     "IMG_0010.jpg", "ФОТО.jpg", "Фото1.jpg"}));
        QCOMPARE(index.plainFilesNamedAfter("фото"), (QStringList{"ФОТО.jpg", "фото.XMP"}));
        index.removed("Img_001.jpg");
        QCOMPARE(index.findIgnoringCase("IMG_001.JPG")->name, QString("img_001.JPG"));
        index.removed("IMG_001.jpg");
        index.found({"IMG_001.jpg", true, false, {}});  // now the last to take the name
        QCOMPARE(index.findIgnoringCase("IMG_001.JPG")->name, QString("IMG_001.jpg"));
        QCOMPARE(index.nameTakenIgnoringCase("IMG_001.JPG", ""), QString("img_001.JPG"));
        QCOMPARE(index.plainFilesNamedAfter("img_001"),
                 (QStringList{"IMG_001.jpg", "img_001.JPG", "IMG_001.jpg.xmp"}));
        index.removed("img_001.JPG");
        index.removed("IMG_001.jpg");
        QVERIFY(!index.takenIgnoringCase("img_001.jpg", ""));
        QCOMPARE(index.countListedStartingWith("img_001"), 2);
    }

    // The check's count of one number: plain, shown files whose name begins with the text
    // ignoring case; folders, links to folders and hidden files do not count.
    void countOfANumber() {
        const FolderIndex index({{"IMG_005.jpg", true, false, {}},
                                 {"img_0051.txt", true, false, {}},
                                 {"IMG_006", false, true, {}},
                                 {"IMG_007.jpg", false, false, {}},  // a link to a folder
                                 {".IMG_005x", true, false, {}},
                                 {"ФОТО_001.jpg", true, false, {}}});
        QCOMPARE(index.countListedStartingWith("IMG_005"), 2);
        QCOMPARE(index.countListedStartingWith("IMG_0051"), 1);
        QCOMPARE(index.countListedStartingWith("IMG_006"), 0);
        QCOMPARE(index.countListedStartingWith("IMG_007"), 0);
        QCOMPARE(index.countListedStartingWith("img_00"), 2);
        QCOMPARE(index.countListedStartingWith("фото_001"), 1);
        QCOMPARE(index.countListedStartingWith(".IMG"), 0);
    }

    // The content key of a disk that numbers files afresh reads the first and last 4 KiB of
    // a file, all of it when smaller, in a fixed order of bytes, so that a journal written on
    // one machine means the same on another: what lies between the ends is not read.
    void theContentHashReadsBothEnds_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("changed");  // the byte altered
        QTest::addColumn<bool>("seen");
        QTest::newRow("small, first byte") << 100 << 0 << true;
        QTest::newRow("small, last byte") << 100 << 99 << true;
        QTest::newRow("two blocks, middle") << 8192 << 4096 << true;
        QTest::newRow("large, end of the first block") << 20000 << 4095 << true;
        QTest::newRow("large, after the first block") << 20000 << 4096 << false;
        QTest::newRow("large, before the last block") << 20000 << 20000 - 4097 << false;
        QTest::newRow("large, start of the last block") << 20000 << 20000 - 4096 << true;
    }
    void theContentHashReadsBothEnds() {
        QFETCH(int, size);
        QFETCH(int, changed);
        QFETCH(bool, seen);
        KeyAllDisksBySize(true);
        const auto restore = qScopeGuard([] { KeyAllDisksBySize(false); });
        QTemporaryDir tmp;
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 256);
        fixture::WriteFile(tmp.path() + "/a", bytes);
        const FileKey before = FileKeyOf(tmp.path() + "/a");
        QCOMPARE(before.hash, ContentHashOfBytes(bytes.constData(), size));
        QVERIFY(before.hash != 0);
        bytes[changed] = char(bytes[changed] ^ 1);
        fixture::WriteFile(tmp.path() + "/a", bytes);
        const FileKey after = FileKeyOf(tmp.path() + "/a");
        QCOMPARE(after.hash != before.hash, seen);
        QCOMPARE(before.wholeHashed(), size <= 8192);
    }

    // Pinned, for the journals already on the disks.
    void theContentHashStaysTheSame() {
        QCOMPARE(ContentHashOfBytes("", 0), Q_UINT64_C(0x68850ac74e2e5a26));
        QCOMPARE(ContentHashOfBytes("IMG_001.jpg", 11), Q_UINT64_C(0xdfd4a7a8828be5b7));
    }

    // Where a disk's inode numbers do not last (FUSE, whatever its daemon, and the kernel's
    // FAT and exFAT), files are known by size and time instead; elsewhere by inode.
    void disksAreKeyedByTheirType_data() {
        QTest::addColumn<long>("type");
        QTest::addColumn<bool>("byContent");
        QTest::newRow("ext4") << 0xEF53L << false;
        QTest::newRow("FUSE") << 0x65735546L << true;
        QTest::newRow("the kernel's FAT") << 0x4d44L << true;
        QTest::newRow("the kernel's exFAT") << 0x2011BAB0L << true;
    }
    void disksAreKeyedByTheirType() {
        QFETCH(long, type);
        QFETCH(bool, byContent);
        QCOMPARE(KeyingOfFileSystem(type) == FileKeying::content, byContent);
    }

    // One reading gives each entry as the journal later checks it (the key of the entry's own
    // status, as its disk is keyed), and its kind; keys only when asked for.
    void aReadingKeepsEachFilesKey_data() {
        QTest::addColumn<bool>("bySize");
        QTest::newRow("inode") << false;
        QTest::newRow("size") << true;
    }
    void aReadingKeepsEachFilesKey() {
        QFETCH(bool, bySize);
        KeyAllDisksBySize(bySize);
        const auto restore = qScopeGuard([] { KeyAllDisksBySize(false); });
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        fixture::WriteFile(dir + "IMG_001.jpg", "a");
        fixture::WriteFile(dir + "IMG_002.jpg", "bb");
        fixture::MakeFolder(dir + "IMG_003");
        fixture::MakeLink(dir + "IMG_001.jpg", dir + "IMG_004.jpg");
        fixture::MakeLink(dir + "IMG_003", dir + "IMG_005.jpg");
        const FolderIndex index = FolderIndex::read(dir, EntryKeys::read);
        QCOMPARE(index.readError(), 0);
        for (const char* name :
             {"IMG_001.jpg", "IMG_002.jpg", "IMG_003", "IMG_004.jpg", "IMG_005.jpg"}) {
            struct stat st {};
            QCOMPARE(::lstat(NativePath(dir + name).constData(), &st), 0);
            const FolderEntry* entry = index.find(name);
            QVERIFY2(entry, name);
            const std::int64_t mtime =
                std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            const FileKey expected = bySize ? FileKey{0, mtime, std::int64_t(st.st_size)}
                                            : FileKey{std::uint64_t(st.st_ino), mtime};
            QVERIFY2(entry->key == expected, name);
            // The reading keys by status alone; the content is read only where a run needs it.
            QVERIFY2(SameFile(entry->key, FileKeyOf(dir + name)), name);
        }
        QVERIFY(index.find("IMG_004.jpg")->plainFile);  // a link counts by what it points at
        QVERIFY(!index.find("IMG_005.jpg")->plainFile);
        QVERIFY(index.find("IMG_003")->folder);
        QCOMPARE(index.listed("*.jpg"), (QStringList{"IMG_001.jpg", "IMG_002.jpg", "IMG_004.jpg"}));

        const FolderIndex withoutKeys = FolderIndex::read(dir, EntryKeys::left);
        QVERIFY(!withoutKeys.find("IMG_002.jpg")->key.known());

        const FolderIndex missing = FolderIndex::read(dir + "gone/", EntryKeys::read);
        QCOMPARE(missing.readError(), ENOENT);
        QVERIFY(missing.listed("*").isEmpty());
    }

    // A large folder is looked at by several threads, each on its share of the entries:
    // every entry still gets its own status, whatever share it fell in.
    void aLargeReadingKeepsEachFilesKey() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        constexpr int Files = 9001;  // two shares that do not come out even
        for (int i = 0; i < Files; ++i) {
            const QByteArray path = NativePath(dir + QStringLiteral("IMG_%1.jpg").arg(i));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "xxxx", std::size_t(i % 5)), ssize_t(i % 5));
            ::close(fd);
        }
        for (int i = 0; i < 20; ++i) {
            fixture::MakeFolder(dir + QStringLiteral("sub_%1").arg(i));
            fixture::MakeLink(dir + QStringLiteral("sub_%1").arg(i),
                              dir + QStringLiteral("to_sub_%1.jpg").arg(i));
            fixture::MakeLink(dir + QStringLiteral("IMG_%1.jpg").arg(i),
                              dir + QStringLiteral("to_img_%1.jpg").arg(i));
        }
        std::vector<FolderEntry> entries;
        QVERIFY(ReadFolderEntries(dir, entries, EntryKeys::read));
        QCOMPARE(int(entries.size()), Files + 60);
        QSet<QString> seen;
        for (const FolderEntry& entry : entries) {
            struct stat st {
            }, target{};
            const QByteArray native = NativePath(dir + entry.name);
            QCOMPARE(::lstat(native.constData(), &st), 0);
            QVERIFY2(entry.key == FileKeyOfStatus(st, FileKeying::inode), qPrintable(entry.name));
            QCOMPARE(entry.folder, S_ISDIR(st.st_mode));
            QCOMPARE(entry.plainFile,
                     ::stat(native.constData(), &target) == 0 && S_ISREG(target.st_mode));
            seen.insert(entry.name);
        }
        QCOMPARE(seen.size(), Files + 60);
    }

    // A copy goes its own way: changes to it reach neither the original nor its listings.
    void aCopyIsItsOwn() {
        FolderIndex index({{"IMG_001.jpg", true, false, {}}, {"IMG_002.jpg", true, false, {}}});
        const FolderIndex::Listing& pictures = index.listing("*.jpg");
        FolderIndex copy = index;
        copy.renamed("IMG_001.jpg", "A_001.jpg");
        copy.removed("IMG_002.jpg");
        QCOMPARE(copy.listing("*.jpg").entries(), QStringList{"A_001.jpg"});
        QCOMPARE(pictures.entries(), (QStringList{"IMG_001.jpg", "IMG_002.jpg"}));
        QVERIFY(index.contains("IMG_001.jpg") && !index.contains("A_001.jpg"));
        QCOMPARE(index.findIgnoringCase("img_002.JPG")->name, QString("IMG_002.jpg"));
        QVERIFY(!copy.findIgnoringCase("img_002.JPG"));
    }

    // A large listing through many changes reads like a fresh sort of the names it holds.
    void largeListingStaysSorted() {
        QRandomGenerator random(11);
        const auto name = [&] {
            static const QStringList prefixes{"IMG_", "img_", "A_", "z_", "Фото_"};
            static const QStringList tails{".jpg", ".JPG", ".xmp", ".txt"};
            return prefixes[random.bounded(5)] + QString::number(random.bounded(5000)) +
                   tails[random.bounded(4)];
        };
        std::vector<FolderEntry> entries;
        QSet<QString> names;
        while (names.size() < 1000) {
            const QString n = name();
            if (names.contains(n)) continue;
            names.insert(n);
            entries.push_back({n, true, false, {}});
        }
        FolderIndex index(entries);
        const FolderIndex::Listing& listing = index.listing("*.jpg");
        const auto expected = [&] {
            QStringList sorted;
            for (const QString& n : names)
                if (n.endsWith(".jpg", Qt::CaseInsensitive)) sorted.append(n);
            std::sort(sorted.begin(), sorted.end(), ListedBefore);
            return sorted;
        };
        for (int step = 0; step < 12000; ++step) {
            const QString existing = *std::next(names.begin(), random.bounded(int(names.size())));
            const QString fresh = name();
            // Growing first, so that blocks of the listing split, then shrinking until they go.
            const bool growing = step < 4000 || names.size() < 5;
            switch (random.bounded(2) == 0 ? 0 : (growing ? 2 : 1)) {
                case 0:
                    if (names.contains(fresh)) break;
                    index.renamed(existing, fresh);
                    names.remove(existing);
                    names.insert(fresh);
                    break;
                case 1:
                    index.removed(existing);
                    names.remove(existing);
                    break;
                default:
                    index.found({fresh, true, false, {}});
                    names.insert(fresh);
                    break;
            }
            if (step % 500 == 0 || step == 11999) {
                const QStringList sorted = expected();
                QCOMPARE(listing.entries(), sorted);
                QCOMPARE(listing.count(), int(sorted.size()));
                for (int i = 0; i < sorted.size(); i += 97) QCOMPARE(listing.entry(i), sorted[i]);
            }
        }
    }

    // Runs of changes to neighbouring names, among spellings of the same names: every lookup
    // by case answers as if the names were searched afresh, the spelling last to take a name
    // answering for it.
    void neighbouringChangesAmongSpellings() {
        QRandomGenerator random(23);
        const auto spelling = [&](int number) {
            QString n = QStringLiteral("img_%1.jpg").arg(number, 3, 10, QLatin1Char('0'));
            for (QChar& c : n)
                if (random.bounded(3) == 0) c = c.toUpper();
            return n;
        };
        std::vector<QString> arrived;  // the names held, in the order they took them
        std::vector<FolderEntry> entries;
        for (int i = 0; i < 60; ++i) {
            const QString n = spelling(i / 2);
            if (std::find(arrived.begin(), arrived.end(), n) != arrived.end()) continue;
            arrived.push_back(n);
            entries.push_back({n, true, false, {}});
        }
        FolderIndex index(entries);
        int at = 15;  // the walk moves up and down by a number or two, as runs do
        for (int step = 0; step < 3000; ++step) {
            at = std::clamp(at + int(random.bounded(5)) - 2, 0, 30);
            const QString fresh = spelling(at);
            const QString existing = arrived[random.bounded(int(arrived.size()))];
            const bool held = std::find(arrived.begin(), arrived.end(), fresh) != arrived.end();
            if (random.bounded(3) == 0 && arrived.size() > 1) {
                index.removed(existing);
            } else if (held) {
                continue;
            } else if (random.bounded(2) == 0) {
                index.renamed(existing, fresh);
            } else {
                index.found({fresh, true, false, {}});
                arrived.push_back(fresh);
                continue;
            }
            arrived.erase(std::find(arrived.begin(), arrived.end(), existing));
            if (index.contains(fresh) && !held) arrived.push_back(fresh);
            const QString probe = spelling(std::clamp(at + int(random.bounded(3)) - 1, 0, 30));
            QString last;
            bool exact = false, other = false;
            for (const QString& n : arrived) {
                if (n.compare(probe, Qt::CaseInsensitive) != 0) continue;
                last = n;
                (n == probe ? exact : other) = true;
            }
            const FolderEntry* found = index.findIgnoringCase(probe);
            QCOMPARE(found ? found->name : QString(), exact ? probe : last);
            QCOMPARE(index.takenIgnoringCase(probe, probe), other);
        }
        QStringList sorted(arrived.begin(), arrived.end());
        std::sort(sorted.begin(), sorted.end(), ListedBefore);
        QCOMPARE(index.listed("*"), sorted);
    }
};

QTEST_GUILESS_MAIN(FolderIndexTest)
#include "test_folder_index.moc"
