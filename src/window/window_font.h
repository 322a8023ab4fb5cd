// SPDX-License-Identifier: GPL-3.0-or-later
// The font that stands in for the window's designed "MS Sans Serif" of 11 pixels.
#pragma once

#include <QFont>
#include <QStringList>

// The widest text line the guide box guideText holds without wrapping: its designed width less its
// one-pixel frame and its two-pixel document margin on either side.
inline constexpr int GuideLineWidth = 258 - 2 * 1 - 2 * 2;

// Every line of the guides' steps, in the program's language: the lines the guide box shows
// each on a line of its own. The closing sentences are longer than the box in any legible
// font and were written to wrap at word boundaries: they are left out.
QStringList GuideLinesThatMustFit();

// The first of the substitute fonts, at 11 pixels and with lines no further apart than the
// designed font's, whose measured widths fit every guide line into GuideLineWidth:
// sans-serif families alike in weight and shape, tried with their own letter spacing first
// and then set a little closer at a time. Chosen once, on the first call (a QGuiApplication
// must exist, and the program's language be installed).
QFont ChosenWindowFont();

// How far the widest of `lines` runs past `width` in `font`, in pixels (0 when all fit).
int Overflow(const QFont& font, const QStringList& lines, int width);
