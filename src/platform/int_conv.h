// SPDX-License-Identifier: GPL-3.0-or-later
// Text to a 32-bit integer, decimal or hexadecimal as written below, and the "%.3d" number
// format.
#pragma once

#include <QString>
#include <optional>

// Leading blanks, one optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow the digits. The value must fit in 32 bits.
std::optional<int> TryStrToInt(const QString& text);

// As TryStrToInt, raising ConversionError "''<text>'' is not a valid integer value" on failure.
int StrToInt(const QString& text);

// As TryStrToInt, giving `fallback` on failure.
int StrToIntDef(const QString& text, int fallback);

// The message of the conversion error for `text`.
QString ConversionErrorMessage(const QString& text);

// "%.3d": at least three digits, zero-padded; a negative number as "-" plus at least three digits.
QString FormatNumber3(int value);
