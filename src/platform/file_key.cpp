// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_key.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/paths.h"

namespace {

bool AllBySize = false;

// The disks whose inode numbers do not last while a journal may be read back: FUSE (a
// daemon with numbers of its own, as NTFS and pass-through mounts have, is not told apart
// from one without: size keys serve there too), and the kernel's FAT and exFAT.
FileKeying KeyingOfType(const struct statfs& fs) {
    constexpr auto Fuse = 0x65735546L;
    constexpr auto Fat = 0x4d44L;
    constexpr auto ExFat = 0x2011BAB0L;
    const auto type = static_cast<long>(fs.f_type);
    return AllBySize || type == Fuse || type == Fat || type == ExFat ? FileKeying::size
                                                                     : FileKeying::inode;
}

}  // namespace

FileKeying KeyingOfDisk(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return AllBySize ? FileKeying::size : FileKeying::inode;
    return KeyingOfType(fs);
}

FileKeying KeyingOfDisk(const QString& path) {
    struct statfs fs {};
    if (::statfs(NativePath(path).constData(), &fs) != 0)
        return AllBySize ? FileKeying::size : FileKeying::inode;
    return KeyingOfType(fs);
}

void KeyAllDisksBySize(bool on) { AllBySize = on; }

FileKey FileKeyOfStatus(const struct stat& st, FileKeying keying) {
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (keying == FileKeying::size) return {0, mtime, std::int64_t(st.st_size)};
    return {std::uint64_t(st.st_ino), mtime};
}

FileKey FileKeyOf(const QString& path) {
    struct stat st {};
    if (::lstat(NativePath(path).constData(), &st) != 0) return {};
    return FileKeyOfStatus(st, KeyingOfDisk(ExtractFilePath(path)));
}
