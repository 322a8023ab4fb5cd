// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/int_conv.h"

#include <QCoreApplication>
#include <cstdint>

#include "platform/errors.h"

namespace {

// Turns text into a 32-bit integer and an integer into padded text. TryStrToInt is the one parser:
// it takes blanks, sign and base marker in that order, then has HexDigit weigh each character
// left. StrToInt and StrToIntDef accept the same texts and differ only in how they answer a
// refusal, by ConversionError or by the fallback.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<int> TryStrToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    if (i == n) return std::nullopt;  // nothing, a sign alone, or a hex marker alone

    // The magnitude may reach 2^31 so that the most negative value is accepted.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const int d = HexDigit(text[i]);
        // HexDigit knows the letters whatever the base, so in "1A" the A comes back as 10 and is
        // refused here as decimal.
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

QString ConversionErrorMessage(const QString& text) {
    return QCoreApplication::translate("IntConv", "''%1'' is not a valid integer value").arg(text);
}

int StrToInt(const QString& text) {
    if (const auto value = TryStrToInt(text)) return *value;
    throw ConversionError(ConversionErrorMessage(text));
}

int StrToIntDef(const QString& text, int fallback) { return TryStrToInt(text).value_or(fallback); }

QString FormatNumber3(int value) {
    // Widened first, as the most negative int has no positive twin in 32 bits. The sign stays out
    // of the padding: -7 gives "-007".
    const std::int64_t v = value;
    const std::int64_t magnitude = v < 0 ? -v : v;
    QString digits = QString::number(magnitude).rightJustified(3, u'0');
    return v < 0 ? QStringLiteral("-") + digits : digits;
}
