// SPDX-License-Identifier: GPL-3.0-or-later
// Hears, without asking the disk, of what could make a folder's path lead elsewhere, so that
// a run need not look the whole path up again before each rename.
#pragma once

#include <QByteArray>

class PathWatch {
  public:
    // Watches `folder` (an absolute native path without links in it): the folder or any
    // folder above it moved, removed, or given other permissions; a disk mounted or
    // unmounted anywhere. A path with a link in it, or a system that will not watch, leaves
    // it unwatched. (Without links in the path, no entry of a folder above it changes where
    // the path leads unless one of these folders moves or goes.)
    explicit PathWatch(const QByteArray& folder);
    ~PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // Whether the path is watched at all.
    bool watching() const { return poll_ >= 0; }
    // Whether anything was heard since the last question: always, where nothing is watched.
    // A disk that fails or whose program ends says nothing here; the next call made on it
    // shows it.
    bool heard();

  private:
    bool watch(const QByteArray& folder);

    int poll_ = -1;    // an epoll of the two below
    int events_ = -1;  // the inotify watches of the folder and the folders above it
    int mounts_ = -1;  // the mount table, which tells of each mount and unmount
};
