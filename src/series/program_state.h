// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values shared by the operations, owned by the window for the program's life.
#pragma once

#include <QString>

struct ProgramState {
    QString folder;        // the working folder, ending in the separator
    QString dialogFilter;  // the pattern of the type chosen in the open dialog
    int listCount = 0;
    QString numberText;
    int number = 0;
    QString tail;
    QString extension;
    QString basePath;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    bool renameArmed = false;
    QString programFolder;
};
