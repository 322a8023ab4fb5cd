// SPDX-License-Identifier: GPL-3.0-or-later
// Make-thumbnails on a camera card, against the card's floor. The card is card_fs (built
// beside this program where libfuse 3 is found): a file system over a local folder that
// serves one request at a time, reads at 40 MB/s, writes at 20 MB/s, 10 ms per flush of a
// file or folder and 0.5 ms per other call. The run is the operation as the window starts it,
// journal on, on camera-named pictures; the floor, on the same card in the same run, reads
// every picture once and writes every thumbnail's bytes once, nothing else. Prints figures.
//
//   bench_card [corpus folder] [pictures]
//
// The pictures are those of the corpus set main12, taken in turn (each copy a byte longer than
// the last), when the folder holds it; otherwise copies of a 12 MP picture made here. 200
// pictures unless told.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "platform/desktop.h"
#include "platform/file_list.h"
#include "scripted_desktop.h"
#include "series/series_engine.h"
#include "test_picture.h"

namespace {

struct CardCalls {
    long long readBytes = 0, writtenBytes = 0, flushes = 0, metadata = 0;
    QString byKind;  // the other calls by kind
};

// card_fs mounted over `backing` at `mountPoint` for as long as this lives.
class MountedCard {
  public:
    MountedCard(const QString& program, const QString& backing, const QString& mountPoint,
                const QString& stats)
        : mountPoint_(QFile::encodeName(mountPoint)), stats_(stats) {
        struct stat before {};
        ::stat(mountPoint_.constData(), &before);
        const QByteArray prog = QFile::encodeName(program);
        const QByteArray from = QFile::encodeName(backing);
        const QByteArray statsPath = QFile::encodeName(stats);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The card goes with the benchmark, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("CARD_FS_STATS", statsPath.constData(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(prog.constData(), prog.constData(), from.constData(), mountPoint_.constData(),
                    "-f", "-o", "max_threads=32", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 1000 && pid_ > 0; ++i) {
            struct stat now {};
            if (::stat(mountPoint_.constData(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted_ = true;
                return;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            QThread::msleep(10);
        }
    }
    ~MountedCard() { unmount(); }

    bool mounted() const { return mounted_; }

    // Unmounts and gives the calls the card served.
    CardCalls unmount() {
        CardCalls calls;
        if (pid_ <= 0) return calls;
        if (mounted_ && ::umount2(mountPoint_.constData(), 0) != 0)
            ::umount2(mountPoint_.constData(), MNT_DETACH);
        mounted_ = false;
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
            if (i == 499) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
            QThread::msleep(10);
        }
        pid_ = -1;
        if (FILE* in = std::fopen(QFile::encodeName(stats_).constData(), "r")) {
            if (std::fscanf(in, "%lld %lld %lld %lld", &calls.readBytes, &calls.writtenBytes,
                            &calls.flushes, &calls.metadata) != 4)
                calls = {};
            char kind[32];
            long long count = 0;
            while (std::fscanf(in, "%31s %lld", kind, &count) == 2)
                if (count > 0) calls.byKind += QStringLiteral(" %1 %2").arg(kind).arg(count);
            std::fclose(in);
        }
        return calls;
    }

  private:
    QByteArray mountPoint_;
    QString stats_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

QString Name(int k) { return QStringLiteral("DSC_%1.jpg").arg(k, 4, 10, QChar('0')); }
QString Numbered(int k, const QString& tail) {
    return QStringLiteral("A_%1%2").arg(k, 3, 10, QChar('0')).arg(tail);
}

// The pictures' bytes: the corpus set, or one picture made here.
std::vector<QByteArray> Sources(const QString& corpus) {
    std::vector<QByteArray> sources;
    const QDir set(corpus + QStringLiteral("/main12"));
    for (const QString& name : set.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        QFile file(set.filePath(name));
        if (file.open(QIODevice::ReadOnly)) sources.push_back(file.readAll());
    }
    if (!sources.empty()) return sources;
    QTemporaryDir made;
    SaveJPEGPictureFile(MakeTestPicture(4000, 3000), made.path() + u'/', "p.jpg", "92");
    QFile file(made.path() + QStringLiteral("/p.jpg"));
    if (file.open(QIODevice::ReadOnly)) sources.push_back(file.readAll());
    return sources;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The operation as the window runs it, with its journal; seconds, or -1 when it raised.
double RunThumbnails(const QString& folder, const QString& journals, int& messages) {
    ProgramState state;
    state.dialogFilter = QStringLiteral("*.*");
    ScriptedDesktop desktop;
    FileList list;
    list.setFolder(folder);
    SeriesEngine engine(state, list, desktop);
    engine.setJournalFolder(journals);
    RunInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("A_");
    in.referenceName = Name(1);
    in.thumbnails.widthLimit = QStringLiteral("192");
    QuietView view;
    QElapsedTimer timer;
    timer.start();
    try {
        engine.run(opThumbs, in, view);
    } catch (const std::exception& e) {
        std::printf("card: the run raised: %s\n", e.what());
        return -1;
    }
    messages = int(desktop.shellMessages.size());
    for (const QString& message : desktop.shellMessages)
        std::printf("card: the run said: %s\n", qPrintable(message));
    return timer.nsecsElapsed() / 1e9;
}

// Every picture read once and every thumbnail written once, in number order, with plain
// calls; seconds, or -1 on a failure.
double Floor(const QString& folder, int pictures, const std::vector<QByteArray>& thumbnails) {
    std::vector<char> buffer(1 << 20);
    QElapsedTimer timer;
    timer.start();
    for (int k = 1; k <= pictures; ++k) {
        const int in =
            ::open(QFile::encodeName(folder + Numbered(k, ".jpg")).constData(), O_RDONLY);
        if (in < 0) return -1;
        while (::read(in, buffer.data(), buffer.size()) > 0) {
        }
        ::close(in);
        const QByteArray& bytes = thumbnails[std::size_t(k - 1)];
        const int out = ::open(QFile::encodeName(folder + Numbered(k, "_floor.jpg")).constData(),
                               O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0 || ::write(out, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
            return -1;
        ::close(out);
    }
    return timer.nsecsElapsed() / 1e9;
}

void PrintCalls(const char* what, const CardCalls& c, int pictures) {
    std::printf(
        "  %-6s read %7.1f MB, written %6.2f MB, %5lld flushes (%.2f a picture), %6lld "
        "other calls (%.1f a picture)\n",
        what, c.readBytes / 1e6, c.writtenBytes / 1e6, c.flushes, double(c.flushes) / pictures,
        c.metadata, double(c.metadata) / pictures);
    std::printf("         %s\n", qPrintable(c.byKind.trimmed()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("corpus");
    const int pictures = argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 200;
    const QString cardFs = QCoreApplication::applicationDirPath() + QStringLiteral("/card_fs");
    if (!QFileInfo(cardFs).isExecutable()) {
        std::printf("card: skipped, card_fs was not built (libfuse 3 missing)\n");
        return 0;
    }

    QTemporaryDir root;
    const QString backing = root.path() + QStringLiteral("/backing/");
    const QString mountPoint = root.path() + QStringLiteral("/card");
    const QString journals = root.path() + QStringLiteral("/state/");
    QDir().mkpath(backing);
    QDir().mkpath(mountPoint);
    QDir().mkpath(journals);

    const std::vector<QByteArray> sources = Sources(corpus);
    if (sources.empty()) return 1;
    long long pictureBytes = 0;
    for (int k = 1; k <= pictures; ++k) {
        // No two files of a camera are of one size: each copy of a source a byte longer than
        // the one before it, after the picture's end, where decoders read nothing.
        const std::size_t copy = std::size_t(k - 1) / sources.size();
        const QByteArray bytes =
            sources[std::size_t(k - 1) % sources.size()] + QByteArray(qsizetype(copy), '\0');
        pictureBytes += bytes.size();
        if (!WriteFile(backing + Name(k), bytes)) return 1;
    }
    std::printf("Cores: %u\n", std::thread::hardware_concurrency());
    std::printf(
        "card (40 MB/s read, 20 MB/s write, 10 ms a flush, 0.5 ms a call): %d pictures "
        "of %.1f MB on average%s\n",
        pictures, pictureBytes / 1e6 / pictures,
        sources.size() > 1 ? " from the corpus" : ", made here");

    double run = -1;
    CardCalls runCalls;
    int messages = 0;
    {
        MountedCard card(cardFs, backing, mountPoint, root.path() + QStringLiteral("/run.stats"));
        if (!card.mounted()) {
            std::printf("card: skipped, card_fs could not mount (no /dev/fuse?)\n");
            return 0;
        }
        run = RunThumbnails(mountPoint + u'/', journals, messages);
        runCalls = card.unmount();
    }
    std::vector<QByteArray> thumbnails;
    for (int k = 1; k <= pictures; ++k) {
        QFile file(backing + Numbered(k, "_sm.jpg"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("card: the run left no thumbnail %s\n", qPrintable(file.fileName()));
            return 1;
        }
        thumbnails.push_back(file.readAll());
    }
    double floor = -1;
    CardCalls floorCalls;
    {
        MountedCard card(cardFs, backing, mountPoint, root.path() + QStringLiteral("/floor.stats"));
        if (!card.mounted()) return 1;
        floor = Floor(mountPoint + u'/', pictures, thumbnails);
        floorCalls = card.unmount();
    }
    if (run < 0 || floor <= 0) {
        std::printf("card: a run failed (run %.2f s, floor %.2f s)\n", run, floor);
        return 1;
    }
    PrintCalls("run", runCalls, pictures);
    PrintCalls("floor", floorCalls, pictures);
    if (messages > 0) std::printf("  the run showed %d messages\n", messages);
    std::printf("card: %d pictures, %.2f s, floor %.2f s, %.2fx the floor\n", pictures, run, floor,
                run / floor);
    return 0;
}
