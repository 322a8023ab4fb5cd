// SPDX-License-Identifier: GPL-3.0-or-later
// A platform header that reaches up into the series layer.
#include "series/series_names.h"
