// Path splitting, folder creation and the case-insensitive file lookup.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/errors.h"
#include "platform/paths.h"

namespace {
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
}  // namespace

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
        QVERIFY(!DirectoryExists(base + "file"));

        QVERIFY(ForceDirectories(base + "a/b/c/"));
        QVERIFY(DirectoryExists(base + "a/b/c"));
        QVERIFY(ForceDirectories(base + "a/b/c/"));      // already there
        QVERIFY(!ForceDirectories(base + "file/sub/"));  // a parent is a file
        QVERIFY_THROWS_EXCEPTION(FileError, ForceDirectories(""));
        QCOMPARE(IncludeTrailingPathDelimiter("/x"), QStringLiteral("/x/"));
        QCOMPARE(IncludeTrailingPathDelimiter("/x/"), QStringLiteral("/x/"));
    }

    void caseInsensitiveLookup() {
        QTemporaryDir tmp;
        const QString base = tmp.path() + "/";
        touch(base + "DSC_0412.JPG");
        touch(base + "exact.jpg");
        touch(base + "Exact.JPG");
        touch(base + "twin.jpg.x");

        QCOMPARE(ResolvePathIgnoringCase(base, "DSC_0412.jpg"), base + "DSC_0412.JPG");
        QCOMPARE(ResolvePathIgnoringCase(base, "exact.jpg"), base + "exact.jpg");
        QCOMPARE(ResolvePathIgnoringCase(base, "missing.jpg"), QString());
        QCOMPARE(ResolvePathIgnoringCase(base, ""), QString());
        // Two names that differ only in case: neither is guessed.
        QCOMPARE(ResolvePathIgnoringCase(base, "EXACT.jpg"), QString());
    }
};

QTEST_APPLESS_MAIN(PathsTest)
#include "test_paths.moc"
