// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <thread>

#include "platform/errors.h"
#include "platform/paths.h"

FolderLock::FolderLock(const QString& folder, int waitMs) {
    // The lock sits on the folder itself, so every copy of the program that opens the folder
    // by any path meets it, and the kernel lets go of it when a holder ends in any way.
    fd_ = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;  // the run itself will say what is wrong with the folder
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;  // no locks on this file system
        if (waited.elapsed() >= waitMs) {
            ::close(fd_);
            fd_ = -1;
            throw FileError(QCoreApplication::translate(
                                "FolderLock",
                                "Папка \"%1\" занята: в ней сейчас идёт другая операция (в этом "
                                "или другом окне программы). Ничего не изменено, повторите позже")
                                .arg(folder));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}
