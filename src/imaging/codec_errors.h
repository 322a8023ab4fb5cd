// SPDX-License-Identifier: GPL-3.0-or-later
// How the codec's fatal errors come back to us. libjpeg ends a fatal error by calling
// error_exit, which must not return: it jumps back to the setjmp of the small stage function
// that made the codec call. Stage functions hold only plain data, so the jump skips no
// destructor, and no C++ exception ever unwinds through the codec's C frames.
#pragma once

#include <csetjmp>
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

struct CodecErrors {
    jpeg_error_mgr pub;  // first, so that the codec's pointer to it is a pointer to us
    std::jmp_buf jump;
};

// Fatal errors jump to `errors.jump`; warnings (a file ending early, stray bytes) and trace
// messages are ignored, so a picture decodes as far as the codec can take it.
void InstallErrors(CodecErrors& errors);
