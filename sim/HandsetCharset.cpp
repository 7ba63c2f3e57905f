/*
 * Converts text between Unicode and the byte forms the handset exchanges, with one case for each
 * AT+CSCS set. GSM and HEX both go through the 128-entry default table and the extension table
 * reached by escape, and HEX adds a hex layer on top. IRA is ASCII, and UCS2 hex-encodes each
 * UTF-16 unit. Encoding always returns bytes and writes '?' for what a set cannot show. Decoding
 * returns nothing at the first invalid byte or digit.
 */
#include "sim/HandsetCharset.h"

#include <array>
#include <cctype>

namespace {

// GSM 03.38 default alphabet, code -> Unicode.
constexpr std::array<char16_t, 128> gsmTable = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\x1B',   u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// The extension table reached through 0x1B.
struct Extension {
    char code;
    char16_t ch;
};
constexpr std::array<Extension, 10> gsmExtension = {{
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'\u20AC'},
}};

QByteArray toGsmCodes(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bool found = false;
        // Default codes are tried before the extension, scanning up from 0. Slot 0x1B holds the
        // escape itself and is skipped, so a literal escape character in the text ends as '?'
        // rather than a bare escape.
        for (int code = 0; code < 128 && !found; ++code) {
            if (gsmTable[code] == u && code != 0x1B) {
                out.append(char(code));
                found = true;
            }
        }
        // An extension character costs two bytes: the escape, then its code.
        for (const Extension& e : gsmExtension) {
            if (!found && e.ch == u) {
                out.append('\x1B').append(e.code);
                found = true;
            }
        }
        if (!found)
            out.append('?');
    }
    return out;
}

std::optional<QString> fromGsmCodes(QByteArrayView codes) {
    QString out;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        // Bytes at or above 0x80 lie outside the 7-bit alphabet and fail the whole decode.
        const auto b = static_cast<unsigned char>(codes[i]);
        if (b >= 0x80)
            return std::nullopt;
        if (b != 0x1B) {
            out.append(QChar(gsmTable[b]));
            continue;
        }
        // An escape must be followed by a byte listed in the extension table. A trailing escape or
        // an unlisted follower fails.
        if (++i == codes.size())
            return std::nullopt;
        bool found = false;
        for (const Extension& e : gsmExtension) {
            if (e.code == codes[i]) {
                out.append(QChar(e.ch));
                found = true;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> fromHex(QByteArrayView hex, int multiple) {
    // Both checks run before QByteArray::fromHex, so a wrong length or a stray character fails the
    // decode instead of being converted around. For UCS2 (multiple 4), "004" fails on length and
    // "00G1" on its digit.
    if (hex.size() % multiple != 0)
        return std::nullopt;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex.toByteArray());
}

} // namespace

namespace HandsetCharset {

QByteArray name(Charset charset) {
    switch (charset) {
    case Charset::Gsm:
        return "GSM";
    case Charset::Ira:
        return "IRA";
    case Charset::Ucs2:
        return "UCS2";
    case Charset::Hex:
        return "HEX";
    }
    // Reached only for a value outside the enum; returns an empty name.
    return {};
}

std::optional<Charset> fromName(QByteArrayView n) {
    for (Charset c : {Charset::Gsm, Charset::Ira, Charset::Ucs2, Charset::Hex}) {
        // Compared case-insensitively against name(), so "ucs2" gives Ucs2. Anything else, empty
        // included, gives nothing.
        if (n.compare(name(c), Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

QByteArray encode(const QString& text, Charset charset) {
    switch (charset) {
    case Charset::Gsm:
        return toGsmCodes(text);
    case Charset::Ira: {
        QByteArray out;
        for (QChar c : text)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        return out;
    }
    case Charset::Ucs2: {
        QByteArray out;
        // U+0416 gives "416", padded to "0416". A character outside the BMP is two units, so it
        // takes eight digits.
        for (QChar c : text)
            out.append(QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper());
        return out;
    }
    case Charset::Hex:
        // Each GSM code becomes two upper-case hex digits, so an extension character takes four,
        // starting "1B".
        return toGsmCodes(text).toHex().toUpper();
    }
    return {};
}

std::optional<QString> decode(QByteArrayView data, Charset charset) {
    switch (charset) {
    case Charset::Gsm:
        return fromGsmCodes(data);
    case Charset::Ira: {
        for (char c : data) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
        }
        return QString::fromLatin1(data);
    }
    case Charset::Ucs2: {
        const auto bytes = fromHex(data, 4);
        if (!bytes)
            return std::nullopt;
        QString out;
        // fromHex has already guaranteed an even byte count. Each big-endian pair becomes one
        // unit: "0041" gives 0x00 and 0x41, so U+0041.
        for (qsizetype i = 0; i + 1 < bytes->size(); i += 2)
            out.append(QChar(char16_t((uchar(bytes->at(i)) << 8) | uchar(bytes->at(i + 1)))));
        return out;
    }
    case Charset::Hex: {
        const auto bytes = fromHex(data, 2);
        if (!bytes)
            return std::nullopt;
        return fromGsmCodes(*bytes);
    }
    }
    return std::nullopt;
}

QByteArray encodeRaw(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The Cyrillic and Latin-1 ranges do not overlap. U+0416 becomes 0x04 0x16 and U+00E9 the
        // single byte 0xE9; anything else becomes one '?' per UTF-16 unit.
        if (u >= 0x0400 && u <= 0x04FF)
            out.append('\x04').append(char(u & 0xFF));
        else if (u < 0x100)
            out.append(char(u));
        else
            out.append('?');
    }
    return out;
}

} // namespace HandsetCharset
