// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QByteArrayList>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace {

// Builds the key by which a file is recognised later and compares two such keys. The file system
// type picks the keying, the status supplies inode or size and time, and a regular file without an
// inode in its key also gets a hash of its two ends. The hash steps run over words gathered from
// bytes, and SameFile then weighs a kept key against a fresh one. This flag is shared by the whole
// process and overrides the type in each disk query.
bool AllBySize = false;

FileKeying KeyingOfType(const struct statfs& fs) {
    return AllBySize ? FileKeying::content : KeyingOfFileSystem(static_cast<long>(fs.f_type));
}

// Hashes are kept in journals, so changing these constants or the mixing steps makes stored hashes
// stop matching.
constexpr std::uint64_t Multiplier1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t Multiplier2 = 0xC2B2AE3D27D4EB4Full;

// `bits` must lie between 1 and 63: a shift by 64 is undefined.
std::uint64_t Rotated(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Each step can be undone, so different inputs give different results and only 0 yields 0.
std::uint64_t Mixed(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Eight bytes at a time, little-endian whatever the machine, so that a journal means the
// same on every one.
class Hasher {
  public:
    void add(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The first byte lands lowest: bytes 01 02 give the word 0x0201. A partly filled word
            // carries over to the next call, so splitting the input differently does not change
            // the hash.
            word_ |= std::uint64_t(data[i]) << (8 * filled_);
            if (++filled_ == 8) flush();
        }
        length_ += size;
    }
    // Ends the hash: it flushes the partial word, so call it once, after the last add.
    std::uint64_t value() {
        if (filled_ > 0) flush();
        // The length separates inputs that differ only in trailing zeros: 61 and 61 00 both fill
        // the word 0x61, but have lengths 1 and 2.
        const std::uint64_t h = Mixed(state_ ^ length_);
        // 0 is reserved for "not read".
        return h == 0 ? 1 : h;
    }

  private:
    void flush() {
        state_ =
            Rotated(state_ ^ (Rotated(word_ * Multiplier2, 31) * Multiplier1), 27) * Multiplier1 +
            Multiplier2;
        word_ = 0;
        filled_ = 0;
    }
    std::uint64_t state_ = Multiplier2;
    std::uint64_t word_ = 0;
    int filled_ = 0;
    std::uint64_t length_ = 0;
};

// Succeeds only when all `size` bytes arrive; short reads are continued, and an early end of file
// counts as failure.
bool ReadAt(int fd, unsigned char* data, std::int64_t size, std::int64_t offset) {
    std::int64_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, std::size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

}  // namespace

// The disks whose inode numbers do not last while a journal may be read back: FUSE (a
// daemon with numbers of its own, as NTFS and pass-through mounts have, is not told apart
// from one without: content keys serve there too), and the kernel's FAT and exFAT.
FileKeying KeyingOfFileSystem(long type) {
    constexpr long Fuse = 0x65735546L;
    constexpr long Fat = 0x4d44L;
    constexpr long ExFat = 0x2011BAB0L;
    return type == Fuse || type == Fat || type == ExFat ? FileKeying::content : FileKeying::inode;
}

FileKeying KeyingOfDisk(int fd) {
    struct statfs fs {};
    // A disk that cannot be asked is keyed by inode.
    if (::fstatfs(fd, &fs) != 0) return AllBySize ? FileKeying::content : FileKeying::inode;
    return KeyingOfType(fs);
}

FileKeying KeyingOfDisk(const QString& path) {
    struct statfs fs {};
    if (::statfs(NativePath(path).constData(), &fs) != 0)
        return AllBySize ? FileKeying::content : FileKeying::inode;
    return KeyingOfType(fs);
}

QByteArray LastingDiskName(std::uint64_t device) {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray table;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        table.append(chunk, n);
    }
    ::close(fd);
    // "<id> <parent> <major>:<minor> <root> <mount point> <options> [<tags>] - <type> <source> ..."
    const QByteArray number = QByteArray::number(::major(dev_t(device))) + ':' +
                              QByteArray::number(::minor(dev_t(device)));
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 3 || f[2] != number) continue;
        // The number of tags varies, so the separator is searched for after the six fixed fields.
        // With no tags it is field 6, the type 7 and the source 8.
        const qsizetype dash = f.indexOf("-", 6);
        if (dash < 0 || dash + 2 >= f.size()) return {};
        return f[dash + 1] + ' ' + f[dash + 2];
    }
    return {};
}

void KeyAllDisksBySize(bool on) { AllBySize = on; }

FileKey FileKeyOfStatus(const struct stat& st, FileKeying keying) {
    // Nanoseconds: 1 s and 500000000 ns become 1500000000.
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (keying != FileKeying::inode) return {0, mtime, std::int64_t(st.st_size)};
    return {std::uint64_t(st.st_ino), mtime};
}

FileKey FileKeyOf(const QString& path) {
    // The folder is asked because statfs would follow a link at `path` to another disk.
    return FileKeyOf(path, KeyingOfDisk(ExtractFilePath(path)));
}

FileKey FileKeyOf(const QString& path, FileKeying keying) {
    const QByteArray native = NativePath(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return {};
    FileKey key = FileKeyOfStatus(st, keying);
    // Links, folders and other special entries keep hash 0.
    if (key.inode != 0 || !S_ISREG(st.st_mode)) return key;
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the name since lstat.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return key;
    struct stat opened {};
    // Read only when it is still the entry whose status the key holds.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == st.st_size &&
        opened.st_mtim.tv_sec == st.st_mtim.tv_sec &&
        opened.st_mtim.tv_nsec == st.st_mtim.tv_nsec) {
        // Only the two blocks are wanted: a card would otherwise read ahead of each.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        key.hash = ContentHash(fd, key.size);
    }
    ::close(fd);
    return key;
}

std::uint64_t ContentHash(int fd, std::int64_t size) {
    unsigned char block[2 * HashedBlock];
    Hasher hasher;
    // Up to 8192 bytes are hashed whole. At 8193 the blocks cover 0-4095 and 4097-8192, leaving
    // out byte 4096.
    if (size <= 2 * HashedBlock) {
        if (!ReadAt(fd, block, size, 0)) return 0;
        hasher.add(block, std::size_t(size));
    } else {
        if (!ReadAt(fd, block, HashedBlock, 0) ||
            !ReadAt(fd, block + HashedBlock, HashedBlock, size - HashedBlock))
            return 0;
        hasher.add(block, sizeof block);
    }
    return hasher.value();
}

std::uint64_t ContentHashOfBytes(const char* data, std::int64_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    Hasher hasher;
    if (size <= 2 * HashedBlock) {
        hasher.add(bytes, std::size_t(size));
    } else {
        // Two adds equal the single add of the joined blocks in ContentHash, so both functions
        // agree.
        hasher.add(bytes, HashedBlock);
        hasher.add(bytes + size - HashedBlock, HashedBlock);
    }
    return hasher.value();
}

bool SameFile(const FileKey& kept, const FileKey& now, bool timesKept) {
    if (kept.inode != 0) return kept.inode == now.inode && kept.mtime == now.mtime;
    // An unknown kept key matches nothing, nor does one keyed by size match one keyed by inode.
    if (kept.size < 0 || kept.size != now.size || now.inode != 0) return false;
    // A kept hash of 0 is skipped, but a kept hash fails against a file that could not be read
    // now.
    if (kept.hash != 0 && kept.hash != now.hash) return false;
    return !timesKept || kept.mtime == now.mtime;
}
