// Keeps the title bar of a window truly empty. Qt never hands an empty title to the window
// system: it puts the application's name there instead, which the title bar would show.
#pragma once

class QWidget;

// Clears the title properties of `window`'s native window (X11 only; elsewhere nothing).
// Call it after the native window exists and before it is mapped, e.g. from showEvent.
void ClearNativeTitle(QWidget* window);
