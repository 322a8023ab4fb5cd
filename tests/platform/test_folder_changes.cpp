// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <utility>

#include "platform/desktop.h"
#include "platform/fixture.h"
#include "platform/folder_changes.h"
#include "platform/paths.h"
#include "scripted_desktop.h"

using namespace fixture;

namespace {

// One run's folder handle and a scripted desktop, the way a run uses them.
struct Shell {
    // The run reads the folder while it is being built, so a test puts its files in place first. A
    // file added afterwards counts as one that another program put there.
    explicit Shell(const QString& folder) : changes(folder) {}
    FolderChanges changes;
    ScriptedDesktop desktop;

    // An empty message is not passed on, so `shellMessages` holds just what the user would be
    // told. This is what lets a test count messages: a refusal that was already explained returns
    // its outcome with an empty text and adds nothing here.
    ChangeOutcome rename(const QString& source, const QString& target) {
        const ChangeResult result = changes.rename({source, target});
        if (!result.message.isEmpty()) desktop.shellMessages.append(result.message);
        return result.outcome;
    }
    // The question goes to the scripted desktop, so a test must fill `confirmAnswers` beforehand;
    // with no answer left the deletion is declined. The default mode deletes for good and does not
    // involve the trash.
    bool remove(const QString& pattern, DeletionMode mode = DeletionMode::forGood) {
        return DeleteMatching(changes, pattern, desktop, mode);
    }
};

// Records what a run's changes are seen doing.
struct RecordingObserver : ChangeObserver {
    QStringList events;
    // Keeps the size of the plan alone; the requests themselves show up later, one by one, through
    // `renamed`.
    void planned(const std::vector<RenameRequest>& requests) override {
        events.append(QStringLiteral("planned %1").arg(requests.size()));
    }
    // The outcome is written as its number, so an expected string has to be built with
    // `int(ChangeOutcome::...)` too. Refused renames arrive here just like successful ones.
    void renamed(const RenameRequest& request, const ChangeResult& result) override {
        events.append(QStringLiteral("renamed %1 %2 %3")
                          .arg(request.source, request.target)
                          .arg(int(result.outcome)));
    }
    // The path is cut down to the file name because it starts with a temporary folder whose name
    // differs from run to run.
    void deleted(const DeletionItem& item, DeletionMode, const ChangeResult& result) override {
        events.append(QStringLiteral("deleted %1 %2")
                          .arg(ExtractFileName(item.path))
                          .arg(int(result.outcome)));
    }
};

// Answers in the kernel's place where a test says so and passes the rest on, recording the
// calls in order: "flag", "link", "unlink", "claim <name>", "stat <name>", "rename". With
// `ignoresCase` it answers as the kernel's FAT driver does: a name in other letter case finds
// the same entry, and a plain rename onto the source's own name in other letters succeeds
// and changes nothing.
struct SimulatedCalls : FolderCalls {
    // Each holds an errno value to return in place of the real call, and 0 lets the call through.
    // `flagError` belongs to `renameNoReplace` and `claimError` to `createEmpty`. The error
    // travels as the return value, so `errno` plays no part here.
    int flagError = 0, linkError = 0, unlinkError = 0, renameError = 0, claimError = 0;
    bool ignoresCase = false;
    bool unlinkFailsOnce = false;        // only the first unlink meets `unlinkError`
    std::function<void()> beforeChange;  // runs right before the call that changes the folder
    QStringList calls;

    void changing() {
        // The hook is emptied before it runs, so it fires once although a single rename may try
        // several calls in turn. It fires at the first changing call, even when that call then
        // returns a simulated error: with `flagError` set, the hook's file is already there when
        // the link or the claim is tried.
        if (beforeChange) std::exchange(beforeChange, nullptr)();
    }
    // The entry that bears `name` ignoring case, when the disk ignores it.
    static QString spelling(int fd, const char* name) {
        return fixture::SpellingIgnoringCase(fd, name);
    }
    // The folder is listed anew at each call, so a file that the hook has just created is seen.
    // The source's own entry counts as well: asked for "IMG_001.jpg" while the folder holds
    // "img_001.jpg", this says taken, which is how a case-only rename comes to meet EEXIST.
    bool takenIgnoringCase(int fd, const char* name) const {
        return ignoresCase && !spelling(fd, name).isEmpty();
    }
    static bool sameIgnoringCase(const char* a, const char* b) {
        return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
    }
    // The order of the steps matters. The hook comes before the look at the target, so a file that
    // appears at the last moment is met with EEXIST; the simulated error comes before that look,
    // because a disk without this call says so whatever the folder holds.
    int renameNoReplace(int fd, const char* from, const char* to) override {
        calls << "flag";
        changing();
        if (flagError) return flagError;
        if (takenIgnoringCase(fd, to)) return EEXIST;
        return FolderCalls::renameNoReplace(fd, from, to);
    }
    // Unlike the other ways, this one does not ask whether `to` is taken, since a plain rename
    // replaces its target. That is why the run has to claim the new name before it comes here.
    int rename(int fd, const char* from, const char* to) override {
        calls << "rename";
        changing();
        if (renameError) return renameError;
        if (ignoresCase && sameIgnoringCase(from, to)) return 0;
        return FolderCalls::rename(fd, from, to);
    }
    // A hard link refuses a name that exists, so this way needs no claim beforehand. Both names
    // lead to the file until the old one is unlinked.
    int link(int fd, const char* from, const char* to) override {
        calls << "link";
        changing();
        if (linkError) return linkError;
        if (takenIgnoringCase(fd, to)) return EEXIST;
        return FolderCalls::link(fd, from, to);
    }
    int unlink(int fd, const char* name) override {
        calls << "unlink";
        // With `unlinkFailsOnce` the stored error is swapped for 0 as it is used, so the first
        // unlink fails and the next one reaches the disk. Without it the error stays and meets
        // each later unlink too.
        const int error = unlinkFailsOnce ? std::exchange(unlinkError, 0) : unlinkError;
        return error ? error : FolderCalls::unlink(fd, name);
    }
    // The name is recorded along with the call, so a test can tell a claim on the new name from a
    // claim on some other one.
    int createEmpty(int fd, const char* name) override {
        calls << QStringLiteral("claim %1").arg(name);
        changing();
        if (claimError) return claimError;
        if (takenIgnoringCase(fd, name)) return EEXIST;
        return FolderCalls::createEmpty(fd, name);
    }
    int stat(int fd, const char* name, struct stat& st) override {
        calls << QStringLiteral("stat %1").arg(name);
        const int error = FolderCalls::stat(fd, name, st);
        // The exact spelling is tried first, and a lookup that ignores case follows when that
        // finds nothing. Where the real folder holds both "img" and "IMG", each name therefore
        // finds its own file; where it holds one of them, both names find that one. Errors other
        // than ENOENT are passed on as they are.
        if (error != ENOENT || !ignoresCase) return error;
        const QString found = spelling(fd, name);
        return found.isEmpty() ? error : FolderCalls::stat(fd, found.toUtf8().constData(), st);
    }
};

// Keeps the steps a rename tells before it takes them.
struct StepObserver : RecordingObserver {
    std::vector<RenameStep> steps;
    void aboutTo(const RenameStep& step) override { steps.push_back(step); }
};

}  // namespace

// Drives `FolderChanges` and `DeleteMatching` against real files, and judges them by the outcome,
// the exact message and what the folder holds afterwards. Each test builds its own temporary
// folder, so none depends on another. Tests of ordinary behaviour let the real calls through;
// tests of particular disks pass a `SimulatedCalls`, declared before the run so that it outlives
// the pointer the run is given. Several tests place names that differ in letter case side by side,
// so the temporary folder has to be on a disk that tells case apart.
class TestFolderChanges : public QObject {
    Q_OBJECT

  private slots:
    void renameMovesTheFile();
    void renameOntoExistingNameIsRefused_data();
    void renameOntoExistingNameIsRefused();
    void caseOnlyRenameOfTheFileItself();
    void renameToSameNameDoesNothing();
    void renameOfMissingFileIsTold();
    void fileGoneSinceTheReadingIsTold_data();
    void fileGoneSinceTheReadingIsTold();
    void renameThroughLongPath();
    void renameNeverLeavesTheFolder_data();
    void renameNeverLeavesTheFolder();
    void folderMovedAwayStopsWithOneMessage_data();
    void folderMovedAwayStopsWithOneMessage();
    void observerSeesEveryChange();

    void renameTakesTheWaysInOrder_data();
    void renameTakesTheWaysInOrder();
    void nameThatAppearedIsRefusedByEveryWay_data();
    void nameThatAppearedIsRefusedByEveryWay();
    void caseOnlyRenameWhereTheDiskIgnoresCase_data();
    void caseOnlyRenameWhereTheDiskIgnoresCase();
    void failedUnlinkTakesTheNewLinkBack();
    void reasonsTellTheTruth_data();
    void reasonsTellTheTruth();
    void diskFailureStops_data();
    void diskFailureStops();
    void fileTheDiskLostIsNamed();
    void leftStepsAreSettled_data();
    void leftStepsAreSettled();

    void declinedDeletionDeletesNothing();
    void acceptedDeletionTakesMatchesAndNeverFollowsLinks();
    void nothingMatchedIsToldWithoutAsking();
    void failedDeletionIsToldAndTheRestGoesOn();
    void everyEntryNotRemovedIsTold();
};

void TestFolderChanges::renameMovesTheFile() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "picture");
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.jpg", "A_001.jpg"), ChangeOutcome::done);
    QCOMPARE(ReadFile(dir + "A_001.jpg"), QByteArray("picture"));
    QVERIFY(!Exists(dir + "IMG_001.jpg"));
    // Success is silent: the outcome alone reports it.
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

// A disk that tells case apart could hold "a_001.JPG" beside "A_001.jpg", yet the run refuses to
// create such a pair. The Cyrillic rows show that the comparison folds letters beyond ASCII,
// "фото" against "ФОТО" included.
void TestFolderChanges::renameOntoExistingNameIsRefused_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("target");
    QTest::newRow("same name") << "A_001.jpg"
                               << "A_001.jpg";
    QTest::newRow("differs in case") << "a_001.JPG"
                                     << "A_001.jpg";
    QTest::newRow("cyrillic differs in case") << "фото_001.JPG"
                                              << "Фото_001.jpg";
    QTest::newRow("cyrillic in capitals") << "фото_001.jpg"
                                          << "ФОТО_001.jpg";
}

void TestFolderChanges::renameOntoExistingNameIsRefused() {
    QFETCH(QString, existing);
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "source bytes");
    WriteFile(dir + existing, "target bytes");
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.jpg", target), ChangeOutcome::targetTaken);
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("source bytes"));
    QCOMPARE(ReadFile(dir + existing), QByteArray("target bytes"));
    // The count catches what the two reads above cannot: a third entry created under the new
    // spelling.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    // A name taken in other letter case is named as the folder spells it.
    const QString expected =
        existing == target
            ? QStringLiteral(
                  "Невозможно переименовать \"IMG_001.jpg\" в \"%1\": файл с таким "
                  "именем уже существует.")
                  .arg(target)
            : QStringLiteral(
                  "Невозможно переименовать \"IMG_001.jpg\" в \"%1\": уже существует "
                  "файл \"%2\".")
                  .arg(target, existing);
    QCOMPARE(shell.desktop.shellMessages, QStringList{expected});
}

// Ignoring case, the new name is already present, but its bearer is the source itself, and that
// must not count as taken. The listing has to show the new spelling alone, which tells a real
// rename from a success that changed nothing.
void TestFolderChanges::caseOnlyRenameOfTheFileItself() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.JPG", "picture");
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.JPG", "IMG_001.jpg"), ChangeOutcome::done);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"IMG_001.jpg"});
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("picture"));
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestFolderChanges::renameToSameNameDoesNothing() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/IMG_001.jpg";
    WriteFile(path, "picture");
    // The folder is given without its closing slash here, while the other tests pass one; both
    // forms must open the same folder.
    Shell shell(tmp.path());
    // `unchanged` is kept apart from `done`, so a caller can tell that nothing was moved.
    QCOMPARE(shell.rename("IMG_001.jpg", "IMG_001.jpg"), ChangeOutcome::unchanged);
    QCOMPARE(ReadFile(path), QByteArray("picture"));
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestFolderChanges::renameOfMissingFileIsTold() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.jpg", "A_001.jpg"), ChangeOutcome::failed);
    QVERIFY(!Exists(dir + "A_001.jpg"));
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    const QString message = shell.desktop.shellMessages.front();
    // The reason is Russian like the rest of the message, whatever the system's locale.
    QCOMPARE(message, QStringLiteral("Невозможно переименовать \"IMG_001.jpg\" в \"A_001.jpg\": "
                                     "файл или папка не найдены."));
}

// The two errno values choose the way a rename takes: 0 and 0 stay with the no-replace call,
// EINVAL from it leads on to links, and EPERM from the link leads on to the claim with a plain
// rename. With the name taken as well, the missing source has to win, because "already exists"
// would send the user after the wrong file.
void TestFolderChanges::fileGoneSinceTheReadingIsTold_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<bool>("targetTaken");  // the missing file is told before the taken name
    QTest::newRow("no-replace rename") << 0 << 0 << false;
    QTest::newRow("no-replace rename, name taken") << 0 << 0 << true;
    QTest::newRow("links (NFS)") << EINVAL << 0 << false;
    QTest::newRow("plain rename (FAT)") << EINVAL << EPERM << false;
    QTest::newRow("plain rename, name taken") << EINVAL << EPERM << true;
}

// The run read the folder before another program took the file away.
void TestFolderChanges::fileGoneSinceTheReadingIsTold() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QFETCH(bool, targetTaken);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "picture");
    if (targetTaken) WriteFile(dir + "A_001.jpg", "other");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    // The run must be built before the file is removed on the next line. The other way round its
    // index would not hold the file, and this would merely repeat the test of a file that was
    // missing from the start.
    FolderChanges changes(dir, nullptr, &calls);
    QVERIFY(QFile::remove(dir + "IMG_001.jpg"));
    const ChangeResult result = changes.rename({"IMG_001.jpg", "A_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::failed);
    QCOMPARE(result.message, QStringLiteral("Невозможно переименовать \"IMG_001.jpg\" в "
                                            "\"A_001.jpg\": файл или папка не найдены."));
    // The failure also corrects the index, so the vanished file no longer counts as present.
    QVERIFY(!changes.index().contains("IMG_001.jpg"));
    QVERIFY(!calls.calls.contains("rename") && !calls.calls.contains("unlink"));
    // Besides the untouched neighbour, the listing shows that no empty placeholder was left under
    // the new name.
    QCOMPARE(QDir(dir).entryList(QDir::Files),
             targetTaken ? QStringList{"A_001.jpg"} : QStringList{});
}

// The path is built from several folders because a single name is commonly limited to 255 bytes.
// Each pass adds 61 characters, a slash and 60 letters, until there are at least 300: a temporary
// path of 20 characters grows to 20 + 5 × 61 = 325.
void TestFolderChanges::renameThroughLongPath() {
    QTemporaryDir tmp;
    QString dir = tmp.path();
    while (dir.size() < 300) dir += "/" + QString(60, u'd');
    dir += "/";
    WriteFile(dir + "IMG_001.jpg", "deep");
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.jpg", "IMG_002.jpg"), ChangeOutcome::done);
    QCOMPARE(ReadFile(dir + "IMG_002.jpg"), QByteArray("deep"));
    QVERIFY(!Exists(dir + "IMG_001.jpg"));
}

// In each row one side is something other than a plain name in the folder. The last row matters
// because ".." holds no separator, so a check that looked for slashes alone would let it through.
void TestFolderChanges::renameNeverLeavesTheFolder_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("into a sibling") << "IMG_001.jpg"
                                    << "../f2/Trip_001.jpg";
    QTest::newRow("into a sub-folder") << "IMG_001.jpg"
                                       << "sub/IMG_001.jpg";
    QTest::newRow("into the parent") << "IMG_001.jpg"
                                     << "../IMG_001.jpg";
    QTest::newRow("from the parent") << "../outer.jpg"
                                     << "outer.jpg";
    QTest::newRow("an absolute path") << "IMG_001.jpg"
                                      << "/tmp/IMG_001.jpg";
    QTest::newRow("onto the parent's name") << "IMG_001.jpg"
                                            << "..";
}

void TestFolderChanges::renameNeverLeavesTheFolder() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QTemporaryDir tmp;
    // The run works one level down, in "photos", so that the places the rows point at really
    // exist: "f2" and "outer.jpg" beside it, "sub" inside it. A request that slipped through would
    // then succeed and be noticed, instead of failing for want of a folder.
    const QString dir = tmp.path() + "/photos/";
    WriteFile(dir + "IMG_001.jpg", "picture");
    MakeFolder(dir + "sub");
    MakeFolder(tmp.path() + "/f2");
    WriteFile(tmp.path() + "/outer.jpg", "outer");
    Shell shell(dir);
    QCOMPARE(shell.rename(source, target), ChangeOutcome::failed);
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    // The end of the message is compared because its beginning depends on the names in the row.
    QVERIFY2(shell.desktop.shellMessages.front().endsWith("только в своей папке."),
             qPrintable(shell.desktop.shellMessages.front()));
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("picture"));
    QCOMPARE(ReadFile(tmp.path() + "/outer.jpg"), QByteArray("outer"));
    QVERIFY(QDir(dir + "sub").isEmpty());
    QVERIFY(QDir(tmp.path() + "/f2").isEmpty());
}

void TestFolderChanges::folderMovedAwayStopsWithOneMessage_data() {
    QTest::addColumn<bool>("decoy");  // another folder put in its place
    QTest::newRow("renamed away") << false;
    QTest::newRow("swapped for a decoy") << true;
}

void TestFolderChanges::folderMovedAwayStopsWithOneMessage() {
    QFETCH(bool, decoy);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/photos/";
    for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"})
        WriteFile(dir + name, name);
    Shell shell(dir);
    QCOMPARE(shell.rename("IMG_001.jpg", "A_001.jpg"), ChangeOutcome::done);
    // An open folder handle stays valid when the folder is renamed, so calls made through it would
    // go on changing "moved", while the old path may by now lead to another folder. The run has to
    // notice both cases and refuse.
    QVERIFY(QDir().rename(tmp.path() + "/photos", tmp.path() + "/moved"));
    if (decoy)
        for (const char* name : {"IMG_002.jpg", "IMG_003.jpg"}) WriteFile(dir + name, "decoy");
    // With the decoy in place the path exists again, so finding a folder there is not enough; it
    // has to be the very folder the run opened.
    QVERIFY(!shell.changes.stillThere());
    QCOMPARE(shell.rename("IMG_002.jpg", "A_002.jpg"), ChangeOutcome::folderGone);
    QCOMPARE(shell.rename("IMG_003.jpg", "A_003.jpg"), ChangeOutcome::folderGone);
    // Two refused renames, one message: the second returns `folderGone` with an empty text, so a
    // long batch does not repeat itself.
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    QVERIFY2(shell.desktop.shellMessages.front().contains("больше недоступна"),
             qPrintable(shell.desktop.shellMessages.front()));
    // Neither the moved folder nor the decoy saw any later change.
    const QString moved = tmp.path() + "/moved/";
    QCOMPARE(ReadFile(moved + "A_001.jpg"), QByteArray("IMG_001.jpg"));
    QCOMPARE(ReadFile(moved + "IMG_002.jpg"), QByteArray("IMG_002.jpg"));
    QCOMPARE(ReadFile(moved + "IMG_003.jpg"), QByteArray("IMG_003.jpg"));
    if (decoy) QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    // A deletion through the same run is refused as well, silently now.
    shell.desktop.confirmAnswers = {true};
    // A "yes" is scripted so that the refusal cannot come from a declined question.
    QVERIFY(!shell.remove(dir + "IMG_*"));
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    QCOMPARE(ReadFile(moved + "IMG_002.jpg"), QByteArray("IMG_002.jpg"));
}

void TestFolderChanges::observerSeesEveryChange() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "IMG_001.jpg", "1");
    WriteFile(dir + "IMG_002.jpg", "2");
    RecordingObserver observer;
    FolderChanges changes(dir, &observer);
    // Both requests aim at "A_001.jpg" on purpose: the first takes the name, so the second is
    // refused, and the observer has to hear of both. Planning moves nothing by itself; the renames
    // follow as separate calls.
    changes.plan({{"IMG_001.jpg", "A_001.jpg"}, {"IMG_002.jpg", "A_001.jpg"}});
    changes.rename({"IMG_001.jpg", "A_001.jpg"});
    changes.rename({"IMG_002.jpg", "A_001.jpg"});
    // A deletion item carries the full path, whereas a rename request carries bare names within
    // the folder.
    changes.remove({dir + "IMG_002.jpg", false}, DeletionMode::forGood);
    QCOMPARE(
        observer.events,
        (QStringList{
            "planned 2",
            QStringLiteral("renamed IMG_001.jpg A_001.jpg %1").arg(int(ChangeOutcome::done)),
            QStringLiteral("renamed IMG_002.jpg A_001.jpg %1").arg(int(ChangeOutcome::targetTaken)),
            QStringLiteral("deleted IMG_002.jpg %1").arg(int(ChangeOutcome::done))}));
}

// The ways are tried from the strongest down: a rename that refuses to replace, then a hard link
// followed by an unlink, then an empty file that claims the name followed by a plain rename over
// it. A way is given up when its call reports that the disk does not support it. The run remembers
// where it ended, so on a disk without the flag or links the second rename goes straight to the
// claim.
void TestFolderChanges::renameTakesTheWaysInOrder_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<QStringList>("first");   // the calls of the first rename
    QTest::addColumn<QStringList>("second");  // the next one starts where the first succeeded
    const QStringList checked{"stat IMG_002.jpg", "rename"};
    QTest::newRow("no-replace rename") << 0 << 0 << QStringList{"flag"} << QStringList{"flag"};
    QTest::newRow("no flag, links work (NFS)")
        << EINVAL << 0 << QStringList{"flag", "link", "unlink"} << QStringList{"link", "unlink"};
    QTest::newRow("no flag, no links (FAT, exFAT)")
        << EINVAL << EPERM << QStringList{"flag", "link", "claim IMG_001.jpg", "rename"}
        << QStringList{"claim IMG_004.jpg", "rename"};
    QTest::newRow("flag unknown, links unsupported (MTP)")
        << ENOSYS << EOPNOTSUPP << QStringList{"flag", "link", "claim IMG_001.jpg", "rename"}
        << QStringList{"claim IMG_004.jpg", "rename"};
}

void TestFolderChanges::renameTakesTheWaysInOrder() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "A_001.jpg", "one");
    WriteFile(dir + "A_002.jpg", "two");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    FolderChanges changes(dir, nullptr, &calls);
    // The record is cleared before each rename, so it holds the calls of that one alone. Looks at
    // the source are dropped because the table is about the changing calls and their order.
    const auto renamed = [&](const QString& from, const QString& to) {
        calls.calls.clear();
        QCOMPARE(changes.rename({from, to}).outcome, ChangeOutcome::done);
        calls.calls.removeAll(QStringLiteral("stat ") + from);  // the source's own look
    };
    renamed("A_001.jpg", "IMG_001.jpg");
    QCOMPARE(calls.calls, first);
    renamed("A_002.jpg", "IMG_004.jpg");
    QCOMPARE(calls.calls, second);
    QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{"IMG_001.jpg", "IMG_004.jpg"}));
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), QByteArray("one"));
    QCOMPARE(ReadFile(dir + "IMG_004.jpg"), QByteArray("two"));
}

// The first three rows put the same file in the way and vary which call meets it. In the fourth,
// "img_001.JPG" is a different string from "IMG_001.jpg", so the claim is refused just because the
// disk ignores case. The last row renames "img_001.jpg" to "IMG_001.jpg" while a separate file of
// that name turns up: the EEXIST looks like that of a case-only rename, and the run must not take
// the two files for one.
void TestFolderChanges::nameThatAppearedIsRefusedByEveryWay_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<QString>("appears");  // the name another program gives a file meanwhile
    QTest::addColumn<QString>("source");   // renamed to IMG_001.jpg
    QTest::newRow("the kernel's flag has the last word") << 0 << 0 << "IMG_001.jpg"
                                                         << "A_001.jpg";
    QTest::newRow("the link has the last word") << EINVAL << 0 << "IMG_001.jpg"
                                                << "A_001.jpg";
    QTest::newRow("the claim meets it") << EINVAL << EPERM << "IMG_001.jpg"
                                        << "A_001.jpg";
    QTest::newRow("in other letter case, where the disk ignores case")
        << EINVAL << EPERM << "img_001.JPG"
        << "A_001.jpg";
    // The folder lists the new spelling beside the source's own: another file, not the
    // source found again under its new spelling.
    QTest::newRow("the source's new spelling, listed beside it") << 0 << 0 << "IMG_001.jpg"
                                                                 << "img_001.jpg";
}

// The run read the folder before another program put a file at the new name.
void TestFolderChanges::nameThatAppearedIsRefusedByEveryWay() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QFETCH(QString, appears);
    QFETCH(QString, source);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + source, "mine");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    calls.ignoresCase = true;
    FolderChanges changes(dir, nullptr, &calls);
    // The file appears right before the call that would change the folder: for the last way,
    // between its look at the name and its rename.
    calls.beforeChange = [&] { WriteFile(dir + appears, "theirs"); };
    const ChangeResult result = changes.rename({source, "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::targetTaken);
    QCOMPARE(ReadFile(dir + source), QByteArray("mine"));
    QCOMPARE(ReadFile(dir + appears), QByteArray("theirs"));
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    // The message quotes the name as the folder spells it, so in the fourth row it says
    // "img_001.JPG" and not the name that was asked for.
    QVERIFY2(result.message.contains(u'"' + appears + u'"'), qPrintable(result.message));
    // The run counts the new file from now on and refuses without asking the kernel.
    calls.calls.clear();
    // A third spelling is asked for, which matches the newcomer ignoring case. The refusal has to
    // come from the run's own index, since no changing call is recorded.
    QCOMPARE(changes.rename({source, "Img_001.jpg"}).outcome, ChangeOutcome::targetTaken);
    QVERIFY(!calls.calls.contains("rename") && !calls.calls.contains("flag"));
}

// Whichever way is in use, its call answers EEXIST, because the source itself bears the new name
// when case is ignored. So each way has to recognise this case and turn to the temporary name.
void TestFolderChanges::caseOnlyRenameWhereTheDiskIgnoresCase_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::newRow("kernel's FAT: the flag finds the new spelling taken") << 0 << 0;
    QTest::newRow("links: the link finds it taken") << EINVAL << 0;
    QTest::newRow("FUSE FAT, exFAT: the claim finds it taken") << EINVAL << EPERM;
}

// The kernel takes a plain rename onto the same name in other letters for a rename onto
// itself: it succeeds and changes nothing. The rename goes through a name of its own,
// told before it is taken, and the picture ends under the new spelling with every byte.
void TestFolderChanges::caseOnlyRenameWhereTheDiskIgnoresCase() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    // At 20003 bytes with a distinct tail, a picture that was cut short or swapped for an empty
    // placeholder would not compare equal.
    const QByteArray picture = QByteArray(20000, 'p') + "end";
    WriteFile(dir + "img_001.jpg", picture);
    WriteFile(dir + "other.txt", "other");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    calls.ignoresCase = true;
    StepObserver observer;
    FolderChanges changes(dir, &observer, &calls);
    const ChangeResult result = changes.rename({"img_001.jpg", "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::done);
    QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
    QCOMPARE(result.placedAt, dir + "IMG_001.jpg");  // not where it passed through
    // Hidden files are listed because the temporary name starts with a dot; without them one left
    // behind would go unseen.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"IMG_001.jpg", "other.txt"}));
    QCOMPARE(ReadFile(dir + "IMG_001.jpg"), picture);
    // The step is searched for by its kind instead of being taken as the first, since a link or a
    // claim may be told before the run turns to the temporary name.
    const auto through = std::find_if(
        observer.steps.begin(), observer.steps.end(),
        [](const RenameStep& s) { return s.kind == RenameStep::Kind::throughTemporary; });
    QVERIFY(through != observer.steps.end());
    const RenameStep& step = *through;
    QCOMPARE(step.source, QStringLiteral("img_001.jpg"));
    QCOMPARE(step.target, QStringLiteral("IMG_001.jpg"));
    QVERIFY(step.temporary.startsWith(u'.'));
    // The run's index knows the new spelling: a second rename back needs no reading.
    QCOMPARE(changes.rename({"IMG_001.jpg", "img_001.jpg"}).outcome, ChangeOutcome::done);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"img_001.jpg", "other.txt"}));
    QCOMPARE(ReadFile(dir + "img_001.jpg"), picture);
}

void TestFolderChanges::failedUnlinkTakesTheNewLinkBack() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "A_001.jpg", "one");
    SimulatedCalls calls;
    calls.flagError = EINVAL;
    calls.unlinkError = EBUSY;
    // The first unlink is the one that drops the old name after the link has made the new one. The
    // second takes the new name back, and it must reach the disk, or the picture would stay under
    // both names.
    calls.unlinkFailsOnce = true;
    FolderChanges changes(dir, nullptr, &calls);
    const ChangeResult result = changes.rename({"A_001.jpg", "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::failed);
    QCOMPARE(result.message, QStringLiteral("Невозможно переименовать \"A_001.jpg\" в "
                                            "\"IMG_001.jpg\": файл или папка заняты."));
    // One name is left, the old one, so a rename that failed halfway looks as if it had not begun.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"A_001.jpg"});
    QCOMPARE(ReadFile(dir + "A_001.jpg"), QByteArray("one"));
}

// An error in the first column ends the rename there unless it means that the call is not
// supported, so most rows need no more than that column. The rows with EINVAL and EPERM go through
// to the plain rename, whose own error then supplies the reason.
void TestFolderChanges::reasonsTellTheTruth_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<int>("renameError");  // of the plain rename, the last way
    QTest::addColumn<QString>("reason");
    const int none = 0;
    QTest::newRow("EACCES") << EACCES << none << none << "нет доступа";
    // The same errno means different things by call: from the no-replace rename EPERM is a refusal
    // to report, while from the link it says that the disk has no hard links and sends the run on
    // to the next way.
    QTest::newRow("EPERM of the rename")
        << EPERM << none << none << "действие запрещено для этого файла или папки";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << none << none << "слишком длинное имя";
    QTest::newRow("EXDEV") << EXDEV << none << none << "нельзя переместить на другой диск";
    QTest::newRow("EBUSY") << EBUSY << none << none << "файл или папка заняты";
    QTest::newRow("ETXTBSY") << ETXTBSY << none << none << "файл занят выполняемой программой";
    // A disk that supports none of the ways says so, not that access was denied.
    QTest::newRow("nothing supported")
        << EINVAL << EPERM << EOPNOTSUPP << "файловая система не поддерживает это действие";
    // From the no-replace rename EINVAL just moves the run on, but from the plain rename nothing
    // is left to try. The disk may then dislike the name itself, so the reason mentions both
    // causes.
    QTest::newRow("a name the disk refuses")
        << EINVAL << EPERM << EINVAL
        << "файловая система не поддерживает это действие или такое имя файла";
}

void TestFolderChanges::reasonsTellTheTruth() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QFETCH(int, renameError);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "A_001.jpg", "one");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    calls.renameError = renameError;
    FolderChanges changes(dir, nullptr, &calls);
    const ChangeResult result = changes.rename({"A_001.jpg", "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::failed);
    QCOMPARE(result.message,
             QStringLiteral("Невозможно переименовать \"A_001.jpg\" в \"IMG_001.jpg\": %1.")
                 .arg(reason));
    // In the rows that reach the plain rename, the new name was claimed with an empty file first;
    // the listing shows that it was removed again.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"A_001.jpg"});
}

// These errors concern the disk and not one file, so they give `diskFailed` where the table above
// gives `failed`. The last two rows show that this holds for later ways as well: EDQUOT from the
// link must not be mistaken for a disk without links, and EIO from the plain rename must still
// clear the claim.
void TestFolderChanges::diskFailureStops_data() {
    QTest::addColumn<int>("flagError");
    QTest::addColumn<int>("linkError");
    QTest::addColumn<int>("renameError");
    QTest::addColumn<QString>("reason");
    const int none = 0;
    QTest::newRow("EROFS") << EROFS << none << none << "диск доступен только для чтения";
    QTest::newRow("ENOSPC") << ENOSPC << none << none << "на диске нет места";
    QTest::newRow("EDQUOT") << EDQUOT << none << none << "исчерпана дисковая квота";
    QTest::newRow("EIO") << EIO << none << none << "ошибка ввода-вывода";
    QTest::newRow("ENOTCONN (the disk's program ended)")
        << ENOTCONN << none << none << "диск отключён";
    QTest::newRow("ECONNABORTED (the disk's program was stopped)")
        << ECONNABORTED << none << none << "диск отключён";
    QTest::newRow("EDQUOT of the link") << EINVAL << EDQUOT << none << "исчерпана дисковая квота";
    QTest::newRow("EIO of the plain rename") << EINVAL << EPERM << EIO << "ошибка ввода-вывода";
}

// A failure that is the disk's says so once and stops: the next rename is not tried.
void TestFolderChanges::diskFailureStops() {
    QFETCH(int, flagError);
    QFETCH(int, linkError);
    QFETCH(int, renameError);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "A_001.jpg", "one");
    SimulatedCalls calls;
    calls.flagError = flagError;
    calls.linkError = linkError;
    calls.renameError = renameError;
    FolderChanges changes(dir, nullptr, &calls);
    const ChangeResult result = changes.rename({"A_001.jpg", "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::diskFailed);
    // This is what a caller asks to decide whether to leave the remaining renames alone.
    QVERIFY(result.stopsRun());
    // The message names the folder as well as the file, because it speaks for the whole operation.
    QCOMPARE(result.message,
             QStringLiteral("Операция остановлена: диск папки \"%1\" отказал (%2) на файле "
                            "\"A_001.jpg\".")
                 .arg(dir, reason));
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"A_001.jpg"});
    // The placeholder of the last way is not left behind.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"A_001.jpg"});
}

// A disk that drops the old entry when it cannot write the new one (FAT through FUSE, full).
void TestFolderChanges::fileTheDiskLostIsNamed() {
    struct LosingCalls : SimulatedCalls {
        int rename(int fd, const char* from, const char*) override {
            calls << "rename";
            // The base class is called directly, so this loss is neither recorded among the calls
            // nor touched by `unlinkError`. Then ENOSPC is returned, and the run learns of the
            // loss just by looking for the file again.
            FolderCalls::unlink(fd, from);
            return ENOSPC;
        }
    };
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    WriteFile(dir + "A_001.jpg", "one");
    WriteFile(dir + "A_002.jpg", "two");
    LosingCalls calls;
    // These two errors rule out the flag and the link, so the run arrives at the plain rename that
    // loses the file.
    calls.flagError = EINVAL;
    calls.linkError = EPERM;
    Shell shell(dir);
    FolderChanges changes(dir, nullptr, &calls);
    const ChangeResult result = changes.rename({"A_001.jpg", "IMG_001.jpg"});
    QCOMPARE(result.outcome, ChangeOutcome::diskFailed);
    // An ordinary disk failure would name the file as if it were still there. Here neither name
    // leads to it, and the user has to be told so.
    QCOMPARE(result.message,
             QStringLiteral("Операция остановлена: диск потерял файл \"A_001.jpg\" (на диске "
                            "нет места): его нет ни под прежним, ни под новым именем."));
    // Its claim on the new name is not left behind either.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"A_002.jpg"});
}

// Each row is a folder as it stood when a rename from "img" to "IMG" broke off, with ".t" as the
// temporary name. "name=content" writes a file, and "IMG@img" makes "IMG" a second hard link to
// "img". A step that was carried through is left alone; one that stopped halfway is undone.
void TestFolderChanges::leftStepsAreSettled_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("before");  // name=content, as a crash left them
    QTest::addColumn<QStringList>("after");   // as the settling leaves them
    using K = RenameStep::Kind;
    QTest::newRow("under the temporary name")
        << int(K::throughTemporary) << QStringList{".t=pic", "x=other"}
        << QStringList{"img=pic", "x=other"};
    QTest::newRow("temporary step not taken")
        << int(K::throughTemporary) << QStringList{"img=pic"} << QStringList{"img=pic"};
    QTest::newRow("temporary step carried through")
        << int(K::throughTemporary) << QStringList{"IMG=pic"} << QStringList{"IMG=pic"};
    QTest::newRow("both names of one file")
        << int(K::link) << QStringList{"img=pic", "IMG@img"} << QStringList{"img=pic"};
    QTest::newRow("link carried through")
        << int(K::link) << QStringList{"IMG=pic"} << QStringList{"IMG=pic"};
    // On a disk that ignores case both names lead to the same file though there is a single entry.
    // Comparing what the two names find would suggest a leftover link, and unlinking "IMG" there
    // would delete the picture, so the entries listed in the folder have to decide.
    QTest::newRow("one file found by both spellings")
        << int(K::link) << QStringList{"img=pic"} << QStringList{"img=pic"};
    // The contents are equal on purpose: what makes two names one file is its identity on the
    // disk, not its bytes, so both must stay.
    QTest::newRow("two files, not two names")
        << int(K::link) << QStringList{"img=pic", "IMG=pic"} << QStringList{"IMG=pic", "img=pic"};
    QTest::newRow("empty placeholder")
        << int(K::claim) << QStringList{"img=pic", "IMG="} << QStringList{"img=pic"};
    // A claim is an empty file. Once it holds bytes it belongs to someone else, and removing it
    // would destroy their data.
    QTest::newRow("placeholder someone wrote into")
        << int(K::claim) << QStringList{"img=pic", "IMG=theirs"}
        << QStringList{"IMG=theirs", "img=pic"};
    QTest::newRow("renamed over the placeholder")
        << int(K::claim) << QStringList{"IMG=pic"} << QStringList{"IMG=pic"};
}

// A crash inside a rename: the folder goes back to where it stood before that rename, and
// nothing else is touched.
void TestFolderChanges::leftStepsAreSettled() {
    QFETCH(int, kind);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    for (const QString& entry : before) {
        // "IMG@img" has its "@" at 3, so "IMG" on the left becomes the new link and "img" on the
        // right the existing file, which must therefore come earlier in the row. An entry without
        // "@" is split at the first "=", and "IMG=" gives an empty file.
        const qsizetype link = entry.indexOf(u'@');
        if (link > 0)
            QVERIFY(::link(QFile::encodeName(dir + entry.mid(link + 1)).constData(),
                           QFile::encodeName(dir + entry.left(link)).constData()) == 0);
        else
            WriteFile(dir + entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
    }
    // As a disk that ignores case, where both spellings find one file.
    SimulatedCalls calls;
    calls.ignoresCase = true;
    FolderChanges changes(dir, nullptr, &calls);
    // The step is put together by hand: settling has to work from its kind and three names alone,
    // since the run that took it is gone.
    const RenameStep step{RenameStep::Kind(kind), "img", "IMG", ".t"};
    // Settling succeeds also when there is nothing to undo, as in the rows that were carried
    // through.
    QVERIFY(changes.settle(step).succeeded());
    QStringList found;
    // Sorting by name puts the result in the order the expected lists use, and hidden files are
    // included so that a remaining ".t" would show.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        found << name + "=" + QString::fromUtf8(ReadFile(dir + name));
    QCOMPARE(found, after);
}

namespace {

// A folder to delete from, and a folder beside it that links point into.
struct DeletionFixture {
    QTemporaryDir tmp;
    QString dir, outside;

    // The pattern "IMG_0*" should take five entries: two pictures, a sub-folder with contents two
    // levels deep, a link to a folder and a link to a file. Three should stay: ".IMG_003.jpg" and
    // "xIMG_001.jpg", whose names start differently, and "other.jpg". The links lead out of the
    // folder, so following one would damage files that can be checked afterwards.
    DeletionFixture() {
        dir = tmp.path() + "/photos/";
        outside = tmp.path() + "/outside/";
        WriteFile(dir + "IMG_001.jpg", "1");
        WriteFile(dir + "IMG_002.jpg", "2");
        WriteFile(dir + "IMG_0sub/inner.jpg", "inner");
        WriteFile(dir + "IMG_0sub/deeper/more.jpg", "more");
        WriteFile(dir + ".IMG_003.jpg", "hidden");
        WriteFile(dir + "other.jpg", "other");
        WriteFile(dir + "xIMG_001.jpg", "x");
        WriteFile(outside + "keep.txt", "keep");
        WriteFile(tmp.path() + "/single.txt", "single");
        MakeLink(outside, dir + "IMG_0link");
        MakeLink(tmp.path() + "/single.txt", dir + "IMG_0file");
        // A link inside a deleted sub-folder must not be followed either.
        MakeLink(outside, dir + "IMG_0sub/inside_link");
    }
    QString pattern() const { return dir + "IMG_0*"; }
    // Both targets are read back: one was reached through links to its folder, the other through a
    // link to the file itself.
    void verifyOutsideIntact() const {
        QCOMPARE(ReadFile(outside + "keep.txt"), QByteArray("keep"));
        QCOMPARE(ReadFile(tmp.path() + "/single.txt"), QByteArray("single"));
    }
};

}  // namespace

void TestFolderChanges::declinedDeletionDeletesNothing() {
    DeletionFixture f;
    Shell shell(f.dir);
    shell.desktop.confirmAnswers = {false};
    QVERIFY(!shell.remove(f.pattern()));

    QCOMPARE(shell.desktop.confirmations.size(), std::size_t(1));
    const auto& asked = shell.desktop.confirmations.front();
    QCOMPARE(asked.pattern, f.pattern());
    QStringList paths;
    QList<bool> folders;
    for (const DeletionItem& item : asked.items) {
        paths.append(item.path);
        folders.append(item.isFolder);
    }
    // The items are expected in name order, and the hidden file is not among them.
    QCOMPARE(paths, (QStringList{f.dir + "IMG_001.jpg", f.dir + "IMG_002.jpg", f.dir + "IMG_0file",
                                 f.dir + "IMG_0link", f.dir + "IMG_0sub"}));
    // The link to the outside folder counts as a plain entry and not as a folder. Treated as a
    // folder it would be emptied along with the real ones, and it would be shown to the user as
    // something it is not.
    QCOMPARE(folders, (QList<bool>{false, false, false, false, true}));

    for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "IMG_0sub/deeper/more.jpg", "IMG_0link",
                             "IMG_0file", ".IMG_003.jpg"})
        QVERIFY2(Exists(f.dir + name), name);
    QVERIFY(shell.desktop.shellMessages.isEmpty());
}

void TestFolderChanges::acceptedDeletionTakesMatchesAndNeverFollowsLinks() {
    DeletionFixture f;
    Shell shell(f.dir);
    shell.desktop.confirmAnswers = {true};
    QVERIFY(shell.remove(f.pattern()));
    QCOMPARE(shell.desktop.confirmations.size(), std::size_t(1));
    QVERIFY(shell.desktop.shellMessages.isEmpty());

    // Hidden and system entries are asked for too, so that a link whose target is gone would still
    // be listed if it had been left behind.
    QCOMPARE(QDir(f.dir).entryList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{".IMG_003.jpg", "other.jpg", "xIMG_001.jpg"}));
    f.verifyOutsideIntact();
}

void TestFolderChanges::nothingMatchedIsToldWithoutAsking() {
    DeletionFixture f;
    Shell shell(f.dir);
    // Consent is ready, so if nothing is deleted, that is not for lack of a "yes"; the empty
    // `confirmations` then shows that the question was not put at all.
    shell.desktop.confirmAnswers = {true};
    const QString pattern = f.dir + "*_sm.jpg";
    QVERIFY(!shell.remove(pattern));
    QVERIFY(shell.desktop.confirmations.empty());
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    QVERIFY2(shell.desktop.shellMessages.front().contains("\"" + pattern + "\""),
             qPrintable(shell.desktop.shellMessages.front()));
    QCOMPARE(ReadFile(f.dir + "IMG_001.jpg"), QByteArray("1"));
}

namespace {

// Sets or clears the immutable flag, which stops even the superuser from removing a file.
bool SetImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first, so that setting or clearing one bit keeps the others. If
    // the reading fails, `done` stops the write below, which would otherwise replace the file's
    // flags with a set built from 0.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

}  // namespace

void TestFolderChanges::failedDeletionIsToldAndTheRestGoesOn() {
    DeletionFixture f;
    // A sub-folder whose contents cannot be removed: locked for a user, holding an
    // immutable file for the superuser.
    const bool root = geteuid() == 0;
    // Removing an entry takes write permission on the folder that holds it, so for a user it is
    // enough to lock "IMG_0sub". The superuser passes such permission checks, hence the immutable
    // file inside it.
    const QString stuck = f.dir + "IMG_0sub/inner.jpg";
    if (root) {
        if (!SetImmutable(stuck, true)) QSKIP("this file system keeps no immutable flag");
    } else {
        // Reading and entering stay allowed, so the sub-folder can still be listed and the failure
        // comes from the removal itself.
        QVERIFY(QFile::setPermissions(f.dir + "IMG_0sub", QFile::ReadOwner | QFile::ExeOwner));
    }
    Shell shell(f.dir);
    shell.desktop.confirmAnswers = {true};
    const bool result = shell.remove(f.pattern());
    // The lock is lifted before the result is checked. A failed check leaves the test at once, and
    // the temporary folder could then not be cleaned up.
    if (root)
        QVERIFY(SetImmutable(stuck, false));
    else
        QVERIFY(QFile::setPermissions(f.dir + "IMG_0sub",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!result);
    // What got stuck lies inside the sub-folder, but the message is one and names the matched
    // entry the user agreed to delete.
    QCOMPARE(shell.desktop.shellMessages.size(), 1);
    QVERIFY2(shell.desktop.shellMessages.front().startsWith("Невозможно удалить \"" + f.dir +
                                                            "IMG_0sub\": "),
             qPrintable(shell.desktop.shellMessages.front()));
    // Both pictures are gone although the call returned false: one failure does not stop the
    // others, it just keeps the whole from counting as a success.
    QVERIFY(!Exists(f.dir + "IMG_001.jpg"));
    QVERIFY(!Exists(f.dir + "IMG_002.jpg"));
    QVERIFY(Exists(f.dir + "IMG_0sub"));
    f.verifyOutsideIntact();
}

// Entries that vanish between the question and the deletion are reported, each of them,
// and the deletion does not claim success.
void TestFolderChanges::everyEntryNotRemovedIsTold() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    for (const char* name : {"IMG_001.jpg", "IMG_002.jpg", "IMG_003.jpg"})
        WriteFile(dir + name, name);
    // The files vanish while the question is open, after the matches were collected and before the
    // first is deleted. The base class is called to record the question; its answer is ignored and
    // consent is given regardless.
    struct Vanishing : ScriptedDesktop {
        QString dir;
        bool confirmDeletion(const QString& pattern, const std::vector<DeletionItem>& items,
                             DeletionMode mode) override {
            ScriptedDesktop::confirmDeletion(pattern, items, mode);
            QFile::remove(dir + "IMG_001.jpg");
            QFile::remove(dir + "IMG_003.jpg");
            return true;
        }
    } desktop;
    desktop.dir = dir;
    FolderChanges changes(dir);
    // The result is false although "IMG_002.jpg" does get deleted, because two of the three
    // entries the user agreed to were not removed by this run.
    QVERIFY(!DeleteMatching(changes, dir + "IMG_*", desktop, DeletionMode::forGood));
    // One message for each missing file, in the order of the items, with the full path and not
    // just the name.
    QCOMPARE(desktop.shellMessages,
             (QStringList{QStringLiteral("Невозможно удалить \"%1IMG_001.jpg\": файл или папка не "
                                         "найдены.")
                              .arg(dir),
                          QStringLiteral("Невозможно удалить \"%1IMG_003.jpg\": файл или папка не "
                                         "найдены.")
                              .arg(dir)}));
    QVERIFY(!Exists(dir + "IMG_002.jpg"));
}

QTEST_GUILESS_MAIN(TestFolderChanges)
#include "test_folder_changes.moc"
