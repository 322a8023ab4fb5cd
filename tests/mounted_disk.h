// SPDX-License-Identifier: GPL-3.0-or-later
// The disks photographers bring, each on a small image mounted for the life of an object: ext4,
// exFAT and FAT through FUSE, NTFS and a FUSE pass-through over a folder. For the real-disk test
// and the disks' benchmark, which mount the same ones.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <thread>

#include "imaging/jpeg_codec.h"
#include "platform/bitmap.h"

// The longest any one command of a mount may take; one that takes longer is ended.
inline constexpr int CommandMs = 60000;

inline int Run(const QString& program, const QStringList& args, QString* out = nullptr,
               int timeoutMs = CommandMs) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (out) *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline bool Have(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The process serving the FUSE mount at `point`: the one whose arguments name it. 0 for a
// disk of the kernel's own.
inline pid_t DaemonOf(const QString& point) {
    const QByteArray wanted = QFile::encodeName(point);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(wanted))
            return pid;
    }
    return 0;
}

// Outlives the program if it must: once the mounting process is gone (ended, crashed, killed by a
// timeout) or the mount's time is up (its daemon wedged, the program stuck in a call to it), it
// ends the daemon, which ends every call waiting on it, and lets go of the mount and its loop
// device. A shell in a session of its own, so that nothing that ends the program ends it.
inline pid_t StartWatchdog(int seconds, const QString& point, const QString& loop, pid_t daemon) {
    static const char script[] =
        "t=0; while kill -0 \"$1\" 2>/dev/null && [ \"$t\" -lt \"$2\" ]; do sleep 1; "
        "t=$((t+1)); done; "
        "[ \"$5\" != 0 ] && kill -KILL \"$5\" 2>/dev/null; "
        "fusermount3 -uz \"$3\" 2>/dev/null || umount -l \"$3\" 2>/dev/null; "
        "[ -n \"$4\" ] && losetup -d \"$4\" 2>/dev/null; exit 0";
    const QByteArray parent = QByteArray::number(::getpid());
    const QByteArray limit = QByteArray::number(seconds);
    const QByteArray where = QFile::encodeName(point);
    const QByteArray device = QFile::encodeName(loop);
    const QByteArray server = QByteArray::number(daemon);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::execl("/bin/sh", "sh", "-c", script, "watchdog", parent.constData(), limit.constData(),
                where.constData(), device.constData(), server.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// One disk image mounted at a folder for the life of the object; unmounted, its daemon ended
// and its loop device let go of however the program ends, in time even when the daemon hangs.
class Disk {
  public:
    // `seconds`: how long the mount may last before the watchdog ends it; 0 for the usual time.
    Disk(const QString& kind, const QString& work, int seconds = 0)
        : kind_(kind), seconds_(seconds) {
        image_ = work + "/" + kind + ".img";
        point_ = work + "/" + kind;
        QDir().mkpath(point_);
        mounted_ = mount(work);
        if (mounted_) watch();
    }
    ~Disk() {
        // The watchdog first: once the loop device is let go, another program may take its name.
        stopWatching();
        if (mounted_ && Run("umount", {point_}, nullptr, 20000) != 0) {
            if (daemon_ > 0) ::kill(daemon_, SIGKILL);
            Run("umount", {"-l", point_}, nullptr, 20000);
        }
        // A daemon that outlived its mount is ended too.
        if (daemon_ > 0 && ::kill(daemon_, 0) == 0) {
            for (int i = 0; i < 50 && ::kill(daemon_, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(daemon_, SIGKILL);
        }
        if (!loop_.isEmpty()) Run("losetup", {"-d", loop_});
    }
    const QString& kind() const { return kind_; }
    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    QString top() const { return point_; }
    pid_t daemon() const { return daemon_; }

    // Unmounted and mounted again from the same image, as a card taken out and put back:
    // FUSE disks then number the folder and its files afresh, under another device.
    bool remount() {
        // The same loop device again, as the same drive put back in the same port.
        QString source;
        if (kind_ == "ext4" && Run("findmnt", {"-n", "-o", "SOURCE", point_}, &source) != 0)
            return false;
        if (!mounted_ || Run("umount", {point_}) != 0) return false;
        if (kind_ == "ext4")
            mounted_ = Run("mount", {"-o", "loop=" + source, image_, point_}) == 0;
        else if (kind_ == "exfat")
            mounted_ = Run("mount.exfat-fuse", {loop_, point_}) == 0;
        else if (kind_ == "fat")
            mounted_ = Run("fusefat", {"-o", "rw+", image_, point_}) == 0;
        else if (kind_ == "ntfs")
            mounted_ = Run("ntfs-3g", {image_, point_}) == 0;
        else
            mounted_ = Run("bindfs", {under_, point_}) == 0;
        if (mounted_) watch();
        return mounted_;
    }

  private:
    // A watchdog for the mount as it stands, with its daemon of now.
    void watch() {
        stopWatching();
        daemon_ = DaemonOf(point_);
        // The time asked for, else room for the benchmark's pictures on the slowest
        // disk, and more.
        const int seconds = seconds_ > 0 ? seconds_
                            : qEnvironmentVariableIsSet("TOLVEK_DISK_SECONDS")
                                ? qEnvironmentVariableIntValue("TOLVEK_DISK_SECONDS")
                                : 120 + qEnvironmentVariableIntValue("TOLVEK_DISK_PICTURES") / 20;
        watchdog_ = StartWatchdog(seconds, point_, loop_, daemon_);
    }
    void stopWatching() {
        if (watchdog_ <= 0) return;
        ::kill(watchdog_, SIGKILL);
        ::waitpid(watchdog_, nullptr, 0);
        watchdog_ = 0;
    }
    bool need(const QStringList& programs) {
        for (const QString& p : programs)
            if (!Have(p)) {
                why_ = p + " is not installed";
                return false;
            }
        return true;
    }
    bool image(const QString& mkfs, QStringList args) {
        QFile file(image_);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(96) << 20)) return false;
        file.close();
        args << image_;
        if (Run(mkfs, args) != 0) {
            why_ = mkfs + " failed";
            return false;
        }
        return true;
    }
    bool mount(const QString& work) {
        if (kind_ == "ext4")
            return need({"mkfs.ext4", "mount"}) && image("mkfs.ext4", {"-q", "-F"}) &&
                   Run("mount", {"-o", "loop", image_, point_}) == 0;
        if (kind_ == "exfat") {
            // exfat-fuse takes block devices only.
            if (!need({"mkfs.exfat", "mount.exfat-fuse", "losetup"}) || !image("mkfs.exfat", {}))
                return false;
            if (Run("losetup", {"-f", "--show", image_}, &loop_) != 0 || loop_.isEmpty()) {
                loop_.clear();
                why_ = "no loop device";
                return false;
            }
            return Run("mount.exfat-fuse", {loop_, point_}) == 0;
        }
        // Clusters of 16 KiB: the folder's entries stay within its first cluster, as fusefat
        // 0.1a gives a growing folder a cluster that a file still holds.
        if (kind_ == "fat")
            return need({"mkfs.vfat", "fusefat"}) && image("mkfs.vfat", {"-s", "32"}) &&
                   Run("fusefat", {"-o", "rw+", image_, point_}) == 0;
        if (kind_ == "ntfs")
            return need({"mkfs.ntfs", "ntfs-3g"}) && image("mkfs.ntfs", {"-F", "-f", "-q"}) &&
                   Run("ntfs-3g", {image_, point_}) == 0;
        // A FUSE pass-through over a folder of the machine's own disk.
        under_ = work + "/under";
        QDir().mkpath(under_);
        return need({"bindfs"}) && Run("bindfs", {under_, point_}) == 0;
    }

    QString kind_, image_, point_, loop_, under_, why_;
    int seconds_ = 0;
    bool mounted_ = false;
    pid_t daemon_ = 0;
    pid_t watchdog_ = 0;
};

inline QByteArray PictureBytes(int width, int height) {
    Bitmap picture;
    picture.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            picture.scanLine(y)[x] = static_cast<std::uint8_t>(x * y);
    const EncodedJpeg encoded = EncodeJpeg(picture, 75);
    return QByteArray(reinterpret_cast<const char*>(encoded.data.get()),
                      static_cast<qsizetype>(encoded.size));
}
