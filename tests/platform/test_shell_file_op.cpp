/*
 * Runs the shell-style rename and delete on real files in temporary folders. A Shell object holds
 * one request: its rename and remove set the function code, let Rename_FromTo fill the buffers and
 * pointers, then pass the record to SHFileOperationW. The ScriptedDesktop beside them gives the
 * prepared answers and collects questions and messages, so answers must be set before the call.
 * Tests then compare the return code, the files and what the user was told. The buffer tests stop
 * short of SHFileOperationW and touch no file.
 */
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "platform/desktop.h"
#include "platform/fixture.h"
#include "platform/shell_file_op.h"

using namespace fixture;

namespace {

// After Rename_FromTo the record points into from and to, so both buffers must outlive its use and
// stay unresized. A copied Shell would still point into the buffers of the first one.
struct Shell {
    SHFILEOPSTRUCTW op;
    ShellBuffer from = ShellBuffer(ShellBufferChars, u'\0');
    ShellBuffer to = ShellBuffer(ShellBufferChars, u'\0');
    ScriptedDesktop desktop;

    int rename(const QString& source, const QString& target) {
        // Rename_FromTo leaves the function code alone, so it has to be set here.
        op.wFunc = FO_RENAME;
        Rename_FromTo(op, from, to, source, target);
        return SHFileOperationW(op, desktop);
    }
    int remove(const QString& pattern) {
        op.wFunc = FO_DELETE;
        // The empty target clears the second buffer, which then reads as an empty name list.
        Rename_FromTo(op, from, to, pattern, QString());
        return SHFileOperationW(op, desktop);
    }
};

// Also true for a buffer of size zero, so the caller checks the size separately.
bool AllZero(const ShellBuffer& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](char16_t c) { return c == 0; });
}

}  // namespace

class TestShellFileOp : public QObject {
    Q_OBJECT

  private slots:
    void buffersHoldWholePathAndTwoZeros_data();
    void buffersHoldWholePathAndTwoZeros();
    void emptyTargetLeavesToBufferZero();
    void nameListSplitsAtZeros();

    void renameMovesTheFile();
    void renameOntoExistingNameIsRefused_data();
    void renameOntoExistingNameIsRefused();
    void caseOnlyRenameOfTheFileItself();
    void renameToSameNameDoesNothing();
    void renameOfMissingFileIsTold();
    void renameThroughLongPath();
    void otherFunctionsDoNothing();

    void declinedDeletionDeletesNothing();
    void acceptedDeletionTakesMatchesAndNeverFollowsLinks();
    void nothingMatchedIsToldWithoutAsking();
    void failedDeletionIsToldAndTheRestGoesOn();
};

void TestShellFileOp::buffersHoldWholePathAndTwoZeros_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("short") << 20;
    // The two closing zeros count too: 254 characters need 256 places, and 255 need 257.
    QTest::newRow("254 fits the first buffer") << 254;
    QTest::newRow("255 grows it") << 255;
    QTest::newRow("300 grows it") << 300;
}

void TestShellFileOp::buffersHoldWholePathAndTwoZeros() {
    QFETCH(int, length);
    Shell shell;
    // A long path first, so that a later shorter one must clear what it left.
    shell.op.wFunc = FO_RENAME;
    Rename_FromTo(shell.op, shell.from, shell.to, QString(400, u'x'), QString(400, u'y'));

    QString source = "/photos/";
    // Pads the path to the exact length: for 20, the 8 characters of the folder are followed by 12
    // letters.
    source += QString(length - source.size(), u'a');
    const QString target = QString(length, u'b');
    Rename_FromTo(shell.op, shell.from, shell.to, source, target);

    for (const ShellBuffer* buffer : {&shell.from, &shell.to}) {
        QVERIFY(buffer->size() >= std::size_t(ShellBufferChars));
        QVERIFY(buffer->size() >= std::size_t(length) + 2);
        // The whole rest must be zero, not just the two closing places; otherwise letters of the
        // 400-character paths could remain behind them.
        QVERIFY(
            std::all_of(buffer->begin() + length, buffer->end(), [](char16_t c) { return !c; }));
    }
    // Growing a buffer can move its storage, so the pointers must have been taken after the
    // resize.
    QCOMPARE(shell.op.pFrom, shell.from.data());
    QCOMPARE(shell.op.pTo, shell.to.data());
    QCOMPARE(QString::fromUtf16(shell.from.data(), length), source);
    QCOMPARE(ShellNameList(shell.op.pFrom), std::vector<QString>{source});
    QCOMPARE(ShellNameList(shell.op.pTo), std::vector<QString>{target});
    QCOMPARE(shell.op.wFunc, FO_RENAME);  // the record's other fields are not its business
}

void TestShellFileOp::emptyTargetLeavesToBufferZero() {
    Shell shell;
    Rename_FromTo(shell.op, shell.from, shell.to, "/a/IMG_001.jpg", "/a/old.jpg");
    Rename_FromTo(shell.op, shell.from, shell.to, "/a/IMG_*_sm.jpg", QString());
    // The buffer must keep its full first size even with no target, which also keeps the zero
    // check below from passing on nothing.
    QCOMPARE(shell.to.size(), std::size_t(ShellBufferChars));
    QVERIFY(AllZero(shell.to));
    QCOMPARE(shell.op.pTo, shell.to.data());
    QVERIFY(ShellNameList(shell.op.pTo).empty());
}

void TestShellFileOp::nameListSplitsAtZeros() {
    // One zero ends a name and two in a row end the list, so the third path lies beyond the end
    // and must not be read.
    const char16_t list[] = u"/a/one\0/b/two\0\0/c/hidden";
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(ShellNameList(list), (std::vector<QString>{"/a/one", "/b/two"}));
    QVERIFY(ShellNameList(nullptr).empty());
    QVERIFY(ShellNameList(u"").empty());
}

void TestShellFileOp::renameMovesTheFile() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "picture");
    Shell shell;
    QCOMPARE(shell.rename(dir + "IMG_001.jpg", dir + "A_001.jpg"), 0);
    QCOMPARE(ReadFile(dir + "A_001.jpg"), QByteArray("picture"));
    QVERIFY(!Exists(dir + "IMG_001.jpg"));
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestShellFileOp::renameOntoExistingNameIsRefused_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("target");
    QTest::newRow("same name") << "A_001.jpg"
                               << "A_001.jpg";
    // A disk that tells case apart could hold both names, yet the rename is refused as if they
    // were the same.
    QTest::newRow("differs in case") << "a_001.JPG"
                                     << "A_001.jpg";
    // Ignoring case must work beyond ASCII, so Ф and ф count as the same letter.
    QTest::newRow("cyrillic differs in case") << "фото_001.JPG"
                                              << "Фото_001.jpg";
    QTest::newRow("cyrillic in capitals") << "фото_001.jpg"
                                          << "ФОТО_001.jpg";
}

void TestShellFileOp::renameOntoExistingNameIsRefused() {
    QFETCH(QString, existing);
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "source bytes");
    WriteFile(dir + existing, "target bytes");
    Shell shell;
    QVERIFY(shell.rename(dir + "IMG_001.jpg", dir + target) != 0);
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("source bytes"));
    QCOMPARE(ReadFile(dir + existing), QByteArray("target bytes"));
    // Still two entries, so no further file appeared under the requested spelling.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    // The message quotes the requested name without its folder: with a_001.JPG on disk and
    // A_001.jpg asked for, it says A_001.jpg.
    QCOMPARE(shell.desktop.shellMessages,
             QStringList{QStringLiteral("Невозможно переименовать \"IMG_001.jpg\" в \"%1\": файл "
                                        "с таким именем уже существует.")
                             .arg(target)});
}

void TestShellFileOp::caseOnlyRenameOfTheFileItself() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.JPG", "picture");
    Shell shell;
    // The target matches an existing name when case is ignored, but that entry is the source
    // itself, so the rename must go through.
    QCOMPARE(shell.rename(dir + "IMG_001.JPG", dir + "IMG_001.jpg"), 0);
    // The listing shows the spelling stored on disk; an existence check could not tell the two
    // apart where case is ignored.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"IMG_001.jpg"});
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("picture"));
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestShellFileOp::renameToSameNameDoesNothing() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/IMG_001.jpg";
    WriteFile(path, "picture");
    Shell shell;
    // The target exists here too, but as the source itself it counts as success and not as a
    // conflict.
    QCOMPARE(shell.rename(path, path), 0);
    QCOMPARE(ReadFile(path), QByteArray("picture"));
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestShellFileOp::renameOfMissingFileIsTold() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    Shell shell;
    QVERIFY(shell.rename(dir + "IMG_001.jpg", dir + "A_001.jpg") != 0);
    QVERIFY(!Exists(dir + "A_001.jpg"));
    // Checked first, because front() on an empty list is undefined.
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    const QString message = shell.desktop.shellMessages.front();
    // The reason is Russian like the rest of the message, whatever the system's locale.
    QCOMPARE(message, QStringLiteral("Невозможно переименовать \"IMG_001.jpg\" в \"A_001.jpg\": "
                                     "файл или папка не найдены."));
}

void TestShellFileOp::renameThroughLongPath() {
    QTemporaryDir tmp;
    // Each step adds a slash and 60 letters, so a start of 20 characters ends at 325. Single names
    // stay within the usual 255-byte limit while the whole path outgrows the first buffer.
    QString dir = tmp.path();
    while (dir.size() < 300) dir += "/" + QString(60, u'd');
    dir += "/";
    WriteFile(dir + "IMG_001.jpg", "deep");
    Shell shell;
    QCOMPARE(shell.rename(dir + "IMG_001.jpg", dir + "IMG_002.jpg"), 0);
    QCOMPARE(ReadFile(dir + "IMG_002.jpg"), QByteArray("deep"));
    QVERIFY(!Exists(dir + "IMG_001.jpg"));
}

void TestShellFileOp::otherFunctionsDoNothing() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "picture");
    Shell shell;
    // The buffers hold a valid rename, so the function code alone can be the reason for the
    // refusal.
    Rename_FromTo(shell.op, shell.from, shell.to, dir + "IMG_001.jpg", dir + "A_001.jpg");
    shell.op.wFunc = 2;  // a copy, which the program never asks for
    QVERIFY(SHFileOperationW(shell.op, shell.desktop) != 0);
    QVERIFY(Exists(dir + "IMG_001.jpg"));
    QVERIFY(!Exists(dir + "A_001.jpg"));
}

namespace {

// A folder to delete from, and a folder beside it that links point into.
struct DeletionFixture {
    QTemporaryDir tmp;
    QString dir, outside;

    DeletionFixture() {
        dir = tmp.path() + "/photos/";
        outside = tmp.path() + "/outside/";
        WriteFile(dir + "IMG_001.jpg", "1");
        WriteFile(dir + "IMG_002.jpg", "2");
        WriteFile(dir + "IMG_0sub/inner.jpg", "inner");
        WriteFile(dir + "IMG_0sub/deeper/more.jpg", "more");
        // This and the next two names do not begin with IMG_0, though two of them contain it; they
        // must survive the deletion.
        WriteFile(dir + ".IMG_003.jpg", "hidden");
        WriteFile(dir + "other.jpg", "other");
        WriteFile(dir + "xIMG_001.jpg", "x");
        WriteFile(outside + "keep.txt", "keep");
        WriteFile(tmp.path() + "/single.txt", "single");
        // The link's target comes first and the link itself second. Both links in the folder match
        // the pattern, one leading to a folder and one to a file.
        MakeLink(outside, dir + "IMG_0link");
        MakeLink(tmp.path() + "/single.txt", dir + "IMG_0file");
        // A link inside a deleted sub-folder must not be followed either.
        MakeLink(outside, dir + "IMG_0sub/inside_link");
    }
    // Matches five entries: two pictures, one sub-folder and two links.
    QString pattern() const { return dir + "IMG_0*"; }
    // A deletion that followed a link would have removed one of these files, so their contents are
    // read back.
    void verifyOutsideIntact() const {
        QCOMPARE(ReadFile(outside + "keep.txt"), QByteArray("keep"));
        QCOMPARE(ReadFile(tmp.path() + "/single.txt"), QByteArray("single"));
    }
};

}  // namespace

void TestShellFileOp::declinedDeletionDeletesNothing() {
    DeletionFixture f;
    Shell shell;
    shell.desktop.confirmAnswers = {false};
    // A declined question is reported as a nonzero result, although nothing failed.
    QVERIFY(shell.remove(f.pattern()) != 0);

    QCOMPARE(shell.desktop.confirmations.size(), std::size_t(1));
    const auto& asked = shell.desktop.confirmations.front();
    QCOMPARE(asked.pattern, f.pattern());
    QStringList paths;
    QList<bool> folders;
    for (const DeletionItem& item : asked.items) {
        paths.append(item.path);
        folders.append(item.isFolder);
    }
    // Only the direct matches are listed, in name order; the contents of IMG_0sub do not appear as
    // items of their own.
    QCOMPARE(paths, (QStringList{f.dir + "IMG_001.jpg", f.dir + "IMG_002.jpg", f.dir + "IMG_0file",
                                 f.dir + "IMG_0link", f.dir + "IMG_0sub"}));
    // IMG_0link leads to a folder but is not marked as one, since the link itself would be
    // deleted. Only the last item, IMG_0sub, is a real folder.
    QCOMPARE(folders, (QList<bool>{false, false, false, false, true}));

    for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "IMG_0sub/deeper/more.jpg", "IMG_0link",
                             "IMG_0file", ".IMG_003.jpg"})
        QVERIFY2(Exists(f.dir + name), name);
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestShellFileOp::acceptedDeletionTakesMatchesAndNeverFollowsLinks() {
    DeletionFixture f;
    Shell shell;
    shell.desktop.confirmAnswers = {true};
    QCOMPARE(shell.remove(f.pattern()), 0);
    QCOMPARE(shell.desktop.confirmations.size(), std::size_t(1));
    QVERIFY(shell.desktop.shellMessages.isEmpty());

    // Hidden brings in the dot file and System any broken link, so a leftover of either kind would
    // show up here.
    QCOMPARE(QDir(f.dir).entryList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{".IMG_003.jpg", "other.jpg", "xIMG_001.jpg"}));
    f.verifyOutsideIntact();
}

void TestShellFileOp::nothingMatchedIsToldWithoutAsking() {
    DeletionFixture f;
    Shell shell;
    // A yes stands ready, so a question asked by mistake would not be what stops the deletion.
    shell.desktop.confirmAnswers = {true};
    const QString pattern = f.dir + "*_sm.jpg";
    QVERIFY(shell.remove(pattern) != 0);
    QVERIFY(shell.desktop.confirmations.empty());
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    // Unlike the rename messages, this one quotes the full pattern with its folder.
    QVERIFY2(shell.desktop.shellMessages.front().contains("\"" + pattern + "\""),
             qPrintable(shell.desktop.shellMessages.front()));
    QCOMPARE(ReadFile(f.dir + "IMG_001.jpg"), QByteArray("1"));
}

void TestShellFileOp::failedDeletionIsToldAndTheRestGoesOn() {
    if (geteuid() == 0) QSKIP("permissions do not stop the superuser");
    DeletionFixture f;
    // A locked sub-folder: its contents cannot be removed.
    QVERIFY(QFile::setPermissions(f.dir + "IMG_0sub", QFile::ReadOwner | QFile::ExeOwner));
    Shell shell;
    shell.desktop.confirmAnswers = {true};
    // The result is only stored here, because the permissions must be restored first. A failed
    // check would return at once and leave a locked folder that QTemporaryDir could not clear.
    const int result = shell.remove(f.pattern());
    QVERIFY(QFile::setPermissions(f.dir + "IMG_0sub",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(result != 0);
    // One message for the whole sub-folder, although it holds several entries.
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    QVERIFY2(shell.desktop.shellMessages.front().startsWith("Невозможно удалить \""),
             qPrintable(shell.desktop.shellMessages.front()));
    // The failure on the locked folder must not keep the other matches from being deleted.
    QVERIFY(!Exists(f.dir + "IMG_001.jpg"));
    QVERIFY(!Exists(f.dir + "IMG_002.jpg"));
    QVERIFY(Exists(f.dir + "IMG_0sub"));
    f.verifyOutsideIntact();
}

QTEST_GUILESS_MAIN(TestShellFileOp)
#include "test_shell_file_op.moc"
