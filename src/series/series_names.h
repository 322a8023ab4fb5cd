// SPDX-License-Identifier: GPL-3.0-or-later
// The series name model: prefix, a three-character number field, and a tail.
#pragma once

#include <QString>

#include "series/program_state.h"

// `name` without its first Length(prefix) characters.
QString NameAfterPrefix(const QString& name, const QString& prefix);

// tail := text less its first three characters; then number := the integer of its
// first three characters (raises ConversionError, number unchanged, tail already set).
void SplitNumberAndTail(ProgramState& state, const QString& text);

// The name without its extension; extension := the extension with its dot (or empty).
QString NameWithoutExtension(ProgramState& state, const QString& name);
