#pragma once

#include <QString>
#include <QStringView>

// Reply checks and the forms in which the handset sends and takes text.

// True when the reply holds "OK" anywhere (case-sensitive), even inside data.
bool IsOK(QStringView reply);

// UCS2 hexadecimal text (four digits per UTF-16 unit, either case) to program
// text. Decoding stops at the first pair that is not two hex digits and at the
// first zero unit; an odd byte left at the end is the high byte of a last unit.
QString UCS2HexDecode(QStringView hex);

// Program text to UCS2 hexadecimal text with upper-case digits; zero units are
// left out.
QString UCS2HexEncode(QStringView text);

// A name field that may be UCS2 hexadecimal (it starts with "0") or the
// handset's raw 8-bit form, where a byte 0x04 and the byte after it stand for
// the Cyrillic character U+0400 + that byte.
QString DecodeHandsetText(QStringView text);
