// SPDX-License-Identifier: GPL-3.0-or-later
// What a thumbnail needs of the program state and the window's inputs, gathered in one place
// so that a make-thumbnails run and the service page's resize command name it alike.
#pragma once

#include "imaging/thumbnail.h"
#include "series/program_state.h"
#include "series/run_inputs.h"

inline ThumbnailInputs ThumbnailInputsFrom(const ProgramState& state, const RunInputs& in) {
    ThumbnailInputs t;
    t.thumbnails = in.thumbnails;
    t.thumbnailWidth = state.thumbnailWidth;
    t.thumbnailHeight = state.thumbnailHeight;
    t.basePath = state.basePath;
    t.folder = state.folder;
    t.prefix = in.prefix;
    t.numberText = state.numberText;
    return t;
}
