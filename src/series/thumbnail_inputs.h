// SPDX-License-Identifier: GPL-3.0-or-later
// What a thumbnail needs of the program state and the window's inputs, gathered in one place
// so that a make-thumbnails run and the service page's resize command name it alike.
#pragma once

#include "imaging/thumbnail.h"
#include "series/program_state.h"
#include "series/run_inputs.h"

inline ThumbnailInputs ThumbnailInputsFrom(const ProgramState& state, const RunInputs& in) {
    ThumbnailInputs t;
    t.Thumb_W = state.Thumb_W;
    t.Thumb_H = state.Thumb_H;
    t.CB_max_W = in.CB_max_W;
    t.CB_max_H = in.CB_max_H;
    t.Ed_label = in.Ed_label;
    t.CB_type = in.CB_type;
    t.Ed_Quality = in.Ed_Quality;
    t.Base_path = state.Base_path;
    t.Folder_path = state.Folder_path;
    t.Ed_change = in.Ed_change;
    t.Num_text = state.Num_text;
    return t;
}
