// SPDX-License-Identifier: GPL-3.0-or-later
// How a file is known again later, after renames: by inode where the disk keeps one per file,
// by size where it hands numbers out afresh; each with the modification time.
#pragma once

#include <QString>
#include <cstdint>

struct stat;

// How the files of a folder are known again later. By inode number where the disk keeps one
// per file; by size where it hands them out afresh: FUSE disks without numbers of their own
// (exFAT, FAT, phones, network mounts) number each lookup and each spelling of a name anew,
// and the kernel's FAT and exFAT number a file again whenever it is read back into memory,
// so that there an old number may even come back on another file. Either way the file is
// looked for at the name the journal says it bears, with its modification time.
enum class FileKeying { inode, size };

// The keying of the disk that holds the file or folder open as `fd`, or at `path`.
FileKeying KeyingOfDisk(int fd);
FileKeying KeyingOfDisk(const QString& path);

// For tests: every disk is keyed as one whose inode numbers do not last.
void KeyAllDisksBySize(bool on);

// A file as a run's journal knows it: its inode and modification time, which a rename keeps
// and a new file under the same inode does not; on a disk keyed by size, its size and
// modification time instead (inode 0). Unknown (no such entry): inode 0 and size -1.
struct FileKey {
    std::uint64_t inode = 0;
    std::int64_t mtime = 0;
    std::int64_t size = -1;
    bool known() const { return inode != 0 || size >= 0; }
    bool operator==(const FileKey&) const = default;
};

// The key of the entry at `path` (never followed as a link), keyed as its disk is.
FileKey FileKeyOf(const QString& path);
// The key of an entry from its status, keyed as `keying` says.
FileKey FileKeyOfStatus(const struct stat& st, FileKeying keying);
