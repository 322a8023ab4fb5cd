// SPDX-License-Identifier: GPL-3.0-or-later
// What the journal, undo, repair and plan tests share: a folder's exact contents, folders of
// generated series, real pictures, and the inputs of each operation that changes names.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>

#include "imaging/jpeg_files.h"
#include "platform/bitmap.h"
#include "platform/folder_calls.h"
#include "series/run_journal.h"
#include "series/series_engine.h"

// Every entry of a folder, hidden ones too, with its bytes ("<folder>" for a sub-folder).
inline QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> contents;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        if (info.isDir()) {
            contents.insert(info.fileName(), QByteArrayLiteral("<folder>"));
            continue;
        }
        QFile file(info.filePath());
        contents.insert(info.fileName(),
                        file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unread>"));
    }
    return contents;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Each file holds its own name, so that a test can follow it.
inline void AddFiles(const QString& folder, const QStringList& names) {
    for (const QString& name : names) WriteBytes(folder + name, name.toUtf8());
}

inline void WritePicture(const QString& folder, const QString& name, int width, int height) {
    Bitmap bitmap;
    bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 3);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
    SaveJPEGPictureFile(bitmap, folder, name, QStringLiteral("75"));
}

inline void CopyFolder(const QString& from, const QString& to) {
    const QMap<QString, QByteArray> contents = Snapshot(from);
    for (auto it = contents.begin(); it != contents.end(); ++it)
        WriteBytes(to + it.key(), it.value());
}

// A camera folder of a series with gaps, doubled numbers, sidecars of both kinds, upper-case
// extensions, a stray file and a thumbnail left from an earlier run.
inline QStringList GeneratedSeries(quint32 seed, int count) {
    QRandomGenerator random(seed);
    QStringList names;
    int number = 1;
    for (int i = 0; i < count; ++i) {
        number += 1 + int(random.bounded(3));
        const QString base = QStringLiteral("IMG_%1").arg(number, 3, 10, QLatin1Char('0'));
        const bool upper = random.bounded(4) == 0;
        const QString picture = base + (upper ? QStringLiteral(".JPG") : QStringLiteral(".jpg"));
        names << picture;
        switch (random.bounded(6)) {
            case 0:
                names << base + QStringLiteral(".xmp");
                break;
            case 1:
                names << picture + QStringLiteral(".xmp");
                break;
            case 2:
                names << base + QStringLiteral("_sm.jpg");
                break;
            case 3:
                names << base + QStringLiteral("b.jpg");
                break;
            default:
                break;
        }
    }
    names << QStringLiteral("notes.txt");
    names.removeDuplicates();
    return names;
}

// The inputs of each operation that changes names, for a series of prefix "IMG_".
inline RunInputs InputsFor(int operation, const QString& folder) {
    RunInputs in;
    in.folder = folder;
    in.prefix = QStringLiteral("IMG_");
    in.referenceName = QStringLiteral("IMG_005.jpg");
    in.newPrefix = QStringLiteral("Trip_");
    in.reserveCount = QStringLiteral("3");
    in.thumbnails.widthLimit = QStringLiteral("24");
    if (operation == opThumbs) in.prefix = QStringLiteral("A_");
    return in;
}

// Every file of `folder` under a new inode number, with its bytes and modification time: what
// a disk that numbers its files afresh (FUSE exFAT and FAT, after a lookup or a remount) shows.
inline void GiveEveryFileANewInode(const QString& folder) {
    const QMap<QString, QByteArray> contents = Snapshot(folder);
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        if (it.value() == "<folder>") continue;
        const QByteArray path = QFile::encodeName(folder + it.key());
        struct stat before {};
        QCOMPARE(::lstat(path.constData(), &before), 0);
        // Written beside it first, so that the old number is still taken and not given back.
        const QByteArray copy = QFile::encodeName(folder + QStringLiteral(".renumbering"));
        WriteBytes(QFile::decodeName(copy), it.value());
        const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, copy.constData(), times, 0), 0);
        QCOMPARE(::rename(copy.constData(), path.constData()), 0);
        struct stat after {};
        QCOMPARE(::lstat(path.constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino);
    }
}

// Every disk keyed as one that numbers its files afresh, for the life of the object.
struct KeyedBySize {
    KeyedBySize() { KeyAllDisksBySize(true); }
    ~KeyedBySize() { KeyAllDisksBySize(false); }
    KeyedBySize(const KeyedBySize&) = delete;
    KeyedBySize& operator=(const KeyedBySize&) = delete;
};

// Rewrites a file with `bytes`, its modification time moved by `seconds`.
inline void Rewrite(const QString& path, const QByteArray& bytes, int seconds) {
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);
    WriteBytes(path, bytes);
    struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    times[1].tv_sec += seconds;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A disk that gives every file it renames the time of the rename, as FAT through FUSE does,
// in the kernel's place for the life of the object. With `twoSecondTimes` it keeps times to two
// seconds, as FAT does: the first rename falls within the tick its file was written in and
// leaves the time as it was, the later ones fall in the next.
struct StampingDisk : FolderCalls {
    static constexpr bool TwoSecondTimes = true;
    explicit StampingDisk(bool twoSecondTimes = false) : twoSeconds_(twoSecondTimes) {}
    StampingDisk(const StampingDisk&) = delete;
    StampingDisk& operator=(const StampingDisk&) = delete;
    const ScopedFolderCalls inKernelsPlace{*this};
    mutable int renames = 0;  // made through it
    static void Stamp(int fd, const char* name) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(fd, name, times, AT_SYMLINK_NOFOLLOW);
    }
    int renameNoReplace(int fd, const char* from, const char* to) override {
        return stamped(FolderCalls::renameNoReplace(fd, from, to), fd, to);
    }
    int rename(int fd, const char* from, const char* to) override {
        return stamped(FolderCalls::rename(fd, from, to), fd, to);
    }

  private:
    int stamped(int rc, int fd, const char* to) const {
        if (rc != 0) return rc;
        const bool first = renames++ == 0;
        if (!twoSeconds_) {
            Stamp(fd, to);
            return rc;
        }
        if (first) return rc;
        struct stat st {};
        if (::fstatat(fd, to, &st, AT_SYMLINK_NOFOLLOW) != 0) return rc;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 2, 0}};
        ::utimensat(fd, to, times, AT_SYMLINK_NOFOLLOW);
        return rc;
    }
    const bool twoSeconds_;
};

// The folder's own number as the kernel gives it after it forgot the folder or the disk was
// put back: another one, for the life of the object.
struct RenumberedFolder : FolderCalls {
    RenumberedFolder() = default;
    RenumberedFolder(const RenumberedFolder&) = delete;
    RenumberedFolder& operator=(const RenumberedFolder&) = delete;
    const ScopedFolderCalls inKernelsPlace{*this};
    int folderStatus(int fd, struct stat& st) override {
        const int rc = FolderCalls::folderStatus(fd, st);
        st.st_ino += 1000;
        return rc;
    }
};

// Sets a file's modification time to `seconds` after the epoch.
inline void SetTime(const QString& path, std::int64_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}
