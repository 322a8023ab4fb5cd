// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/series_names.h"

#include "platform/int_conv.h"

QString NameAfterPrefix(const QString& name, const QString& prefix) {
    return name.mid(prefix.size());
}

void SplitNumberAndTail(ProgramState& state, const QString& text) {
    // The tail is taken before the number is read, so a failed reading still leaves it set.
    state.tail = text.size() > 3 ? text.mid(3) : QString();
    state.number = StrToInt(text.left(3));
}

QString NameWithoutExtension(ProgramState& state, const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype separator = name.lastIndexOf(u'/');
    if (dot < 0 || dot < separator) {
        state.extension.clear();
        return name;
    }
    state.extension = name.mid(dot);
    return name.left(dot);
}
