// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the system calls of one run: the journal's header and whole plan are synced
// to disk, and so is the journal folder's entry of it, before the first file is renamed.
// The calls are seen by defining them here, ahead of the C library, and passing them on.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QtTest>
#include <mutex>

#include "platform/paths.h"
#include "safety_fixture.h"
#include "series/run_journal.h"
#include "series/run_record.h"
#include "series_fixture.h"

namespace {

// Records the order of sync and rename calls during one engine run and checks it afterwards. The
// wrappers below note a call in the vector that `calls` points to, then hand it on to the real
// function. The test sets that pointer just around the run, reads the finished journal to learn
// what the plan should look like, and walks the recorded calls in order. The mutex covers both the
// pointer and the vector behind it.
struct Call {
    QByteArray what;   // "sync" or "rename"
    QByteArray path;   // the synced file or folder, or the renamed name
    QByteArray bytes;  // a synced journal's contents at the sync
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

// Runs before the real sync, so the bytes are what had been written when the sync was asked for.
// The mutex is not recursive: nothing called in here may be one of the wrapped functions.
void NoteSync(int fd) {
    const std::lock_guard lock(callsMutex);
    if (!calls) return;
    Call call{"sync", PathOfFd(fd), {}};
    if (call.path.endsWith(".journal")) {
        // A descriptor of its own leaves the caller's file position alone and works even if the
        // caller's is write-only. If it cannot be opened, the bytes stay empty and cannot pass for
        // a synced plan.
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
    // Noted as a rename because a link under the new name, followed by removing the old one, also
    // renames a file.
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
};

QTEST_GUILESS_MAIN(JournalSyncOrderTest)
#include "test_journal_sync_order.moc"
