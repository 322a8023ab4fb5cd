// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "child_process.h"
#include "platform/errors.h"
#include "platform/fixture.h"
#include "platform/ini_file.h"

using namespace fixture;

// Runs IniFile against real files and compares the results with exact text or bytes. Reading is
// driven by a table: each row gives a file's content, the kind of read, a key and a fallback, and
// one test body performs the read. The writing tests change a file through IniFile and then read
// it back whole, so a change to a neighbouring line, a line ending or a foreign byte shows up. The
// rest cover the copy that load() keeps, the size bound, links, a FIFO and failed writes. Each
// test makes its own temporary folder, so no test depends on another having run.
class TestIniFile : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test pairs the two by name: the _data suffix makes this one supply the rows for
    // reading(). Renaming one without the other leaves reading() with nothing to fetch.
    void reading_data();
    void reading();

    void writingFromScratchGivesTheSevenLines();
    void writingKeepsEverythingElse();
    void writingKeepsLineFeedEndings();
    void writingKeepsBytesThatAreNotUtf8();
    void valueWithLineBreakStaysOnOneLine();
    void unwritableFileRaisesFileError();
    void lockedFolderRaisesFileErrorAndKeepsTheFile();

    void loadReadsTheFileOnce();
    void fileBeyondTheBoundIsNotRead();
    void linkIsReplacedByPlainFile();
    void fifoNamedLikeTheFileDoesNotHang();
};

void TestIniFile::reading_data() {
    // Fallback and expected travel as text for all three kinds, with bools as "1" or "0", so one
    // table serves them all.
    QTest::addColumn<QByteArray>("content");  // "<none>" for no file at all
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");

    // Quality and vol_W also stand in [Other] with different values, and the section occurs twice
    // in different case, so a read from the wrong place gives a visibly wrong answer.
    const QByteArray setup =
        "; settings\r\n[Other]\r\nQuality=10\r\nvol_W=1\r\n[Setup]\r\nCB_icon=yes\r\n"
        "CB_max_H=2\r\nCB_max_W=0\r\nQuality=0x50\r\nvol_W=\r\n  Metka  =  _th  \r\n"
        "vol_H=\"227\"\r\nquoted='x y'\r\nodd=\"abc'\r\n[setup]\r\nextra=1\r\n";
    QTest::newRow("missing file, text") << QByteArray("<none>") << "string"
                                        << "vol_W"
                                        << "192"
                                        << "192";
    QTest::newRow("missing file, integer") << QByteArray("<none>") << "int"
                                           << "Quality"
                                           << "75"
                                           << "75";
    QTest::newRow("missing file, bool") << QByteArray("<none>") << "bool"
                                        << "CB_icon"
                                        << "1"
                                        << "1";
    QTest::newRow("missing section") << QByteArray("[Other]\r\nvol_W=5\r\n") << "string"
                                     << "vol_W"
                                     << "192"
                                     << "192";
    QTest::newRow("missing key") << setup << "string"
                                 << "nothing"
                                 << "dflt"
                                 << "dflt";
    // A key that is present with nothing after the equals sign counts as a value, so the fallback
    // 192 must not appear.
    QTest::newRow("empty value is empty") << setup << "string"
                                          << "vol_W"
                                          << "192"
                                          << "";
    QTest::newRow("names ignore case, blanks trimmed") << setup << "string"
                                                       << "METKA"
                                                       << "_sm"
                                                       << "_th";
    QTest::newRow("double quotes dropped") << setup << "string"
                                           << "vol_H"
                                           << ""
                                           << "227";
    QTest::newRow("single quotes dropped") << setup << "string"
                                           << "quoted"
                                           << ""
                                           << "x y";
    // The value opens with a double quote and ends with a single one; quotes go only as a matching
    // pair, so both stay.
    QTest::newRow("unmatched quotes kept") << setup << "string"
                                           << "odd"
                                           << ""
                                           << "\"abc'";
    // The key stands in the second section, whose name matches ignoring case. The search ends with
    // the first such section, so the fallback comes back.
    QTest::newRow("first section of the name") << setup << "string"
                                               << "extra"
                                               << "none"
                                               << "none";
    // The word yes is not a number, so the fallback decides. This row and the next use opposite
    // fallbacks; with one alone, a reader that took yes for true or for false could still pass.
    QTest::newRow("bool yes gives default true") << setup << "bool"
                                                 << "CB_icon"
                                                 << "1"
                                                 << "1";
    QTest::newRow("bool yes gives default false") << setup << "bool"
                                                  << "CB_icon"
                                                  << "0"
                                                  << "0";
    QTest::newRow("bool 2 is true") << setup << "bool"
                                    << "CB_max_H"
                                    << "0"
                                    << "1";
    QTest::newRow("bool 0 is false") << setup << "bool"
                                     << "CB_max_W"
                                     << "1"
                                     << "0";
    // 0x50 is 5 * 16 = 80, which differs from both the fallback 75 and the 10 in [Other].
    QTest::newRow("integer in hex") << setup << "int"
                                    << "Quality"
                                    << "75"
                                    << "80";
    QTest::newRow("integer abc gives default") << QByteArray("[Setup]\nQuality=abc\n") << "int"
                                               << "Quality"
                                               << "75"
                                               << "75";
    // The same empty vol_W that reads as empty text is no integer, so here the fallback is used.
    QTest::newRow("integer empty gives default") << setup << "int"
                                                 << "vol_W"
                                                 << "75"
                                                 << "75";
}

void TestIniFile::reading() {
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    if (content != "<none>") WriteFile(path, content);
    const IniFile ini(path);
    QString got;
    // The three branches spell the section Setup, setup and SETUP, so the rows also check that
    // section names ignore case.
    if (kind == "string")
        got = ini.readString("Setup", key, fallback);
    else if (kind == "int")
        got = QString::number(ini.readInteger("setup", key, fallback.toInt()));
    else
        got = ini.readBool("SETUP", key, fallback == "1") ? "1" : "0";
    QCOMPARE(got, expected);
}

void TestIniFile::writingFromScratchGivesTheSevenLines() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    IniFile ini(path);
    ini.writeBool("Setup", "CB_icon", true);
    ini.writeBool("Setup", "CB_max_W", true);
    ini.writeBool("Setup", "CB_max_H", false);
    ini.writeString("Setup", "vol_W", "192");
    ini.writeString("Setup", "vol_H", "");
    ini.writeString("Setup", "metka", "_sm");
    ini.writeInteger("Setup", "Quality", 75);
    // The object is still alive here, so each write must have reached the file by itself and not
    // wait for a destructor. Keys stand in the order they were first written, and a new file gets
    // CRLF endings.
    QCOMPARE(ReadFile(path), QByteArray("[Setup]\r\nCB_icon=1\r\nCB_max_W=1\r\nCB_max_H=0\r\n"
                                        "vol_W=192\r\nvol_H=\r\nmetka=_sm\r\nQuality=75\r\n"));
    QCOMPARE(ini.readString("Setup", "vol_H", "227"), QString());
    QCOMPARE(ini.readInteger("Setup", "Quality", 0), 75);
    // The fallback is the opposite of the stored 0, so a false answer must come from the file.
    QVERIFY(!ini.readBool("Setup", "CB_max_H", true));
}

void TestIniFile::writingKeepsEverythingElse() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    WriteFile(path,
              "; written by hand\r\n[Other]\r\nQuality=10\r\n\r\n[ setup ]\r\n  quality = 50 \r\n"
              "vol_W=100\r\n\r\n[Last]\r\nx=1");
    IniFile ini(path);
    // The header with blanks inside its brackets still matches. The line is replaced whole, so the
    // indentation, the inner blanks and the old spelling of the key all go.
    ini.writeInteger("Setup", "Quality", -3);
    // A new key goes after the last key of its section and before the blank line that parts it
    // from [Last].
    ini.writeString("Setup", "metka", "_th");
    // The last line, x=1, has no line ending. It must get one first, or the new header would run
    // on as x=1[Fresh].
    ini.writeString("Fresh", "key", "v");
    QCOMPARE(
        ReadFile(path),
        QByteArray("; written by hand\r\n[Other]\r\nQuality=10\r\n\r\n[ setup ]\r\nQuality=-3\r\n"
                   "vol_W=100\r\nmetka=_th\r\n\r\n[Last]\r\nx=1\r\n[Fresh]\r\nkey=v\r\n"));
    QCOMPARE(ini.readInteger("Other", "Quality", 0), 10);
}

void TestIniFile::writingKeepsLineFeedEndings() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    WriteFile(path, "[Setup]\nvol_W=1\n");
    IniFile ini(path);
    ini.writeString("Setup", "vol_H", "2");
    // The added line takes the ending the file already uses, not the CRLF of a new file.
    QCOMPARE(ReadFile(path), QByteArray("[Setup]\nvol_W=1\nvol_H=2\n"));
}

void TestIniFile::writingKeepsBytesThatAreNotUtf8() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    // A lone 0xE9 byte is not valid UTF-8. Decoding the whole file to text and encoding it again
    // would change it, so untouched lines must be carried as bytes.
    const QByteArray latin1Line = "; caf\xe9\r\n";
    WriteFile(path, latin1Line + "[Setup]\r\nmetka=_sm\r\n");
    IniFile ini(path);
    ini.writeString("Setup", "metka", "_мини");
    QCOMPARE(ReadFile(path), latin1Line + "[Setup]\r\nmetka=" + QString("_мини").toUtf8() + "\r\n");
    QCOMPARE(ini.readString("Setup", "metka", ""), QString("_мини"));
}

void TestIniFile::valueWithLineBreakStaysOnOneLine() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    IniFile ini(path);
    // If the breaks were written as they are, the file would gain a real [Evil] section with
    // Quality=1, and the first read below would return 1 instead of the fallback.
    ini.writeString("Setup", "metka", "a\r\n[Evil]\nQuality=1");
    ini.writeString("Setup", "Quality", "75");
    QCOMPARE(ini.readString("Evil", "Quality", "none"), QString("none"));
    QCOMPARE(ini.readString("Setup", "Quality", ""), QString("75"));
}

void TestIniFile::unwritableFileRaisesFileError() {
    QTemporaryDir tmp;
    // A regular file in place of the folder stops any writer, the superuser included.
    WriteFile(tmp.path() + "/blocker", "not a folder");
    const QString path = tmp.path() + "/blocker/tolvek_jpg.ini";
    IniFile ini(path);
    try {
        ini.writeBool("Setup", "CB_icon", true);
        QFAIL("no error raised");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), QString("Unable to write to %1").arg(path));
    }
    QCOMPARE(ReadFile(tmp.path() + "/blocker"), QByteArray("not a folder"));
}

void TestIniFile::lockedFolderRaisesFileErrorAndKeepsTheFile() {
    if (geteuid() == 0) QSKIP("permissions do not stop the superuser");
    QTemporaryDir tmp;
    const QString locked = tmp.path() + "/locked";
    WriteFile(locked + "/tolvek_jpg.ini", "[Setup]\r\nQuality=75\r\n");
    // The folder can be read and entered but not written, so no name in it can be created or
    // replaced. The file itself stays writable, so a writer that overwrote it in place would
    // succeed and fail this test.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    IniFile lockedIni(locked + "/tolvek_jpg.ini");
    bool raised = false;
    try {
        lockedIni.writeInteger("Setup", "Quality", 80);
    } catch (const FileError& e) {
        raised = e.message() == "Unable to write to " + locked + "/tolvek_jpg.ini";
    }
    // Access is given back before the outcome is checked, because a failed check returns at once
    // and the temporary folder could then not be cleaned up. That is why the catch block just sets
    // a flag.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(raised);
    QCOMPARE(ReadFile(locked + "/tolvek_jpg.ini"), QByteArray("[Setup]\r\nQuality=75\r\n"));
}

void TestIniFile::loadReadsTheFileOnce() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    WriteFile(path, "[Setup]\r\nvol_W=5\r\nmetka=_a\r\n");
    IniFile ini(path);
    QCOMPARE(ini.load(), IniFileState::Read);
    // Keys read after the load come from what it read, not from the file as it is now.
    WriteFile(path, "[Setup]\r\nvol_W=6\r\n");
    QCOMPARE(ini.readString("Setup", "vol_W", ""), QString("5"));
    QCOMPARE(ini.readString("Setup", "metka", ""), QString("_a"));
    // A write works on the file as it is and drops the copy.
    ini.writeString("Setup", "vol_H", "7");
    // Had the write started from the loaded copy, the file would hold vol_W=5 and metka=_a again,
    // undoing the change made in between.
    QCOMPARE(ReadFile(path), QByteArray("[Setup]\r\nvol_W=6\r\nvol_H=7\r\n"));
    QCOMPARE(ini.readString("Setup", "vol_W", ""), QString("6"));
}

void TestIniFile::fileBeyondTheBoundIsNotRead() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    // Keys at its start, then a hole that takes no disk.
    WriteFile(path, "[Setup]\r\nvol_W=5\r\n; ");
    // A file of exactly the bound is still read. The added zero bytes continue the comment line
    // begun above, so they form no key.
    QVERIFY(QFile::resize(path, MaxIniFileBytes));
    IniFile ini(path);
    QCOMPARE(ini.load(), IniFileState::Read);
    QCOMPARE(ini.readString("Setup", "vol_W", "192"), QString("5"));

    // 1536 << 20 is 1,610,612,736 bytes.
    QVERIFY(QFile::resize(path, qint64{1536} << 20));
    QCOMPARE(ini.load(), IniFileState::TooLarge);
    // The second load on the same object must also drop the 5 kept by the first.
    QCOMPARE(ini.readString("Setup", "vol_W", "192"), QString("192"));
    // A fresh object that never called load() keeps to the same bound.
    QCOMPARE(IniFile(path).readString("Setup", "vol_W", "192"), QString("192"));
    // Written afresh: what it held was never read, so nothing of it is kept.
    ini.writeString("Setup", "metka", "_sm");
    QCOMPARE(ReadFile(path), QByteArray("[Setup]\r\nmetka=_sm\r\n"));
}

void TestIniFile::linkIsReplacedByPlainFile() {
    QTemporaryDir tmp;
    const QString elsewhere = tmp.path() + "/elsewhere/doc.txt";
    WriteFile(elsewhere, "[Setup]\r\nvol_W=5\r\n");
    const QString path = tmp.path() + "/program/tolvek_jpg.ini";
    MakeFolder(tmp.path() + "/program");
    // A relative target is resolved from the folder that holds the link, hence the step up out of
    // program.
    MakeLink("../elsewhere/doc.txt", path);

    IniFile ini(path);
    QCOMPARE(ini.readString("Setup", "vol_W", ""), QString("5"));  // reading through it is fine
    ini.writeString("Setup", "metka", "_sm");
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(ReadFile(path), QByteArray("[Setup]\r\nvol_W=5\r\nmetka=_sm\r\n"));
    // The new content took the link's place; the file it pointed at keeps its old bytes.
    QCOMPARE(ReadFile(elsewhere), QByteArray("[Setup]\r\nvol_W=5\r\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(tmp.path() + "/program")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"tolvek_jpg.ini"});
}

void TestIniFile::fifoNamedLikeTheFileDoesNotHang() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tolvek_jpg.ini";
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The steps
    // therefore run in a child process, whose exit code tells which one went wrong: 1 for the
    // load, 2 for a read without a load, 3 for a write that raised nothing.
    const child::Outcome outcome = child::Run(
        [&] {
            IniFile ini(path);
            if (ini.load() != IniFileState::Unreadable) return 1;
            if (IniFile(path).readString("Setup", "vol_W", "192") != "192") return 2;
            try {
                ini.writeString("Setup", "vol_W", "1");
            } catch (const FileError&) {
                return 0;
            }
            return 3;
        },
        30);
    // The exit code means something only after a normal exit, so this is checked first.
    QVERIFY2(outcome.exited, qPrintable(QString("signal %1").arg(outcome.signal)));
    QCOMPARE(outcome.code, 0);
}

// The tests need no display, so a main without a GUI is enough. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
