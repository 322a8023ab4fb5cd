// SPDX-License-Identifier: GPL-3.0-or-later
// The Russian reason shown for a system error of a change to a folder: one table, so that a
// rename, a link, a deletion, a trash move and a write all say the same for the same cause.
#pragma once

#include <QString>

// The reason for `error` (an errno value), as it ends a message: lower case, no full stop.
QString ErrorReason(int error);

// The system's own text for `error` (an errno value), in the language of the locale: for
// messages that pass on what the system said, and for the errors ErrorReason has no text of
// its own for.
QString SystemReason(int error);

// Whether `error` says that the file system lacks a feature (no-replace rename, hard links,
// files of no name), rather than that the request itself was wrong or not allowed.
bool IsUnsupportedFeature(int error);

// Whether `error` is the disk's failure rather than the file's: no space, an I/O error, a
// disk that is read-only or went away. Nothing more can be done on that disk after one.
bool IsDiskFailure(int error);
