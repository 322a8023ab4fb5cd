// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

// A message ending in a letter, a digit, "?" or "»" gains a full stop; one ending in ".", "!" or
// ")" stays as it is, and so does an empty one, tested first because back() needs a character.
QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}
