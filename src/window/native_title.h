// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the title bar of a window truly empty. Qt never hands an empty title to the window
// system: it puts the application's name there instead, which the title bar would show. And
// some window managers (openbox among them) put a placeholder such as «Unnamed Window» in a
// title that is empty, so the title given is one that shows nothing but is not empty.
#pragma once

#include <QByteArray>

class QWidget;

// The title the window system gets, as UTF-8: one zero-width space, which no font draws and
// which no window manager or task bar trims away as a blank.
QByteArray InvisibleTitle();
// The same for the old Latin-1 title properties, which cannot hold it: one blank.
QByteArray InvisibleLatin1Title();

// Sets the title properties of `window`'s native window to the invisible titles (X11 only;
// elsewhere nothing). Call it after the native window exists and before it is mapped, e.g.
// from showEvent.
void ClearNativeTitle(QWidget* window);
