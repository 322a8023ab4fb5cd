// SPDX-License-Identifier: GPL-3.0-or-later
// The series name model: prefix, a three-character number field, and a tail.
#pragma once

#include <QString>

#include "series/program_state.h"

// `name` without its first Length(prefix) characters.
QString What_change(const QString& name, const QString& prefix);

// Name_tail := text less its first three characters; then Num_value := the integer of its
// first three characters (raises ConversionError, Num_value unchanged, Name_tail already set).
void Analiz(ProgramState& state, const QString& text);

// The name without its extension; Name_ext := the extension with its dot (or empty).
QString Return_Name_File(ProgramState& state, const QString& name);
