// SPDX-License-Identifier: GPL-3.0-or-later
// What hostile and odd picture files cost on the thumbnail's whole road (load, resize, save),
// each in a child process: the road's wall time and the child's peak resident memory (which
// counts the pages it shares with this process, about 75 MiB here). Prints figures only.
//
//   bench_hostile_files
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "imaging/decode_limits.h"
#include "imaging/hostile_jpegs.h"
#include "imaging/jpeg_files.h"
#include "imaging/thumbnail.h"
#include "platform/bitmap.h"
#include "series/thumbnail_pass.h"

namespace {

// Builds a table of JPEG byte strings and odd directory entries, then lays, measures and prints
// them one at a time. Each case's make function puts its file into a temporary folder; a forked
// child resizes it and sends the outcome back over a pipe, while the parent takes the memory
// figure from wait4. Two of the heaviest files come from a search that asks the decoder itself how
// far it will go. After the table, one of them is copied 15 times and run through the threaded
// pass in this process, with its events discarded.
struct Case {
    const char* name;
    std::function<bool(const QString& path)> make;  // lays the file at path
};

// Opening for writing truncates, so the probe loop can lay candidate after candidate at one path.
// A short write counts as failure, while an empty array writes 0 of 0 bytes and succeeds, which is
// how the "empty" case gets its file.
bool Lay(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The picture with its last scan repeated as often as the decoder still admits: the costliest
// file of its kind the limits let through.
QByteArray CostliestAdmitted(const QByteArray& picture, const QString& probePath) {
    // The fallback when even the first candidate is refused or cannot be written: the picture
    // comes back as it was given.
    QByteArray admitted = picture;
    for (int times = 1; times <= MaxDecoderScans; ++times) {
        // Built from the original picture each time, not from the last candidate, so the repeat
        // count grows by one per step and not by compounding.
        const QByteArray candidate = hostile::RepeatLastScan(picture, times);
        ThumbnailDecoder decoder;
        // The first refusal ends the search, which takes it that more scans would be refused too.
        // If 7 repeats open and 8 do not, the file with 7 is returned.
        if (!Lay(probePath, candidate) || !decoder.open(probePath)) break;
        admitted = candidate;
    }
    QFile::remove(probePath);
    return admitted;
}

// Swallows the pass's reports, so no printing falls inside its timed run.
class Quiet : public ThumbnailPassEvents {
  public:
    void progress(int, int, const QString&) override {}
    void pictureSkipped(const QString&, const QString&) override {}
};

}  // namespace

// A case that cannot be made costs only its own row, but a failed pipe, or a failed copy for the
// final pass, ends the program with 1.
int main() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    using hostile::EncodeSettings;
    const QByteArray gray = hostile::Encode({.width = 16, .height = 16, .gray = true});
    const QByteArray colour = hostile::Encode({.width = 64, .height = 48});
    const QByteArray progressive =
        hostile::Encode({.width = 16, .height = 16, .progressive = true});
    const QByteArray full =
        hostile::Encode({.width = 16, .height = 16, .progressive = true, .fullChroma = true});
    // The inner lambda holds its own QByteArray, so the temporaries in the table below can go once
    // their case is built.
    const auto bytes = [](QByteArray b) {
        return [b](const QString& path) { return Lay(path, b); };
    };

    // The costliest pictures the limits admit: a large picture of noise whose last scan
    // refines every coefficient again and again, and a baseline file of noise near the
    // largest file a picture may have.
    const QByteArray costlyGray = CostliestAdmitted(
        hostile::Encode(
            {.width = 8192, .height = 8192, .gray = true, .script = hostile::LumaRefinedLast(1)}),
        folder + "probe.jpg");
    const QByteArray costlyColour = CostliestAdmitted(
        hostile::Encode({.width = 6000, .height = 6000, .script = hostile::LumaRefinedLast(3)}),
        folder + "probe.jpg");
    const QByteArray largeBaseline = hostile::Encode({.width = 12000, .height = 9000});

    // Nearly all contents are encoded here, before the first fork, so making them stays out of the
    // measured times.
    std::vector<Case> cases = {
        {"costliest admitted: gray 8192x8192", bytes(costlyGray)},
        {"costliest admitted: colour 6000x6000", bytes(costlyColour)},
        {"baseline noise 12000x9000", bytes(largeBaseline)},
        {"gray 46340x46340, 1 scan", bytes(hostile::DeclaringSize(gray, 46340, 46340))},
        {"colour 26000x26000", bytes(hostile::DeclaringSize(colour, 26000, 26000))},
        {"progressive 26000x26000", bytes(hostile::DeclaringSize(progressive, 26000, 26000))},
        {"colour 65500x65500", bytes(hostile::DeclaringSize(colour, 65500, 65500))},
        {"progressive 4:4:4 9000x9000", bytes(hostile::DeclaringSize(full, 9000, 9000))},
        {"baseline 8000x8000 cut short", bytes(hostile::DeclaringSize(colour, 8000, 8000))},
        {"baseline 9000x9000 cut short", bytes(hostile::DeclaringSize(colour, 9000, 9000))},
        // Gray pictures pass the declared-size check up to three times the pixels of colour
        // ones; the resize's 24-bit copy of them is what costs here.
        {"gray 9612x14857 cut short", bytes(hostile::DeclaringSize(gray, 9612, 14857))},
        {"2090 scans, 48x40", bytes(hostile::Encode({.width = 48, .height = 40,
                                                     .everyBitItsOwnScan = true}))},
        {"gray 8192x8192, full scan x300",
         bytes(hostile::RepeatLastScan(
             hostile::Encode({.width = 8192, .height = 8192, .gray = true, .flat = true,
                              .script = hostile::LumaRefinedLast(1)}),
             300))},
        {"colour 8000x8000, full scan x300",
         bytes(hostile::RepeatLastScan(
             hostile::Encode({.width = 8000, .height = 8000, .flat = true,
                              .script = hostile::LumaRefinedLast(3)}),
             300))},
        {"colour 2000x2000, full scan x95",
         bytes(hostile::RepeatLastScan(
             hostile::Encode({.width = 2000, .height = 2000, .flat = true,
                              .script = hostile::LumaRefinedLast(3)}),
             95))},
        {"cut in the middle", bytes(colour.left(colour.size() / 2))},
        {"corrupt Huffman data", bytes(hostile::CorruptHuffman(colour))},
        {"empty", bytes(QByteArray())},
        {"huge EXIF (300 x 64 KiB)", bytes(hostile::WithHugeExif(colour, 300))},
        {"photo 6000x4000 progressive",
         bytes(hostile::Encode({.width = 6000, .height = 4000, .progressive = true}))},
        {"photo 6000x4000 baseline", bytes(hostile::Encode({.width = 6000, .height = 4000}))},
        {"file of 1.9 GB (sparse)",
         [](const QString& path) {
             // A small picture comes first, then the file is stretched to 1900 x 2^20 =
             // 1,992,294,400 bytes without writing the rest.
             return Lay(path, hostile::Encode({.width = 20, .height = 10})) &&
                    QFile::resize(path, qint64{1900} << 20);
         }},
        {"FIFO", [](const QString& path) {
             // Nothing ever opens this FIFO for writing, so a plain blocking open for reading
             // would wait until the child's alarm.
             return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
         }},
        {"folder", [](const QString& path) { return QDir().mkpath(path); }},
        {"link to /dev/zero", [](const QString& path) { return QFile::link("/dev/zero", path); }},
    };

    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::printf("%-36s %12s %7s %10s %10s\n", "file", "bytes", "loads", "time ms", "peak MiB");
    int n = 0;
    for (const Case& c : cases) {
        // The number goes up before the file is made, so a case that fails still uses its number;
        // the first is A_001.jpg.
        const QString name = QStringLiteral("A_%1.jpg").arg(++n, 3, 10, QChar(u'0'));
        const QString path = folder + name;
        if (!c.make(path)) {
            std::printf("%-36s cannot be made\n", c.name);
            continue;
        }
        // The FIFO, the folder and the link to a device are not regular files and show 0 bytes.
        const qint64 size = QFileInfo(path).isFile() ? QFileInfo(path).size() : 0;
        // Flushed before the fork so that the child inherits no pending output; it also shows the
        // finished rows while a slow case runs.
        std::fflush(nullptr);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return 1;
        const pid_t pid = ::fork();
        // The alarm's signal ends a child that is still running after 300 seconds, so one stuck
        // case cannot hold up the table.
        if (pid == 0) {
            ::alarm(300);
            ThumbnailInputs in;
            in.thumbnailWidth = 192;
            // Drops the four characters of ".jpg", so A_001.jpg gives a base path ending in A_001.
            in.basePath = folder + name.chopped(4);
            in.thumbnails.suffix = "_sm";
            in.thumbnails.pictureExtension = ".jpg";
            in.thumbnails.quality = "75";
            const auto start = std::chrono::steady_clock::now();
            // A picture refused by an exception is still timed up to the throw, and the child
            // lives on to report it.
            try {
                ResizeImage(path, in);
            } catch (...) {
            }
            // Taken before the second load below, which therefore stays out of the time but not
            // out of the peak, since that covers the child's whole life.
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // Whether it loads, asked after the timed run.
            Bitmap probe;
            const char loaded = LoadJPEGPictureFile(probe, folder, name) ? 'y' : 'n';
            // The flag goes first and the time second, the order the parent reads them in. The
            // child leaves by _exit because returning from main would destroy dir and delete the
            // folder the parent still uses.
            if (::write(pipeFds[1], &loaded, 1) != 1 ||
                ::write(pipeFds[1], &ms, sizeof ms) != sizeof ms)
                ::_exit(2);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char loaded = '?';
        double ms = -1;
        // With the parent's write end closed, a child that died before reporting gives end of file
        // here instead of a hang, and the row says FAULT.
        if (::read(pipeFds[0], &loaded, 1) != 1 || ::read(pipeFds[0], &ms, sizeof ms) != sizeof ms)
            loaded = '!';
        ::close(pipeFds[0]);
        int status = 0;
        // wait4 reaps this child and gives its usage alone, so an earlier, larger case does not
        // leak into this row.
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // Linux gives ru_maxrss in KiB, hence the division by 1024. A time of -1.0 means that none
        // arrived.
        std::printf("%-36s %12lld %7s %10.1f %10.1f\n", c.name, static_cast<long long>(size),
                    loaded == 'y'   ? "yes"
                    : loaded == 'n' ? "no"
                                    : "FAULT",
                    ms, usage.ru_maxrss / 1024.0);
    }

    // Many of the costliest at once: a pass over 15 copies on as many workers.
    {
        QTemporaryDir many;
        const QString manyFolder = many.path() + u'/';
        std::vector<ThumbnailJob> jobs;
        for (int k = 1; k <= 15; ++k) {
            ThumbnailJob job;
            job.path = manyFolder + QStringLiteral("A_%1.jpg").arg(k, 3, 10, QChar(u'0'));
            // Every job gets its own copy and base path, so no two workers share a picture.
            if (!Lay(job.path, costlyGray)) return 1;
            job.inputs.thumbnailWidth = 192;
            job.inputs.basePath = job.path.chopped(4);
            job.inputs.thumbnails.suffix = "_sm";
            job.inputs.thumbnails.pictureExtension = ".jpg";
            job.inputs.thumbnails.quality = "75";
            jobs.push_back(job);
        }
        ThumbnailPass pass(std::move(jobs), 15);
        Quiet quiet;
        // Started after the copies are written and the pass is constructed, so only run() is
        // timed.
        const auto start = std::chrono::steady_clock::now();
        pass.run(quiet);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("15 x costliest admitted gray 8192x8192 (%lld bytes), 15 workers: %.2f s\n",
                    static_cast<long long>(costlyGray.size()), s);
    }
    return 0;
}
