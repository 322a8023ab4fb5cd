// SPDX-License-Identifier: GPL-3.0-or-later
// The window may include every layer and every widget.
#include <QWidget>

#include "imaging/thumbnail.h"
#include "series/series_engine.h"
