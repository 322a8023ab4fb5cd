// The program-wide values shared by the operations, owned by the window for the program's life.
#pragma once

#include <QString>

#include "platform/shell_file_op.h"

class RunRecorder;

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

    SHFILEOPSTRUCTW File_op;  // the one request record of every rename and delete
    ShellBuffer From_buf = ShellBuffer(ShellBufferChars, 0);
    ShellBuffer To_buf = ShellBuffer(ShellBufferChars, 0);

    // Told of every rename and thumbnail of the current run, when one is recording.
    RunRecorder* recorder = nullptr;

    void Rename_FromTo(const QString& source, const QString& target) {
        ::Rename_FromTo(File_op, From_buf, To_buf, source, target);
    }
};
