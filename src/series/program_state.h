// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values shared by the operations, owned by the window for the program's life.
#pragma once

#include <QString>

struct ProgramState {
    QString Folder_path;  // the working folder, ending in the separator
    QString List_filter;  // the pattern of the type chosen in the open dialog
    int List_count = 0;
    QString Num_text;
    int Num_value = 0;
    QString Name_tail;
    QString Name_ext;
    QString Base_path;
    int Thumb_W = 0;
    int Thumb_H = 0;
    bool Rename_armed = false;
    QString Exe_dir;
};
