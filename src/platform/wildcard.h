// SPDX-License-Identifier: GPL-3.0-or-later
// The wildcard patterns of the folder list's mask, matched against one name.
#pragma once

#include <QString>

// Wildcard match of one name: '*' any run (none included), '?' one character, letters
// ignoring case; a pattern ending in ".*" also matches a name with nothing after the
// part before it ("IMG_005.*" matches "IMG_005").
bool MatchesWildcard(const QString& name, const QString& pattern);
