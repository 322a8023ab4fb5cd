// SPDX-License-Identifier: GPL-3.0-or-later
#include <jerror.h>

#include <QtTest>
#include <cstring>

#include "imaging/jpeg_files.h"
#include "imaging/picture_fixtures.h"
#include "imaging/service_commands.h"
#include "platform/errors.h"

using namespace fixtures;

// Checks how DecodeJpegFileOnce reports its outcome: a good JPEG decodes without an exception, a
// path that cannot be opened raises FileError, and data the codec rejects raises JpegError. Each
// test writes its input into its own QTemporaryDir, so the tests share no state. The codec
// failures are table driven: the _data method supplies file contents with the expected libjpeg
// message code, and the method of the same name runs once per row.
class TestServiceCommands : public QObject {
    Q_OBJECT

  private slots:
    void goodFileDecodesQuietly();
    void unopenableFileNamesAbsolutePath();
    void codecFailureGivesMessageNumber_data();
    void codecFailureGivesMessageNumber();
};

void TestServiceCommands::goodFileDecodesQuietly() {
    QTemporaryDir dir;
    SaveJPEGPictureFile(NoisyBitmap(40, 30), dir.path() + '/', "p.jpg", "75");
    DecodeJpegFileOnce(dir.path() + "/p.jpg");
}

void TestServiceCommands::unopenableFileNamesAbsolutePath() {
    QTemporaryDir dir;
    // The exact path only: a file differing in letter case is not taken.
    SaveJPEGPictureFile(NoisyBitmap(4, 4), dir.path() + '/', "P.JPG", "75");
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Stays empty if no FileError arrives, so the comparison below fails in that case too.
    QString message;
    try {
        DecodeJpegFileOnce("P.jpg");
    } catch (const FileError& e) {
        message = e.message();
    }
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the process inside a folder that is about to be deleted.
    QDir::setCurrent(cwd);
    QCOMPARE(message, QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(QFileInfo(dir.path() + "/P.jpg").absoluteFilePath(),
                               QString::fromLocal8Bit(std::strerror(ENOENT))));
}

void TestServiceCommands::codecFailureGivesMessageNumber_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("code");
    QTest::newRow("text file") << QByteArray("hello, world\n") << int(JERR_NO_SOI);
    QTest::newRow("empty file") << QByteArray("") << int(JERR_INPUT_EMPTY);
    // Unlike the two rows above, this one gets past the JPEG header and fails on the colour
    // conversion.
    QTest::newRow("CMYK") << FourComponentJpeg(8, 8, JCS_CMYK) << int(JERR_CONVERSION_NOTIMPL);
}

void TestServiceCommands::codecFailureGivesMessageNumber() {
    QFETCH(QByteArray, contents);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.path() + "/f.jpg", contents));
    try {
        DecodeJpegFileOnce(dir.path() + "/f.jpg");
        QFAIL("no error raised");
    } catch (const JpegError& e) {
        QCOMPARE(e.message(), QStringLiteral("JPEG error #%1").arg(code));
    }
}

QTEST_GUILESS_MAIN(TestServiceCommands)
#include "test_service_commands.moc"
