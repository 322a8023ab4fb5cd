// SPDX-License-Identifier: GPL-3.0-or-later
// How a file is known again later, after renames: by inode where the disk keeps one per file,
// by size and a hash of its first and last blocks where it hands numbers out afresh; each
// with the modification time.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct stat;

// How the files of a folder are known again later. By inode number where the disk keeps one
// per file; by content where it hands them out afresh: FUSE disks without numbers of their
// own (exFAT, FAT, phones, network mounts) number each lookup and each spelling of a name
// anew, and the kernel's FAT and exFAT number a file again whenever it is read back into
// memory, so that there an old number may even come back on another file. Either way the
// file is looked for at the name the journal says it bears, with its modification time.
// `size` is the keying of journals written before the content was read: size and time alone.
enum class FileKeying { inode, size, content };

// The keying of a disk of the file system type `type` (the magic number statfs gives).
FileKeying KeyingOfFileSystem(long type);
// The keying of the disk that holds the file or folder open as `fd`, or at `path`.
FileKeying KeyingOfDisk(int fd);
FileKeying KeyingOfDisk(const QString& path);

// What lasts of a disk where its numbers do not: the file system type and the source its
// mount table names for the device `device` ("fuseblk /dev/sdb1", "fuse.sshfs host:/photos"),
// which stay when the kernel forgets the folder or the card is put back. Empty when the
// table does not say.
QByteArray LastingDiskName(std::uint64_t device);

// For tests: every disk is keyed as one whose inode numbers do not last.
void KeyAllDisksBySize(bool on);

// How much of each end of a file its content hash reads.
inline constexpr std::int64_t HashedBlock = 4096;

// A file as a run's journal knows it: its inode and modification time, which a rename keeps
// and a new file under the same inode does not; on a disk keyed by content, its size, the
// hash of its first and last HashedBlock bytes (0: not read) and modification time instead
// (inode 0). Unknown (no such entry): inode 0 and size -1.
struct FileKey {
    std::uint64_t inode = 0;
    std::int64_t mtime = 0;
    std::int64_t size = -1;
    std::uint64_t hash = 0;
    bool known() const { return inode != 0 || size >= 0; }
    // Whether the hash read all of the file, so that an equal hash means equal bytes.
    bool wholeHashed() const { return hash != 0 && size <= 2 * HashedBlock; }
    bool operator==(const FileKey&) const = default;
};

// The key of the entry at `path` (never followed as a link), keyed as its disk is: on a disk
// keyed by content a plain file's first and last blocks are read.
FileKey FileKeyOf(const QString& path);
// The same on a disk known to be keyed as `keying`, without asking the disk again.
FileKey FileKeyOf(const QString& path, FileKeying keying);
// The key of an entry from its status alone, keyed as `keying` says (no content read).
FileKey FileKeyOfStatus(const struct stat& st, FileKeying keying);

// The 64-bit hash of a file's first and last HashedBlock bytes (all of it when smaller), as
// the journal keeps it; never 0. 0 when the file cannot be read.
std::uint64_t ContentHash(int fd, std::int64_t size);
// The same of bytes in memory (the whole file): for tests and fixtures.
std::uint64_t ContentHashOfBytes(const char* data, std::int64_t size);

// Whether the entry keyed `now` is the file a journal keeps as `kept`. By inode and time; by
// size, hash (when the journal read one) and time, the time only where `timesKept`: a disk
// that stamps a renamed file with the time of the rename tells nothing by it.
bool SameFile(const FileKey& kept, const FileKey& now, bool timesKept = true);
