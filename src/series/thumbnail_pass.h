// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail phase of a make-thumbnails run: pictures decoded and resized by a pool of
// workers, their thumbnails written one after another in number order on the calling thread.
// A run with many workers leaves the same files, byte for byte, as a run with one: a worker's
// picture shares nothing with the others' but the coefficient pool, which only decides when
// a progressive picture may start decoding and where its coefficients lie.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "imaging/thumbnail.h"

struct ThumbnailJob {
    QString path;  // the picture, as ResizeImage takes it
    ThumbnailInputs inputs;
    // A thumbnail path that nothing bore, not even under a name equal to it ignoring case,
    // when the folder was read: it is not looked at before it is written, and the write takes
    // it only while it is still free. Only where the pass writes into a folder handle.
    QString freeThumbnail;
};

// What the pass tells while it goes; every call comes on the thread that runs the pass.
class ThumbnailPassEvents {
  public:
    virtual ~ThumbnailPassEvents() = default;
    // `done` thumbnails of `total` are behind us; `fileName` is the picture on its way now
    // (or the last one, when all are done).
    virtual void progress(int done, int total, const QString& fileName) = 0;
    // Called now and then while the pass waits for a picture, so that a window can repaint.
    virtual void waiting() {}
    // Asked while waiting and after each picture: true stops the pass once the pictures
    // already being worked on are written.
    virtual bool cancelRequested() { return false; }
    // A picture present in the folder that gave no thumbnail because it could not be read.
    virtual void pictureSkipped(const QString& fileName, const QString& reason) = 0;
    // Just before the thumbnail at `path` is written: false leaves it unwritten.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    virtual bool beforeWrite(const QString& path) { return true; }
    // Pictures 1..`done` are behind the pass and what it wrote for them is on the disk. Comes
    // after their progress, for a batch of them at a time.
    virtual void synced(int done) {}
    // The thumbnail for `path`, open as `fd` and on the disk, is about to take its name.
    virtual void placing(const QString& path, int fd) {}
    // The file last handed to placing() for `path` bears the name now (not a copy of it).
    virtual void placed(const QString& path) {}
    // The name at `path`, free when the folder was read, was taken since: the thumbnail is
    // not written there unless beforeWrite(path), asked next, lets it.
    virtual void nameTaken(const QString& path) {}
#pragma GCC diagnostic pop
};

// Points each job whose picture is missing under its exact name at the one file of its folder
// whose name equals it ignoring case, as the picture's load would, from one listing of each
// folder rather than one per picture (cameras write ".JPG" where the run asks for ".jpg").
void ResolvePicturesIgnoringCase(std::vector<ThumbnailJob>& jobs);

// The workers a pass uses: the environment's TOLVEK_JPG_THREADS when it holds a whole number
// of at least 1 (at most MaxThumbnailWorkers), otherwise one per processor this process may
// run on.
inline constexpr int MaxThumbnailWorkers = 256;
int ThumbnailWorkerCount();

// The memory a pass may use follows the machine: an eighth of its physical memory (the
// environment's TOLVEK_JPG_MEMORY_MIB, when it holds a whole number of at least 1, stands for
// the physical memory in MiB), never less than MinPassMemory, never more than what one
// hostile file may cost times the workers that could each be decoding one.
inline constexpr std::size_t MinPassMemory = std::size_t{384} << 20;
std::size_t PassMemoryBound(int workers);

// Of that bound, what the workers of a pass may hold at once for pictures of several scans,
// which keep all their coefficients while they decode: the rest is left for the process
// itself and each worker's row buffers. A picture that needs more still decodes, alone.
std::size_t CoefficientBudgetWithin(std::size_t bound, int workers);

class CoefficientPool;

class ThumbnailPass {
  public:
    // A coefficient budget of 0 is the one within PassMemoryBound(workers).
    ThumbnailPass(std::vector<ThumbnailJob> jobs, int workers, std::size_t coefficientBudget = 0);

    // Writes every thumbnail into the folder behind `folderFd` (named by `folder`, where all
    // the jobs' thumbnails lie), relative to it whatever its path leads to meanwhile, and
    // flushes them to the disk `batch` at a time. Without this each thumbnail is written by
    // its path and flushed on its own.
    void writeInto(int folderFd, const QString& folder, int batch = DefaultSyncBatch);
    static constexpr int DefaultSyncBatch = 32;

    // Makes the thumbnails. When picture k fails (its resize or its save raises), the
    // thumbnails before it are written, none after it, and k's error leaves this call once
    // every worker has stopped. The workers take the last pictures largest file first, so
    // that the pass does not end with one long picture; after a cancel, the pictures before
    // the last one taken are made too.
    void run(ThumbnailPassEvents& events);

    // How many pictures were taken up in order: written, skipped, or the one that failed.
    int reached() const { return reached_; }
    // How many pictures from the first had what they wrote flushed to the disk.
    int synced() const { return synced_; }
    bool cancelled() const { return cancelled_; }
    // The most coefficient memory the pass had mapped at once (held by workers or kept for the
    // next picture), and what it was allowed.
    std::size_t peakCoefficientBytes() const { return peakCoefficientBytes_; }
    std::size_t coefficientBudget() const { return coefficientBudget_; }

  private:
    class PictureQueue;
    void prepareEach(PictureQueue& queue, CoefficientPool& pool) const;
    void writeInOrder(PictureQueue& queue, ThumbnailPassEvents& events);
    void writeIn(PreparedThumbnail& thumbnail, int k, PendingSyncs& pending,
                 ThumbnailPassEvents& events) const;

    std::vector<ThumbnailJob> jobs_;
    int workers_;
    std::size_t coefficientBudget_;
    std::size_t peakCoefficientBytes_ = 0;
    int folderFd_ = -1;
    QString folder_;
    int batch_ = 1;
    int reached_ = 0;
    int synced_ = 0;
    bool cancelled_ = false;
};
