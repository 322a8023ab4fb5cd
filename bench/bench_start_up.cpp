// SPDX-License-Identifier: GPL-3.0-or-later
// What the start-up and the repairs cost when the journal folder holds the largest journals
// the program reads: 1, 4 and 20 unfinished runs, each a journal at the size bound of planned
// renames of files that are gone (about a million); the start-up's look at them and its first
// question, then «Завершить» of one; undo past 20 ended journals at the bound that changed
// nothing; and
// undo at the end of a chain of 2,000 undo and redo journals. Each step runs in a child
// process of its own, so that its peak memory is its own. Prints figures only.
//
//   bench_start_up [counts, e.g. 1,4,20] [MiB per journal] [memory cap in MiB]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/paths.h"
#include "series/run_journal.h"
#include "series/run_repair.h"

namespace {

struct Figures {
    bool done = false;  // the step came to its end (not killed by the memory cap)
    double ms = 0;
    long peakMiB = 0;
};

// Runs `step` in a child under a cap on its address space; its time and peak memory.
Figures Measure(const std::function<void()>& step, long capMiB) {
    std::fflush(nullptr);
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        const rlimit cap{rlim_t(capMiB) << 20, rlim_t(capMiB) << 20};
        ::setrlimit(RLIMIT_AS, &cap);
        QElapsedTimer timer;
        timer.start();
        step();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (::write(pipe[1], &ms, sizeof ms) != sizeof ms) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipe[1]);
    Figures figures;
    figures.done = ::read(pipe[0], &figures.ms, sizeof figures.ms) == sizeof figures.ms;
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    figures.done = figures.done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    figures.peakMiB = usage.ru_maxrss / 1024;
    return figures;
}

QString Shown(const Figures& f) {
    if (!f.done) return QStringLiteral("did not end (peak %1 MiB at the cap)").arg(f.peakMiB);
    return QStringLiteral("%1 ms, peak %2 MiB").arg(f.ms, 0, 'f', 0).arg(f.peakMiB);
}

QByteArray Header(const FolderId& folder, const QByteArray& operation) {
    return "tolvek_jpg journal 1\noperation " + operation + "\nfolder " +
           EscapeBytes(NativePath(folder.path)) + " device " + QByteArray::number(folder.device) +
           " inode " + QByteArray::number(folder.inode) + " generation " +
           QByteArray::number(folder.generation) + "\n";
}

// A journal just under `bytes` long of planned renames of files that are not there: cut
// short after the first of them, or ended with every one refused.
QByteArray BigJournal(const FolderId& folder, qint64 bytes, bool ended) {
    QByteArray text = Header(folder, "rename");
    text.reserve(bytes);
    // An ended run keeps room for a refusal of every planned rename.
    const int progress = ended ? 16 : 0;
    int planned = 0;
    for (;; ++planned) {
        const QByteArray n = QByteArray::number(planned).rightJustified(7, '0');
        const QByteArray line = "plan " + QByteArray::number(1000000 + planned) +
                                " 1766382000123456789 IMG_" + n + ".jpg Trip_" + n + ".jpg\n";
        if (text.size() + line.size() + progress * (planned + 1) + 32 > bytes) break;
        text += line;
    }
    text += "start\n";
    if (!ended) return text + "done 1\n";
    for (int k = 1; k <= planned; ++k) text += "refused " + QByteArray::number(k) + '\n';
    return text + "end\n";
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QString JournalName(int i) {
    return QStringLiteral("20270101-000000-%1-000.journal").arg(i, 6, 10, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QList<int> counts{1, 4, 20};
    if (args.size() > 1) {
        counts.clear();
        for (const QString& n : args[1].split(',')) counts << n.toInt();
    }
    const qint64 journalBytes =
        args.size() > 2 ? qint64(args[2].toInt()) << 20 : MaxJournalBytes - (qint64(100) << 10);
    const long capMiB = args.size() > 3 ? args[3].toLong() : 4096;
    std::printf("cores %u, journals of %.1f MiB, memory cap %ld MiB\n",
                std::thread::hardware_concurrency(), double(journalBytes) / (1 << 20), capMiB);

    QTemporaryDir root;
    const QString folder = root.path() + "/photos/";
    QDir().mkpath(folder);
    Write(folder + "IMG_A.jpg", "x");
    const FolderId id = *IdentifyFolder(folder);

    const Figures idleProcess = Measure([] {}, capMiB);
    std::printf("a step that does nothing: peak %ld MiB\n", idleProcess.peakMiB);
    for (const int count : counts) {
        const QString journals = root.path() + QStringLiteral("/state-%1/").arg(count);
        QDir().mkpath(journals);
        {
            // Not held while measuring: a child would count the parent's pages as its own.
            const QByteArray unfinished = BigJournal(id, journalBytes, false);
            for (int i = 0; i < count; ++i) Write(journals + JournalName(i), unfinished);
        }
        const Figures look = Measure(
            [&] {
                const std::vector<JournalRecord> runs = UnfinishedRuns(journals);
                if (runs.size() != std::size_t(count)) ::_exit(3);
                RecoveryQuestion(journals, runs.front());
            },
            capMiB);
        std::printf("%2d unfinished: start-up and first question: %s\n", count,
                    qPrintable(Shown(look)));
        if (count == counts.front()) {
            const Figures finish = Measure(
                [&] {
                    const std::vector<JournalRecord> runs = UnfinishedRuns(journals);
                    if (runs.empty()) ::_exit(3);
                    FinishRun(journals, runs.front());
                },
                capMiB);
            std::printf("«Завершить» of one: %s\n", qPrintable(Shown(finish)));
        }
        QDir(journals).removeRecursively();
    }

    {
        const QString journals = root.path() + "/idle/";
        QDir().mkpath(journals);
        {
            const QByteArray idle = BigJournal(id, journalBytes, true);
            for (int i = 0; i < 20; ++i) Write(journals + JournalName(i), idle);
        }
        const Figures undo = Measure([&] { NextToUndo(journals, folder); }, capMiB);
        std::printf("undo past 20 ended journals that changed nothing: %s\n",
                    qPrintable(Shown(undo)));
        QDir(journals).removeRecursively();
    }

    {
        const QString journals = root.path() + "/chain/";
        QDir().mkpath(journals);
        const QByteArray plan = "plan 1 0 IMG_A.jpg IMG_B.jpg\nstart\ndone 1\nend\n";
        Write(journals + JournalName(0), Header(id, "rename") + plan);
        for (int i = 1; i < 2000; ++i)
            Write(journals + JournalName(i), Header(id, i % 2 ? "undo" : "redo") + "undoes " +
                                                 JournalName(i - 1).toLatin1() + '\n' + plan);
        const Figures undo = Measure(
            [&] {
                NextToUndo(journals, folder);
                NextToRedo(journals, folder);
            },
            capMiB);
        std::printf("undo and redo at the end of 2,000 undo journals: %s\n",
                    qPrintable(Shown(undo)));
    }
    return 0;
}
