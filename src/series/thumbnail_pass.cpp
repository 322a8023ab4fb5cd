// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/thumbnail_pass.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/coefficient_pool.h"
#include "imaging/decode_limits.h"
#include "imaging/thumbnail_decoder.h"
#include "imaging/whole_file.h"
#include "platform/errors.h"
#include "platform/paths.h"

void ResolvePicturesIgnoringCase(std::vector<ThumbnailJob>& jobs) {
    struct Listing {
        QSet<QString> exact;
        QHash<QString, QStringList> folded;
    };
    QHash<QString, Listing> folders;
    for (ThumbnailJob& job : jobs) {
        const QString folder = ExtractFilePath(job.path);
        const QString name = ExtractFileName(job.path);
        if (name.isEmpty()) continue;
        auto it = folders.find(folder);
        if (it == folders.end()) {
            Listing listing;
            QDirIterator entries(folder.isEmpty() ? QStringLiteral(".") : folder,
                                 QDir::Files | QDir::Hidden | QDir::System);
            while (entries.hasNext()) {
                entries.next();
                listing.exact.insert(entries.fileName());
                listing.folded[entries.fileName().toCaseFolded()].append(entries.fileName());
            }
            it = folders.insert(folder, listing);
        }
        if (it->exact.contains(name)) continue;
        const QStringList candidates = it->folded.value(name.toCaseFolded());
        // Two candidates: the load refuses to guess, and so does this.
        if (candidates.size() == 1) job.path = folder + candidates.front();
    }
}

int ThumbnailWorkerCount() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("TOLVEK_JPG_THREADS", &ok);
    if (ok && asked >= 1) return std::min(asked, MaxThumbnailWorkers);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::size_t PassMemoryBound(int workers) {
    bool ok = false;
    const long long asked = qEnvironmentVariableIntValue("TOLVEK_JPG_MEMORY_MIB", &ok);
    std::size_t physical = 0;
    if (ok && asked >= 1) {
        physical = static_cast<std::size_t>(asked) << 20;
    } else {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            physical = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }
    const std::size_t mostUseful = static_cast<std::size_t>(DecodeMemoryBudget) *
                                   static_cast<std::size_t>(std::max(1, workers));
    return std::max(MinPassMemory, std::min(physical / 8, mostUseful));
}

std::size_t CoefficientBudgetWithin(std::size_t bound, int workers) {
    // The process with its libraries, and each worker's stack, rings and read buffer.
    const std::size_t others =
        (std::size_t{48} << 20) +
        static_cast<std::size_t>(std::max(1, workers)) * (std::size_t{3} << 20);
    return bound > 2 * others ? bound - others : bound / 2;
}

ThumbnailPass::ThumbnailPass(std::vector<ThumbnailJob> jobs, int workers,
                             std::size_t coefficientBudget)
    : jobs_(std::move(jobs)),
      workers_(std::max(1, workers)),
      coefficientBudget_(coefficientBudget
                             ? coefficientBudget
                             : CoefficientBudgetWithin(PassMemoryBound(workers_), workers_)) {}

namespace {

struct Slot {
    bool ready = false;
    PreparedThumbnail thumbnail;
    std::exception_ptr error;
};

// How often a waiting pass reports, so that the window keeps repainting.
constexpr std::chrono::milliseconds ReportEvery{40};

}  // namespace

// The pictures between the workers and the writer: which one starts next, the results
// waiting to be written, and how far the writing has come.
class ThumbnailPass::PictureQueue {
  public:
    // Pictures may run ahead of the one being written by `ahead`; it bounds the finished
    // thumbnails held in memory when one slow picture keeps the others waiting. Workers take
    // them in `order`, a permutation of the pictures in which none comes `ahead` or more
    // after a picture that follows it.
    PictureQueue(std::vector<int> order, int ahead)
        : results_(order.size()), order_(std::move(order)), ahead_(ahead) {}

    // The next picture for a worker, or -1 once there is none or the pass stops. Once it
    // stops, the pictures not yet taken before the last one taken still are, so that every
    // picture up to it is written.
    int take() {
        std::unique_lock lock(mutex_);
        roomChanged_.wait(lock, [&] {
            return stop_ || next_ >= total() ||
                   order_[static_cast<std::size_t>(next_)] < written_ + ahead_;
        });
        if (stop_) {
            if (!fillGaps_) return -1;
            const auto rest = order_.begin() + next_;
            const auto before = std::find_if(rest, order_.end(), [&](int k) { return k < end_; });
            if (before == order_.end()) return -1;
            std::iter_swap(rest, before);
        } else if (next_ >= total()) {
            return -1;
        }
        const int k = order_[static_cast<std::size_t>(next_++)];
        end_ = std::max(end_, k + 1);
        return k;
    }

    void finish(int k, Slot done) {
        const std::lock_guard lock(mutex_);
        results_[static_cast<std::size_t>(k)] = std::move(done);
        readyChanged_.notify_all();
    }

    // Waits up to ReportEvery for picture k; true with its result moved into `slot`.
    bool waitFor(int k, Slot& slot) {
        std::unique_lock lock(mutex_);
        Slot& result = results_[static_cast<std::size_t>(k)];
        if (!readyChanged_.wait_for(lock, ReportEvery, [&] { return result.ready; })) return false;
        slot = std::move(result);
        return true;
    }

    void written(int count) {
        const std::lock_guard lock(mutex_);
        written_ = count;
        roomChanged_.notify_all();
    }

    // No worker takes a new picture after the last one taken, and with `fillGaps` false none
    // at all; gives how many pictures from the first that leaves.
    int stopStarting(bool fillGaps = false) {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        fillGaps_ = fillGaps && fillGaps_;
        roomChanged_.notify_all();
        return end_;
    }

  private:
    int total() const { return static_cast<int>(results_.size()); }

    std::mutex mutex_;
    std::condition_variable readyChanged_;
    std::condition_variable roomChanged_;
    std::vector<Slot> results_;
    std::vector<int> order_;
    int ahead_;
    int next_ = 0;  // into order_
    int end_ = 0;   // one past the last picture taken
    int written_ = 0;
    bool stop_ = false;
    bool fillGaps_ = true;
};

namespace {

// The order in which workers take the pictures: in number order, except that the last ones,
// as many as may all run ahead of the writer without a worker waiting for it, go largest
// file first, so that no worker is left with a long picture while the others have nothing
// more to take. With one worker, or no more pictures than workers, the order is the number
// order.
std::vector<int> TakingOrder(const std::vector<ThumbnailJob>& jobs, int workers, int ahead) {
    const int total = static_cast<int>(jobs.size());
    std::vector<int> order(jobs.size());
    for (int k = 0; k < total; ++k) order[static_cast<std::size_t>(k)] = k;
    if (workers <= 1 || total <= workers) return order;
    const int tail = total <= ahead ? total : std::max(0, ahead - workers);
    std::vector<std::pair<long long, int>> sized;
    for (int k = total - tail; k < total; ++k) {
        struct stat info {};
        const bool found =
            ::stat(NativePath(jobs[static_cast<std::size_t>(k)].path).constData(), &info) == 0;
        sized.emplace_back(found ? static_cast<long long>(info.st_size) : 0LL, k);
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < tail; ++i)
        order[static_cast<std::size_t>(total - tail + i)] =
            sized[static_cast<std::size_t>(i)].second;
    return order;
}

}  // namespace

// One worker: pictures from the queue until there are none, each prepared with the worker's
// one decoder; an error stays with its picture.
void ThumbnailPass::prepareEach(PictureQueue& queue, CoefficientPool& pool) const {
    const std::vector<ThumbnailJob>& jobs = jobs_;
    ThumbnailDecoder decoder;  // its buffers serve every picture this worker takes
    decoder.setCoefficientPool(&pool);
    for (int k; (k = queue.take()) >= 0;) {
        Slot done;
        try {
            const ThumbnailJob& job = jobs[static_cast<std::size_t>(k)];
            done.thumbnail = PrepareThumbnail(job.path, job.inputs, decoder,
                                              folderFd_ >= 0 ? job.freeThumbnail : QString());
        } catch (...) {
            done.error = std::current_exception();
        }
        done.ready = true;
        queue.finish(k, std::move(done));
    }
}

void ThumbnailPass::writeInto(int folderFd, const QString& folder, int batch) {
    folderFd_ = folderFd;
    folder_ = folder;
    batch_ = std::max(1, batch);
}

// Writes picture k's thumbnail through the folder handle. A name free when the folder was read
// is taken without a look; when something has taken it since, it is looked at as any other
// name before the thumbnail is written again.
void ThumbnailPass::writeIn(PreparedThumbnail& thumbnail, int k, PendingSyncs& pending,
                            ThumbnailPassEvents& events) const {
    const ThumbnailJob& job = jobs_[static_cast<std::size_t>(k)];
    const QString path = thumbnail.folder + thumbnail.name;
    const auto placing = [&](int fd) { events.placing(path, fd); };
    pending.setTag(k);
    try {
        WriteThumbnailIn(folderFd_, thumbnail, job.inputs.thumbnails.quality, &pending, placing);
    } catch (const NameTaken&) {
        thumbnail.nameFree = false;
        events.nameTaken(path);
        RefuseToReplaceThePicture(job.path, path);
        thumbnail.toWrite = events.beforeWrite(path);
        WriteThumbnailIn(folderFd_, thumbnail, job.inputs.thumbnails.quality, &pending, placing);
    }
    if (thumbnail.toWrite && pending.lastOf(k)) events.placed(path);
}

// Writes the prepared thumbnails in number order, as they come, until the last or a cancel.
void ThumbnailPass::writeInOrder(PictureQueue& queue, ThumbnailPassEvents& events) {
    const int total = static_cast<int>(jobs_.size());
    int end = total;  // after a cancel: the pictures already started
    const auto fileName = [&](int k) {
        return ExtractFileName(jobs_[static_cast<std::size_t>(k)].path);
    };
    const auto checkCancel = [&] {
        if (!cancelled_ && events.cancelRequested()) {
            cancelled_ = true;
            end = queue.stopStarting(true);
        }
    };
    PendingSyncs pending(folderFd_);
    int written = 0;
    // A thumbnail that cannot be flushed fails its picture as a failed save would: the ones
    // before it stay, it and the ones after it are taken away again.
    const auto sync = [&] {
        if (written == synced_) return;
        const PendingSyncs::Outcome outcome = pending.syncAll();
        synced_ = outcome.failedTag < 0 ? written : outcome.failedTag;
        if (outcome.failedTag >= 0) {
            reached_ = outcome.failedTag + 1;
            // Those taken away again are not written any more, should the flush be asked again.
            written = synced_;
        }
        events.synced(synced_);
        if (outcome.failedTag >= 0) throw FileError(outcome.message);
    };
    // However the pass ends, what it wrote is flushed before it is told as done; an error
    // already on its way out keeps the first word.
    struct SyncOnExit {
        const decltype(sync)& flush;
        ~SyncOnExit() {
            if (std::uncaught_exceptions() == 0) return;
            try {
                flush();
            } catch (...) {
            }
        }
    } syncOnExit{sync};
    for (int k = 0; k < end; ++k) {
        Slot slot;
        while (!queue.waitFor(k, slot)) {
            events.waiting();
            checkCancel();
            // Stopped before any worker took this picture: it is not in flight.
            if (k >= end) return sync();
        }
        reached_ = k + 1;
        if (slot.error) std::rethrow_exception(slot.error);
        PreparedThumbnail& thumbnail = slot.thumbnail;
        if (thumbnail.toWrite && !events.beforeWrite(thumbnail.folder + thumbnail.name))
            thumbnail.toWrite = false;
        const ThumbnailJob& job = jobs_[static_cast<std::size_t>(k)];
        if (folderFd_ < 0) {
            WriteThumbnail(thumbnail, job.inputs.thumbnails.quality);
        } else {
            // Only a name of the handle's folder can be written through it.
            if (thumbnail.toWrite && thumbnail.folder != folder_)
                throw FileError(QCoreApplication::translate("ThumbnailPass",
                                                            "Миниатюра \"%1\" лежала бы вне папки "
                                                            "\"%2\" и не записана.")
                                    .arg(thumbnail.folder + thumbnail.name, folder_));
            writeIn(thumbnail, k, pending, events);
        }
        written = k + 1;
        if (thumbnail.problem != PictureProblem::None)
            events.pictureSkipped(fileName(k), PictureProblemText(thumbnail.problem));
        queue.written(k + 1);
        events.progress(k + 1, total, fileName(k));
        if (written - synced_ >= batch_) sync();
        checkCancel();
    }
    sync();
}

void ThumbnailPass::run(ThumbnailPassEvents& events) {
    const int total = static_cast<int>(jobs_.size());
    reached_ = 0;
    synced_ = 0;
    cancelled_ = false;
    peakCoefficientBytes_ = 0;
    if (total == 0) return;
    const int workers = std::min(workers_, total);

    // Both outlive the threads, which are declared after them.
    CoefficientPool pool(coefficientBudget_);
    const int ahead = 2 * workers + 2;
    PictureQueue queue(TakingOrder(jobs_, workers, ahead), ahead);
    struct NotePeak {
        const CoefficientPool& pool;
        std::size_t& peak;
        ~NotePeak() { peak = pool.peakMapped(); }
    } notePeak{pool, peakCoefficientBytes_};  // once the threads have ended
    std::vector<std::jthread> threads;
    // Declared after the threads, so it runs first on the way out (an error included): no
    // worker takes a new picture, and the threads' own destructors then wait for the ones in
    // flight.
    struct StopOnExit {
        PictureQueue& queue;
        ~StopOnExit() { queue.stopStarting(); }
    } stopOnExit{queue};
    threads.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) threads.emplace_back([&] { prepareEach(queue, pool); });
    writeInOrder(queue, events);
}
