// SPDX-License-Identifier: GPL-3.0-or-later
// The service page's "load" command: decode one JPEG file once and show nothing.
#pragma once

#include <QString>

// Raises FileError "Cannot open file "<path>". <reason>" or JpegError "JPEG error #<n>".
void DecodeJpegFileOnce(const QString& path);
