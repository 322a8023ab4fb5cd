// SPDX-License-Identifier: GPL-3.0-or-later
// Names that are not valid UTF-8 are listed, renamed, renumbered and deleted like any
// other; the bytes on disk are carried through unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QtTest>

#include "platform/paths.h"
#include "series/series_fixture.h"

namespace {

// The names of the rig's folder as bytes, sorted.
QList<QByteArray> RawNames(const QString& folder) {
    QList<QByteArray> names;
    DIR* dir = opendir(NativePath(folder).constData());
    // A folder that cannot be opened gives an empty list, just as an empty one does, so the
    // caller's comparison with the expected names is what fails.
    if (!dir) return names;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.append(QByteArray(e->d_name));
    closedir(dir);
    // readdir returns entries in no set order. Sorting by byte value makes the result comparable,
    // so the expected lists below must be in byte order too, with \xfe before \xff.
    std::sort(names.begin(), names.end());
    return names;
}

void MakeRaw(const QString& folder, const QByteArray& name) {
    const int fd = ::open((NativePath(folder) + name).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY2(fd >= 0, name.constData());
    // Each file holds its own name as its content, so none of them is a decodable picture.
    QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
    ::close(fd);
}

// Qt cannot remove such names itself when the temporary folder goes.
void RemoveRaw(const QString& folder) {
    // The names are collected and the directory closed before the first unlink, so the listing is
    // not disturbed by the removals. Names starting with a dot are not listed and so stay.
    for (const QByteArray& name : RawNames(folder))
        ::unlink((NativePath(folder) + name).constData());
}

}  // namespace

class OddNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void operationsCarryTheBytes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QList<QByteArray>>("before");
        QTest::addColumn<QList<QByteArray>>("after");
        QTest::newRow("rename") << int(opRename) << "IMG_"
                                << QList<QByteArray>{"IMG_001\xff.jpg", "IMG_002\xe9t\xe9.jpg"}
                                << QList<QByteArray>{"Trip_001\xff.jpg", "Trip_002\xe9t\xe9.jpg"};
        // With the first file as reference and a count of 1, both numbers move up by one: 001
        // becomes 002, and 002 becomes 003 with its \xff kept.
        QTest::newRow("reserve") << int(opReserve) << "\xd0\xa4_"
                                 << QList<QByteArray>{"\xd0\xa4_001.jpg", "\xd0\xa4_002\xff.jpg"}
                                 << QList<QByteArray>{"\xd0\xa4_002.jpg", "\xd0\xa4_003\xff.jpg"};
        // The literals are split after \xff and \xfe because a hex escape would otherwise take in
        // the digit that follows. The \xfe name sorts first and becomes A_001; the \xff picture
        // becomes A_002, keeping its upper-case extension, and its .xmp companion follows it.
        QTest::newRow("renumbering")
            << int(opThumbs) << "A_"
            << QList<QByteArray>{"DSC_\xff" "1.JPG", "DSC_\xff" "1.JPG.xmp", "DSC_\xfe" "2.jpg"}
            << QList<QByteArray>{"A_001.jpg", "A_002.JPG", "A_002.JPG.xmp"};
    }
    void operationsCarryTheBytes() {
        QFETCH(int, index);
        QFETCH(QString, prefix);
        QFETCH(QList<QByteArray>, before);
        QFETCH(QList<QByteArray>, after);
        SeriesRig rig;
        for (const QByteArray& name : before) MakeRaw(rig.folder(), name);
        rig.state.dialogFilter = QStringLiteral("*.*");
        RunInputs in = rig.inputs();
        // The prefix goes through the same decoding as names from the disk, so that the two can
        // match.
        in.prefix = DecodeNativeName(prefix.toUtf8());
        in.newPrefix = QStringLiteral("Trip_");
        in.referenceName = DecodeNativeName(before.front());
        in.reserveCount = QStringLiteral("1");
        in.thumbnails.widthLimit = QStringLiteral("192");
        QCOMPARE(rig.runCatching(index, in), QString());
        const QList<QByteArray> names = RawNames(rig.folder());
        // Removal comes before the comparison, since a failing QCOMPARE returns at once and would
        // leave the files behind.
        RemoveRaw(rig.folder());
        QCOMPARE(names, after);
        QVERIFY(rig.desktop.shellMessages.isEmpty());
    }

    // The deletion lists such names, shows them readably, and takes every one it listed.
    void deletionTakesWhatItListed() {
        SeriesRig rig;
        const QList<QByteArray> names{"IMG_001\xff.jpg", "IMG_002.jpg", "IMG_\xe9.txt", "keep\xff"};
        for (const QByteArray& name : names) MakeRaw(rig.folder(), name);
        RunInputs in = rig.inputs();
        in.prefix = QStringLiteral("IMG_");
        in.deleteToTrash = false;
        rig.run(opDelGroup, in);
        // The three IMG_ names are listed whatever their extension; the keep name lacks the
        // prefix.
        QCOMPARE(rig.list.count(), 3);
        // The answer has to be in place before deleteListed asks for confirmation.
        rig.desktop.confirmAnswers = {true};
        rig.engine.deleteListed(opDelGroup, in, rig.view);
        const QList<QByteArray> left = RawNames(rig.folder());
        RemoveRaw(rig.folder());
        QCOMPARE(left, QList<QByteArray>{"keep\xff"});
        QVERIFY(rig.desktop.shellMessages.isEmpty());
        QCOMPARE(rig.desktop.confirmations.size(), std::size_t(1));
        QStringList shown;
        for (const DeletionItem& item : rig.desktop.confirmations.front().items)
            shown.append(DisplayName(ExtractFileName(item.path)));
        // Each undecodable byte is shown as one U+FFFD, while the deletion still reached the real
        // name.
        QCOMPARE(shown, (QStringList{QString::fromUtf16(u"IMG_001\uFFFD.jpg"), "IMG_002.jpg",
                                     QString::fromUtf16(u"IMG_\uFFFD.txt")}));
    }
};

QTEST_GUILESS_MAIN(OddNamesTest)
#include "test_odd_names.moc"
