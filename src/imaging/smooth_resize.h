// SPDX-License-Identifier: GPL-3.0-or-later
// Integer bilinear resize of one bitmap into another whose size the caller has set.
#pragma once

class Bitmap;

// Both bitmaps end up 24 bits per pixel. Same size: dst becomes a copy of src. Otherwise
// raises GraphicsError "Scan line index out of range" for a destination of fewer than two
// rows before anything is written.
void SmoothResize(Bitmap& src, Bitmap& dst);
