/*
 * Converts between program text and the handset's text forms: hexadecimal UCS2 in both directions,
 * and the raw 8-bit name form, where the Windows-1251 code page recovers each character's byte.
 */
#include "link/HandsetText.h"

#include "link/CodePage.h"

using namespace Qt::StringLiterals;

namespace {

// A return of -1 makes the decoder stop at that pair.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

bool IsOK(QStringView reply) {
    return reply.contains(u"OK"_s);
}

QString UCS2HexDecode(QStringView hex) {
    QString out;
    out.reserve(hex.size() / 4 + 1);
    // Each pair of digits is one byte, and a unit takes two bytes. The first byte is held here
    // until the second arrives, so "0410" gives 0x04, then 0x10, then U+0410.
    int high = -1; // the high byte of the unit being built
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int h = hexValue(hex[i]);
        const int l = hexValue(hex[i + 1]);
        if (h < 0 || l < 0)
            break;
        const int byte = h * 16 + l;
        if (high < 0) {
            high = byte;
            continue;
        }
        const char16_t unit = char16_t(high << 8 | byte);
        high = -1;
        if (unit == 0)
            return out;
        out.append(QChar(unit));
    }
    // Because the test is greater than zero, a trailing lone "00" adds nothing. A trailing "04" on
    // its own gives U+0400.
    if (high > 0)
        out.append(QChar(char16_t(high << 8)));
    return out;
}

QString UCS2HexEncode(QStringView text) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 4);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            continue;
        // The shifts 12, 8, 4 and 0 give four digits, most significant first, so U+0410 becomes
        // "0410".
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(QChar(digits[(u >> shift) & 0xF]));
    }
    return out;
}

QString DecodeHandsetText(QStringView text) {
    if (text.isEmpty())
        return {};
    if (text.front() == u'0')
        return UCS2HexDecode(text);
    // The line decoder turned the handset's bytes into characters; where the
    // byte value itself matters, map the character back to its byte.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (CodePage::toByte(text[i]) != 0x04) {
            out.append(text[i]);
            continue;
        }
        // The next character is consumed as the low byte, so bytes 04 10 give U+0410. A 0x04 at
        // the very end pairs with 0 and gives U+0400.
        const uchar low = i + 1 < text.size() ? CodePage::toByte(text[++i]) : 0;
        out.append(QChar(char16_t(0x0400 + low)));
    }
    return out;
}
