// SPDX-License-Identifier: GPL-3.0-or-later
// Text that stays readable on the form's fixed backgrounds whatever the desktop's palette:
// the contrast of two colours as accessibility guidelines measure it, and text colours chosen
// to reach it.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The least contrast of any text with its background.
inline constexpr double MinTextContrast = 4.5;

// The contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted`, or the nearest shade of it, lighter or darker, with MinTextContrast on
// `background`.
QColor ReadableShade(const QColor& wanted, const QColor& background);

// Gives `widget` a text colour in `textRole` that reads on its `backgroundRole` colour, in
// every colour group: the palette's own text where that reads, else black or white.
void PairTextWithBackground(QWidget* widget, QPalette::ColorRole backgroundRole,
                            QPalette::ColorRole textRole);

class MainWindow;

// Sets the text of the form's fixed light backgrounds (the window, the panel, the boxes of
// fixed colour, the filter label, the memos, the page tabs) dark in any palette, and shades the
// delete button's red and the delete label's purple to read on theirs.
void PairFormTextWithBackgrounds(MainWindow& form);
