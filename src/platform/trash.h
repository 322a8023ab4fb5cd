// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's trash (the freedesktop.org layout: files/ and info/ with one .trashinfo
// record per entry), so that the desktop's trash can restore what a deletion took. Names
// are handled as the bytes the folder holds, so any name can be trashed and restored.
#pragma once

#include <QByteArray>

// The trash that takes entries of the folder `folder` (absolute, native): the home trash
// ($XDG_DATA_HOME/Trash) for the disk the home trash lives on, otherwise the disk's own
// ($topdir/.Trash/$uid when an administrator made $topdir/.Trash, else $topdir/.Trash-$uid).
struct TrashPlace {
    QByteArray trash;   // the trash folder; empty when that disk has none to offer
    QByteArray topdir;  // for a disk's own trash, the disk's top folder; empty for the home trash
};
TrashPlace TrashFor(const QByteArray& folder);

// Whether the trash for `folder` exists or can be made.
bool TrashAvailable(const QByteArray& folder);

// Moves `name` of the folder behind `folderFd` (whose path is `folder`) into the trash:
// the record first, then the entry, which keeps its own bytes as far as it can. 0, or the
// error that stopped it (nothing is left behind then).
int MoveToTrash(int folderFd, const QByteArray& folder, const QByteArray& name);
