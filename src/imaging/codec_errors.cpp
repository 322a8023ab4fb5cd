// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/codec_errors.h"

extern "C" {
static void JumpOnFatalError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<CodecErrors*>(cinfo->err)->jump, 1);
}
static void IgnoreMessage(j_common_ptr, int) {}
}

void InstallErrors(CodecErrors& errors) {
    // This fills in the whole handler table, so it must run first or it would overwrite the two
    // handlers set below.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JumpOnFatalError;
    errors.pub.emit_message = IgnoreMessage;
}
