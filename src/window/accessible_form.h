// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and the keyboard get of the window: a name for the window and every
// control (captions tied to their boxes where the form has one, a name of its own where it
// has none or the caption says nothing), tooltips that say what the service buttons do, and
// keys that reach the numbered boxes without changing any designed text.
#pragma once

class MainWindow;

void MakeFormAccessible(MainWindow& form);
