// SPDX-License-Identifier: GPL-3.0-or-later
// A series header that may include imaging and platform, but not the window.
#include <QString>

#include "imaging/thumbnail.h"
#include "platform/paths.h"
#include "window/main_window.h"
