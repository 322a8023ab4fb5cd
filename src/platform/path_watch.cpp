// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_watch.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

PathWatch::PathWatch(const QByteArray& folder) {
    if (!watch(folder)) {
        Close(poll_);
        Close(events_);
        Close(mounts_);
    }
}

PathWatch::~PathWatch() {
    Close(poll_);
    Close(events_);
    Close(mounts_);
}

bool PathWatch::watch(const QByteArray& folder) {
    QByteArray path = folder;
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    // Only a path that is its own real path: one with a link in it leads through folders
    // that are not above it.
    char real[PATH_MAX];
    if (!path.startsWith('/') || !::realpath(path.constData(), real) || path != real) return false;
    events_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mounts_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    poll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (events_ < 0 || mounts_ < 0 || poll_ < 0) return false;
    // Of each folder only its own move, removal or new permissions count: its entries
    // change with every rename of the run, and in the folders above with other programs'
    // work. A folder's new permissions are heard on the folder above it, whose watch hears
    // them of each folder in it: a watch of them on the folder itself would hear them of
    // every file in it too, and would have the system mark each of its entries as watched.
    constexpr uint32_t Moved = IN_MOVE_SELF | IN_DELETE_SELF;
    constexpr uint32_t Self = Moved | IN_ATTRIB;
    for (bool first = true;; first = false) {
        const uint32_t mask = first && path != "/" ? Moved : Self;
        if (::inotify_add_watch(events_, path.constData(), mask) < 0) return false;
        if (path == "/") break;
        const qsizetype slash = path.lastIndexOf('/');
        path = slash == 0 ? QByteArray("/") : path.left(slash);
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = events_;
    if (::epoll_ctl(poll_, EPOLL_CTL_ADD, events_, &event) != 0) return false;
    // The mount table tells of a change as a priority event, once for each change.
    event.events = EPOLLPRI;
    event.data.fd = mounts_;
    return ::epoll_ctl(poll_, EPOLL_CTL_ADD, mounts_, &event) == 0;
}

bool PathWatch::heard() {
    if (poll_ < 0) return true;
    epoll_event ready[2];
    const int count = ::epoll_wait(poll_, ready, 2, 0);
    if (count == 0) return false;
    // What was heard is told once: the watches' news is read away, and the mount table
    // tells each change once.
    char news[4096];
    while (::read(events_, news, sizeof news) > 0) {
    }
    return true;
}
