#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The character sets of AT+CSCS and how the phone turns Unicode text into bytes
// on the line and back.
enum class Charset { Gsm, Ira, Ucs2, Hex };

namespace HandsetCharset {

// "GSM", "IRA", "UCS2", "HEX"
QByteArray name(Charset charset);
std::optional<Charset> fromName(QByteArrayView name); // case-insensitive

// Text as the phone sends it. GSM: GSM 7-bit default-alphabet codes as bytes (with the
// 0x1B escape for the extension table); IRA: ASCII; UCS2: four upper-case hex digits per
// UTF-16 unit; HEX: two hex digits per GSM code. What a set cannot show becomes "?".
QByteArray encode(const QString& text, Charset charset);
// Text as the client sent it; nothing when it is not valid in that set.
std::optional<QString> decode(QByteArrayView data, Charset charset);

// The phone's own 8-bit form: a Cyrillic letter (U+0400..U+04FF) as 0x04 and the low
// byte of its code, Latin-1 characters as themselves, anything else as "?".
QByteArray encodeRaw(const QString& text);

} // namespace HandsetCharset
