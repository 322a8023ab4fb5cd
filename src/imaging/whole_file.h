// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads and the one-piece write of an encoded picture, with the system's reasons
// for failures kept so that messages can name them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/errors.h"

// Files larger than this are not read: no picture the program takes comes from one.
inline constexpr qsizetype MaxReadableFileBytes = qsizetype{256} << 20;

struct FileBytes {
    bool ok = false;
    int error = 0;  // errno of the failure
    QByteArray bytes;
};

// Reads the exact path whole. Only a regular file is read (a link to one is followed); a
// folder, FIFO or device is refused without waiting on it, and so is a file larger than
// MaxReadableFileBytes, before a byte of it is read.
FileBytes ReadWholeFile(const QString& path);

// The path completed with the current folder, as messages show it.
QString AbsolutePathForMessage(const QString& path);

// Files already under their final names in one folder whose bytes the disk may not hold yet.
// Flushing many at once costs the folder one sync for all of them, where a sync of each file
// and of the folder after each would make a slow disk wait twice per file.
class PendingSyncs {
  public:
    explicit PendingSyncs(int folderFd) : folderFd_(folderFd) {}
    ~PendingSyncs();  // closes what is left without flushing it
    PendingSyncs(const PendingSyncs&) = delete;
    PendingSyncs& operator=(const PendingSyncs&) = delete;

    // Files added from now on belong to `tag` (say, the picture they were made of).
    void setTag(int tag) { tag_ = tag; }
    // Whether the file added last belongs to `tag`.
    bool lastOf(int tag) const { return !files_.empty() && files_.back().tag == tag; }
    // Takes over `fd`, the open file now at `path`, under `name` in the folder.
    void add(int fd, const QString& path, const QByteArray& name);
    // A file flushed already took a new name in the folder.
    void folderChanged() { folderChanged_ = true; }
    bool empty() const { return files_.empty() && !folderChanged_; }

    struct Outcome {
        int failedTag = -1;  // the tag of the first file that could not be flushed, or -1
        QString message;  // then «Невозможно записать файл …», naming it
    };
    // Flushes every file in the order added, then the folder once, and closes them. From the
    // first file that cannot be flushed on, the files are taken away again, so that none
    // stays whose bytes the disk may not hold.
    Outcome syncAll();

  private:
    struct Pending {
        int fd;
        QString path;
        QByteArray name;
        int tag;
    };
    int folderFd_;
    int tag_ = 0;
    bool folderChanged_ = false;
    std::vector<Pending> files_;
};

// A write told that nothing bears its name found the name taken when it came to take it.
// Nothing was written under the name: what bears it now is as it was.
class NameTaken : public FileError {
  public:
    using FileError::FileError;
};

// A file written beside its final name and put in place whole. The bytes go to a file of no
// name (or, where the file system has no such files, a hidden one) in the same folder; close()
// flushes it to the disk and renames it over the final name. Until then, and after any
// failure, a file already of that name keeps its content, and no temporary file stays behind.
// Only a plain file is ever replaced: nothing is written through a symbolic link.
class OutputFile {
  public:
    // Raises FileError «Невозможно создать файл "<absolute path>": <reason>.» when the file cannot
    // be made (a folder of that name, a missing folder, a folder or file that may not be written),
    // or the Russian refusal naming the file when a symbolic link or a special file stands at
    // the name. The folder is never made.
    explicit OutputFile(const QString& path);
    // The same in the folder behind `folderFd`, held by the caller for longer than this file:
    // every file of the write is made relative to it, wherever its path leads by now.
    // `folder` (ending in the separator) names it in messages. With `nameFree` the caller knows
    // that nothing bears the name: it is not looked at first, and where it is taken when the
    // file comes to take it, close() raises NameTaken and leaves it alone.
    OutputFile(int folderFd, const QString& folder, const QString& name, bool nameFree = false);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all bytes. On failure FileError «Невозможно записать файл "<absolute path>":
    // <reason>.» is raised and the old file stays as it was.
    void writeAll(const unsigned char* data, std::size_t size);

    // Puts the written bytes in place under the final name, raising the write error when the
    // system reports one (a full disk shows here at the latest) and the refusal when a link
    // or a special file has taken the name meanwhile. With `syncs` (of the same folder) the
    // bytes go under the name before they are flushed, and the flush is theirs: a crash
    // before it may leave the name holding less than the whole file.
    // `beforePlaced` is handed the file just before it takes the name, so that a journal can
    // know it as its own.
    void close(PendingSyncs* syncs = nullptr, const std::function<void(int fd)>& beforePlaced = {});

  private:
    void open();
    [[noreturn]] void failWrite(int error);
    void copyToHiddenFile(const QByteArray& hidden);
    // Whether nothing bears the final name now; a link, folder or special file there ends
    // the write with its refusal (a plain file may be replaced).
    bool nameIsFree();
    void putInPlace(bool nameWasFree);
    [[noreturn]] void refuseTakenName();
    void discard() noexcept;

    QString path_;
    QByteArray name_;  // native
    int dirFd_ = -1;
    bool ownsDirFd_ = false;
    int fd_ = -1;
    QByteArray hiddenName_;      // the temporary's name when it has one
    unsigned int keepMode_ = 0;  // the replaced file's permission bits, 0 for a new file
    bool nameFreeAtOpen_ = false;
    bool nameKnownFree_ = false;  // told free: taken by then, the name is not written over
};

// The name under which a file being written to `name` waits in its folder, on a file system
// that cannot hold a file without a name. Hidden, so that no folder list shows it.
QByteArray TemporaryNameFor(const QByteArray& name);
