// SPDX-License-Identifier: GPL-3.0-or-later
// A camera card behind a USB reader, for the benchmarks: a pass-through file system over a
// folder that serves one request at a time at a card's pace. Reads run at 40 MB/s, writes at
// 20 MB/s, a flush of a file or a folder costs 10 ms and every other call 0.5 ms. The card is
// one device: a request waits for the one before it, whichever thread sent it.
//
//   card_fs <backing folder> <mount point> [fuse options]
//
// With CARD_FS_STATS set to a path, the calls served are written there when it is unmounted.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double ReadBytesPerSecond = 40e6;
constexpr double WriteBytesPerSecond = 20e6;
constexpr double FlushSeconds = 0.010;
constexpr double MetadataSeconds = 0.0005;

int backing = -1;

struct Counts {
    std::atomic<long long> readBytes{0}, writtenBytes{0}, flushes{0}, metadata{0};
} counts;

// The other calls by kind, for telling where a run's calls go.
enum Kind {
    kGetAttr,
    kAccess,
    kOpen,
    kCreate,
    kFlush,
    kRelease,
    kRename,
    kLink,
    kUnlink,
    kDir,
    kStatFs,
    kChange,
    kOther,
    kKinds
};
const char* const KindNames[kKinds] = {"getattr", "access",  "open",   "create",
                                       "close",   "release", "rename", "link",
                                       "unlink",  "dir",     "statfs", "chmod/utimens/truncate",
                                       "other"};
std::atomic<long long> byKind[kKinds];

// The card's own clock: when it is free again. A request takes the card from then for its
// cost and returns when that time has come.
class Card {
  public:
    void charge(double seconds) {
        const auto cost =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        Clock::time_point done;
        {
            const std::lock_guard lock(mutex_);
            const Clock::time_point now = Clock::now();
            busyUntil_ = std::max(busyUntil_, now) + cost;
            done = busyUntil_;
        }
        std::this_thread::sleep_until(done);
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    Clock::time_point busyUntil_{};
} card;

void Metadata(Kind kind = kOther) {
    ++byKind[kind];
    ++counts.metadata;
    card.charge(MetadataSeconds);
}

void Flush() {
    ++counts.flushes;
    card.charge(FlushSeconds);
}

// The path below the backing folder, as the *at() calls take it.
std::string Inner(const char* path) {
    while (*path == '/') ++path;
    return *path ? std::string(path) : std::string(".");
}

int Result(int r) { return r < 0 ? -errno : r; }

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    Metadata(kGetAttr);
    if (fi) return Result(::fstat(int(fi->fh), st));
    return Result(::fstatat(backing, Inner(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
    Metadata(kAccess);
    return Result(::faccessat(backing, Inner(path).c_str(), mask, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char* path, char* buffer, size_t size) {
    Metadata();
    const ssize_t n = ::readlinkat(backing, Inner(path).c_str(), buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = '\0';
    return 0;
}

int MakeDir(const char* path, mode_t mode) {
    Metadata();
    return Result(::mkdirat(backing, Inner(path).c_str(), mode));
}

int Unlink(const char* path) {
    Metadata(kUnlink);
    return Result(::unlinkat(backing, Inner(path).c_str(), 0));
}

int RemoveDir(const char* path) {
    Metadata();
    return Result(::unlinkat(backing, Inner(path).c_str(), AT_REMOVEDIR));
}

int SymLink(const char* target, const char* path) {
    Metadata();
    return Result(::symlinkat(target, backing, Inner(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    Metadata(kRename);
    return Result(::renameat2(backing, Inner(from).c_str(), backing, Inner(to).c_str(), flags));
}

int Link(const char* from, const char* to) {
    Metadata(kLink);
    return Result(::linkat(backing, Inner(from).c_str(), backing, Inner(to).c_str(), 0));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    Metadata(kChange);
    if (fi) return Result(::fchmod(int(fi->fh), mode));
    return Result(::fchmodat(backing, Inner(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    Metadata(kChange);
    if (fi) return Result(::fchown(int(fi->fh), uid, gid));
    return Result(::fchownat(backing, Inner(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    Metadata(kChange);
    if (fi) return Result(::ftruncate(int(fi->fh), size));
    const int fd = ::openat(backing, Inner(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int r = Result(::ftruncate(fd, size));
    ::close(fd);
    return r;
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info* fi) {
    Metadata(kChange);
    if (fi) return Result(::futimens(int(fi->fh), times));
    return Result(::utimensat(backing, Inner(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* path, fuse_file_info* fi) {
    Metadata(kOpen);
    const int fd = ::openat(backing, Inner(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    Metadata(kCreate);
    const int fd = ::openat(backing, Inner(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0) return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t at, fuse_file_info* fi) {
    const ssize_t n = ::pread(int(fi->fh), buffer, size, at);
    if (n < 0) return -errno;
    counts.readBytes += n;
    card.charge(double(n) / ReadBytesPerSecond);
    return int(n);
}

int Write(const char*, const char* buffer, size_t size, off_t at, fuse_file_info* fi) {
    card.charge(double(size) / WriteBytesPerSecond);
    const ssize_t n = ::pwrite(int(fi->fh), buffer, size, at);
    if (n < 0) return -errno;
    counts.writtenBytes += n;
    return int(n);
}

int StatFs(const char*, struct statvfs* st) {
    Metadata(kStatFs);
    return Result(::fstatvfs(backing, st));
}

// Called at every close of a descriptor: one more request to the card.
int FlushOnClose(const char*, fuse_file_info*) {
    Metadata(kFlush);
    return 0;
}

int Release(const char*, fuse_file_info* fi) {
    Metadata(kRelease);
    ::close(int(fi->fh));
    return 0;
}

int SyncFile(const char*, int dataOnly, fuse_file_info* fi) {
    Flush();
    return Result(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int OpenDir(const char* path, fuse_file_info* fi) {
    Metadata(kDir);
    const int fd = ::openat(backing, Inner(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(dir);
    return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
    Metadata(kDir);
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0))) break;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
    Metadata(kDir);
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int SyncDir(const char*, int, fuse_file_info* fi) {
    Flush();
    return Result(::fsync(::dirfd(reinterpret_cast<DIR*>(fi->fh))));
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // The program tells files apart by their inode numbers: the backing folder's are shown.
    config->use_ino = 1;
    // Every open reads the file from the card again, as after a card is put in.
    config->kernel_cache = 0;
    return nullptr;
}

void Destroy(void*) {
    const char* stats = std::getenv("CARD_FS_STATS");
    if (!stats) return;
    if (FILE* out = std::fopen(stats, "w")) {
        std::fprintf(out, "%lld %lld %lld %lld\n", counts.readBytes.load(),
                     counts.writtenBytes.load(), counts.flushes.load(), counts.metadata.load());
        for (int k = 0; k < kKinds; ++k)
            std::fprintf(out, "%s %lld\n", KindNames[k], byKind[k].load());
        std::fclose(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <backing folder> <mount point> [fuse options]\n", argv[0]);
        return 2;
    }
    backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (backing < 0) {
        std::perror(argv[1]);
        return 1;
    }
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.mkdir = MakeDir;
    ops.unlink = Unlink;
    ops.rmdir = RemoveDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.utimens = SetTimes;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.flush = FlushOnClose;
    ops.release = Release;
    ops.fsync = SyncFile;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.fsyncdir = SyncDir;
    ops.init = Init;
    ops.destroy = Destroy;

    // The mount point and the options go to the library; the backing folder is ours.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
