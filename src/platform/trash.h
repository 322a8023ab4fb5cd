// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's trash (the freedesktop.org layout: files/ and info/ with one .trashinfo
// record per entry), so that the desktop's trash can restore what a deletion took. Names
// are handled as the bytes the folder holds, so any name can be trashed and restored.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// A trash that can take entries of a folder.
struct TrashPlace {
    QByteArray trash;   // the trash folder (it holds files/ and info/)
    QByteArray topdir;  // for a disk's own trash, the disk's top folder; empty for the home trash
};

// The trash that takes entries of the folder `folder` (absolute, native), trying each place
// the desktop's trash layout allows in turn: the home trash ($XDG_DATA_HOME/Trash, also when
// it is a link to a folder) alone when it lives on that disk; on any other disk its own
// $topdir/.Trash/$uid (only under a real folder with the sticky bit), then $topdir/.Trash-$uid. A
// place that exists must be a folder of this user, not a link; one that is missing must be
// makeable. Nothing is made here. False when no place will do; `why` then says what stood in the
// way.
bool FindTrash(const QByteArray& folder, TrashPlace& place, QString& why);

struct TrashResult {
    int error = 0;        // 0 when the entry went to the trash
    QString refusal;      // when no trash would do, why (the errno's reason otherwise)
    QByteArray placedAt;  // where the entry now lies in the trash
};

// Told where an entry will lie in the trash before its record is made there, so that a caller
// who keeps a journal can say so first: a kill between the record and the move then leaves a
// record that a repair knows to be its own. Told again when that place is taken meanwhile.
using TrashIntent = std::function<void(const QByteArray& placedAt)>;

// Moves `name` of the folder behind `folderFd` (whose path is `folder`) into the first trash
// of FindTrash's order that can be made and takes it: the record first, then the entry, which
// keeps its own bytes as far as it can. Nothing is left behind when it fails.
TrashResult MoveToTrash(int folderFd, const QByteArray& folder, const QByteArray& name,
                        const TrashIntent& intent = {});

// The record that the trash keeps beside an entry `placedAt` of its files/ folder.
QByteArray TrashRecordOf(const QByteArray& placedAt);

// Whether `entry` is a plain entry of the files/ folder of the trash that takes the entries
// of `folder`: the only place from which an entry may be brought back into that folder.
bool InTrashOf(const QString& folder, const QString& entry);

// Moves the entry `placedAt` of a trash's files/ folder back into the folder behind
// `folderFd` as `name`, never over another entry, then drops its record. 0, or the error
// that stopped it (the entry then stays in the trash with its record).
int MoveFromTrash(const QByteArray& placedAt, int folderFd, const QByteArray& name);
