// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the system calls of one run: the journal's header and whole plan are synced
// to disk, and so is the journal folder's entry of it, before the first file is renamed.
// The calls are seen by defining them here, ahead of the C library, and passing them on.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <functional>
#include <mutex>

#include "platform/paths.h"
#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_record.h"
#include "series/run_repair.h"
#include "series_fixture.h"

namespace {

struct Call {
    QByteArray what;   // "sync" or "rename"
    QByteArray path;   // the synced file or folder, or the renamed name
    QByteArray bytes;  // a synced journal's contents at the sync
    ino_t inode = 0;   // the synced file's
};

std::mutex callsMutex;
std::vector<Call>* calls = nullptr;  // recorded only while a test looks

QByteArray PathOfFd(int fd) {
    char link[4096];
    // readlink adds no terminating zero, so the length it returns bounds the array; a failure
    // gives an empty path, which matches nothing the test looks for.
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                 link, sizeof link);
    return n > 0 ? QByteArray(link, n) : QByteArray();
}

// While set, the flush of the `failingFlush`-th file (from 1) under `failIn` fails with EIO.
QByteArray failIn;
int failingFlush = 0;
int filesFlushed = 0;

bool FlushFails(int fd) {
    const std::lock_guard lock(callsMutex);
    if (failIn.isEmpty() || !PathOfFd(fd).startsWith(failIn + '/')) return false;
    return ++filesFlushed == failingFlush;
}

void NoteSync(int fd) {
    const std::lock_guard lock(callsMutex);
    if (!calls) return;
    Call call{"sync", PathOfFd(fd), {}};
    struct stat st {};
    if (::fstat(fd, &st) == 0) call.inode = st.st_ino;
    if (call.path.endsWith(".journal")) {
        const int readable = ::open(call.path.constData(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        for (ssize_t n; readable >= 0 && (n = ::read(readable, buffer, sizeof buffer)) > 0;)
            call.bytes.append(buffer, n);
        if (readable >= 0) ::close(readable);
    }
    calls->push_back(call);
}

void NoteRename(const char* name) {
    const std::lock_guard lock(callsMutex);
    if (calls) calls->push_back({"rename", name, {}});
}

template <typename F>
F Next(const char* name) {
    // RTLD_NEXT searches past this program for the next definition; calling the function by name
    // would land in the wrapper again.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
int fdatasync(int fd) {
    NoteSync(fd);
    static const auto real = Next<int (*)(int)>("fdatasync");
    return real(fd);
}
int fsync(int fd) {
    if (FlushFails(fd)) {
        errno = EIO;
        return -1;
    }
    NoteSync(fd);
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    NoteRename(oldpath);
    static const auto real =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    NoteRename(oldpath);
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(olddirfd, oldpath, newdirfd, newpath);
}
int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    NoteRename(oldpath);
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
}

class JournalSyncOrderTest : public QObject {
    Q_OBJECT

  private slots:
    void theWholePlanIsOnDiskBeforeTheFirstRename() {
        QTemporaryDir root;
        const QString folder = root.path() + "/photos/";
        const QString journals = root.path() + "/state/";
        QVERIFY(QDir().mkpath(folder));
        AddFiles(folder, {"IMG_001.jpg", "IMG_001.xmp", "IMG_002.jpg", "IMG_003.jpg"});

        EngineOn on(folder, journals);
        SeriesEngine& engine = on.engine;
        RecordingView& view = on.view;
        std::vector<Call> seen;
        {
            // The inner scope frees the mutex before the run starts; the wrappers take it too, and
            // would otherwise wait forever.
            const std::lock_guard lock(callsMutex);
            calls = &seen;
        }
        engine.run(opRename, InputsFor(opRename, folder), view);
        {
            // Detached before `seen` is read without the lock and before it goes out of scope.
            const std::lock_guard lock(callsMutex);
            calls = nullptr;
        }
        QCOMPARE(engine.lastRun().renamed, 4);

        const std::vector<JournalRecord> written = ReadJournals(journals);
        QCOMPARE(written.size(), std::size_t(1));
        QFile journal(journals + written.front().fileName);
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray all = journal.readAll();
        // "\nstart\n" is 7 characters, so the plan includes its start line. Were it missing,
        // indexOf would give -1 and leave 6 bytes, and the count of four would fail.
        const QByteArray plan = all.left(all.indexOf("\nstart\n") + 7);
        QCOMPARE(plan.count("\nplan "), 4);

        bool planSynced = false;
        bool entrySynced = false;
        int renames = 0;
        for (const Call& call : seen) {
            if (call.what == "sync" && call.bytes.startsWith(plan)) planSynced = true;
            // The link in /proc names a folder without a trailing slash, hence the one added. A
            // folder sync counts only after the plan's.
            if (call.what == "sync" && call.path + '/' == NativePath(journals) && planSynced)
                entrySynced = true;
            if (call.what == "rename" && call.path.startsWith("IMG_")) {
                QVERIFY2(planSynced, "a file was renamed before the plan was synced");
                QVERIFY2(entrySynced, "a file was renamed before the journal's entry was synced");
                ++renames;
            }
        }
        // Without this count the test would pass if no rename had been seen at all.
        QCOMPARE(renames, 4);
    }

    // Thumbnails are flushed in batches. Each one is announced in the journal before it is
    // flushed, and journalled as written only after its own file and then its folder were
    // flushed: a kill or a power cut before that leaves a name the journal announced, never
    // a record of a thumbnail the disk may not hold.
    void aThumbnailIsJournalledOnlyOnceItIsOnTheDisk() {
        QTemporaryDir root;
        const QString folder = root.path() + "/photos/";
        const QString journals = root.path() + "/state/";
        QVERIFY(QDir().mkpath(folder));
        const int count = 40;  // more than one batch
        for (int k = 1; k <= count; ++k)
            WritePicture(folder, QStringLiteral("DSC_%1.jpg").arg(k, 4, 10, QChar('0')), 40, 30);

        EngineOn on(folder, journals);
        std::vector<Call> seen;
        {
            const std::lock_guard lock(callsMutex);
            calls = &seen;
        }
        on.engine.run(opThumbs, InputsFor(opThumbs, folder), on.view);
        {
            const std::lock_guard lock(callsMutex);
            calls = nullptr;
        }
        QCOMPARE(on.engine.lastRun().thumbnails, count);

        const QByteArray folderPath = NativePath(folder).chopped(1);
        const auto first = [&](std::size_t from, const std::function<bool(const Call&)>& is) {
            for (std::size_t i = from; i < seen.size(); ++i)
                if (is(seen[i])) return i;
            return seen.size();
        };
        for (int k = 1; k <= count; ++k) {
            const QByteArray name =
                QStringLiteral("A_%1_sm.jpg").arg(k, 3, 10, QChar('0')).toUtf8();
            const auto journalHolds = [&](const QByteArray& line) {
                return [&, line](const Call& c) {
                    return c.what == "sync" && c.bytes.contains("\n" + line + name);
                };
            };
            const std::size_t announced = first(0, journalHolds("making "));
            // A file made without a name keeps the path it was made under: it is known by
            // its inode.
            struct stat st {};
            QCOMPARE(::lstat((folderPath + '/' + name).constData(), &st), 0);
            const std::size_t fileSynced =
                first(0, [&](const Call& c) { return c.what == "sync" && c.inode == st.st_ino; });
            const std::size_t folderSynced = first(fileSynced, [&](const Call& c) {
                return c.what == "sync" && c.path == folderPath;
            });
            const std::size_t journalled = first(0, journalHolds("thumb "));
            QVERIFY2(fileSynced < seen.size(), name.constData());
            QVERIFY2(announced < fileSynced, name.constData());
            QVERIFY2(folderSynced < journalled, name.constData());
            QVERIFY2(journalled < seen.size(), name.constData());
        }
    }

    // A thumbnail the disk cannot flush ends the run with the write error, as a failed save
    // does: the thumbnails before it stay and are journalled, it and the rest of its batch
    // are taken away again, and undo then leaves the folder as it was.
    void aThumbnailThatCannotBeFlushedEndsTheRun() {
        const TestTrash trash;
        QTemporaryDir root;
        const QString folder = root.path() + "/photos/";
        const QString journals = root.path() + "/state/";
        QVERIFY(QDir().mkpath(folder));
        for (int k = 1; k <= 12; ++k)
            WritePicture(folder, QStringLiteral("DSC_%1.jpg").arg(k, 4, 10, QChar('0')), 40, 30);
        const QMap<QString, QByteArray> before = Snapshot(folder);

        EngineOn on(folder, journals);
        QString error;
        {
            const std::lock_guard lock(callsMutex);
            failIn = NativePath(folder).chopped(1);
            failingFlush = 5;
            filesFlushed = 0;
        }
        try {
            on.engine.run(opThumbs, InputsFor(opThumbs, folder), on.view);
        } catch (const AppError& e) {
            error = e.message();
        }
        {
            const std::lock_guard lock(callsMutex);
            failIn.clear();
        }
        QCOMPARE(error, QStringLiteral("Невозможно записать файл \"%1\": ошибка ввода-вывода.")
                            .arg(folder + "A_005_sm.jpg"));
        QStringList thumbnails = QDir(folder).entryList(
            {"*_sm.jpg", ".*"}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(thumbnails,
                 (QStringList{"A_001_sm.jpg", "A_002_sm.jpg", "A_003_sm.jpg", "A_004_sm.jpg"}));
        const std::vector<JournalRecord> written = ReadJournals(journals);
        QCOMPARE(written.size(), std::size_t(1));
        QCOMPARE(NamesOf(written.front().thumbnails), thumbnails);

        const auto last = NextToUndo(journals, folder);
        QVERIFY(last.has_value());
        UndoRun(journals, *last);
        QCOMPARE(Snapshot(folder), before);
    }
};

QTEST_GUILESS_MAIN(JournalSyncOrderTest)
#include "test_journal_sync_order.moc"
