// SPDX-License-Identifier: GPL-3.0-or-later
// An imaging file with a widget header and a relative include of the window layer.
#include <QLabel>

#include "../window/main_window.h"
