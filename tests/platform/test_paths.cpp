// SPDX-License-Identifier: GPL-3.0-or-later
// Path splitting, folder creation and the case-insensitive file lookup.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/errors.h"
#include "platform/paths.h"

namespace {
// Creates an empty file, or empties one that exists. A failed QVERIFY returns from this helper
// only, so the calling test runs on with the failure already recorded.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
}  // namespace

// The split and native-name tests are table-driven and work on text alone; the others build real
// entries in a temporary folder that is removed when the test ends.
class PathsTest : public QObject {
    Q_OBJECT
  private slots:
    void split_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("full") << "/photos/IMG_005.jpg"
                              << "/photos/"
                              << "IMG_005.jpg";
        // Without a separator the folder part is empty and the whole text is the name. In each row
        // folder plus name gives the path back.
        QTest::newRow("no folder") << "IMG_005.jpg"
                                   << ""
                                   << "IMG_005.jpg";
        QTest::newRow("ends in separator") << "/photos/"
                                           << "/photos/"
                                           << "";
        QTest::newRow("cyrillic") << "/фото/Отпуск_001.jpg"
                                  << "/фото/"
                                  << "Отпуск_001.jpg";
    }
    void split() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(ExtractFilePath(path), folder);
        QCOMPARE(ExtractFileName(path), name);
    }

    void directories() {
        QTemporaryDir tmp;
        const QString base = tmp.path() + "/";
        QVERIFY(DirectoryExists(base));
        QVERIFY(DirectoryExists(tmp.path()));
        QVERIFY(!DirectoryExists(base + "missing/"));
        QVERIFY(!DirectoryExists(""));
        touch(base + "file");
        // The path exists but is a plain file, so existence alone is not enough.
        QVERIFY(!DirectoryExists(base + "file"));

        QVERIFY(ForceDirectories(base + "a/b/c/"));
        QVERIFY(DirectoryExists(base + "a/b/c"));
        QVERIFY(ForceDirectories(base + "a/b/c/"));      // already there
        QVERIFY(!ForceDirectories(base + "file/sub/"));  // a parent is a file
        // An empty path throws, whereas the path blocked by a file just above only returns false;
        // callers have to handle both.
        QVERIFY_THROWS_EXCEPTION(FileError, ForceDirectories(""));
        QCOMPARE(IncludeTrailingPathDelimiter("/x"), QStringLiteral("/x/"));
        QCOMPARE(IncludeTrailingPathDelimiter("/x/"), QStringLiteral("/x/"));
    }

    void caseInsensitiveLookup() {
        QTemporaryDir tmp;
        const QString base = tmp.path() + "/";
        touch(base + "DSC_0412.JPG");
        touch(base + "exact.jpg");
        // This name differs from the one before only in case, so the test needs a disk that tells
        // case apart. Elsewhere this call would reopen exact.jpg and the ambiguous lookup below
        // would find one match.
        touch(base + "Exact.JPG");
        touch(base + "twin.jpg.x");

        // The result carries the spelling found on disk, not the one asked for.
        QCOMPARE(ResolvePathIgnoringCase(base, "DSC_0412.jpg"), base + "DSC_0412.JPG");
        // An exact spelling wins, even though Exact.JPG also matches once case is ignored.
        QCOMPARE(ResolvePathIgnoringCase(base, "exact.jpg"), base + "exact.jpg");
        QCOMPARE(ResolvePathIgnoringCase(base, "missing.jpg"), QString());
        // An empty name must not resolve to the folder itself.
        QCOMPARE(ResolvePathIgnoringCase(base, ""), QString());
        // Two names that differ only in case: neither is guessed.
        QCOMPARE(ResolvePathIgnoringCase(base, "EXACT.jpg"), QString());
    }

    // Any bytes a folder may hold come back as the same bytes; valid UTF-8 reads as itself.
    void nativeNamesAreLossless_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // The text meant for the user, with U+FFFD for each byte that is not part of valid UTF-8.
        // It cannot be turned back into the bytes, so it is kept apart from the decoded name.
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("IMG_001.jpg") << true << "IMG_001.jpg";
        QTest::newRow("cyrillic") << QByteArray("Фото_001.jpg") << true << "Фото_001.jpg";
        QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x93\xb7.jpg") << true
                                             << QString::fromUtf8("\xf0\x9f\x93\xb7.jpg");
        // The letter t is no hex digit, so the escape ends after e9. Each of the two stray bytes
        // shows as one mark.
        QTest::newRow("latin-1 byte") << QByteArray("IMG_\xe9t\xe9.jpg") << false
                                      << QString::fromUtf16(u"IMG_\uFFFDt\uFFFD.jpg");
        QTest::newRow("lone continuation") << QByteArray("\x80") << false << QString(QChar(0xFFFD));
        // C0 AF is a two-byte spelling of the slash, which UTF-8 forbids. Decoding it as a slash
        // would put a separator inside a name.
        QTest::newRow("overlong slash")
            << QByteArray("a\xc0\xaf") << false << QString::fromUtf16(u"a\uFFFD\uFFFD");
        // ED B2 80 would decode to U+DC80, a surrogate, which UTF-8 does not allow; the three
        // bytes give three marks.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xb2\x80") << false << QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD");
        QTest::newRow("cut short at the end")
            << QByteArray("IMG_\xd0") << false << QString::fromUtf16(u"IMG_\uFFFD");
        // F4 90 80 80 would be 0x110000, one past the last code point, so all four bytes count as
        // invalid.
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false
                                        << QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("valid then invalid")
            << QByteArray("Ж\xffЖ") << false << QString::fromUtf16(u"Ж\uFFFDЖ");
    }
    void nativeNamesAreLossless() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, shown);
        const QString text = DecodeNativeName(bytes);
        QCOMPARE(NativePath(text), bytes);
        // The bytes must also come back when the name sits inside a longer path.
        QCOMPARE(NativePath(QStringLiteral("/a/") + text + QStringLiteral("/b")),
                 "/a/" + bytes + "/b");
        if (valid) QCOMPARE(text, QString::fromUtf8(bytes));
        QCOMPARE(DisplayName(text), shown);
        // Two different names never decode alike.
        QVERIFY(DecodeNativeName(bytes + "x") != text);
    }

    void lookupFindsNamesThatAreNotUtf8() {
        QTemporaryDir tmp;
        const QByteArray folder = QFile::encodeName(tmp.path()) + "/";
        const QByteArray name("DSC_\xff.JPG");
        // The system call takes the name as raw bytes, so creating the file does not depend on how
        // Qt encodes names. FF never occurs in UTF-8.
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString base = tmp.path() + "/";
        // The letters match without regard to case, while the FF byte must match itself after
        // decoding.
        const QString found =
            ResolvePathIgnoringCase(base, DecodeNativeName(QByteArray("dsc_\xff.jpg")));
        QCOMPARE(NativePath(found), folder + name);
        // Removing the file by its bytes leaves the folder empty for QTemporaryDir to clear away.
        QCOMPARE(::unlink((folder + name).constData()), 0);
    }
};

QTEST_APPLESS_MAIN(PathsTest)
#include "test_paths.moc"
