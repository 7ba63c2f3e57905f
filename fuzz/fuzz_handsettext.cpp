// The handset's text forms: names in UCS2 hexadecimal and in the raw form
// with the byte 0x04 before a Cyrillic letter's low byte. The decoders are
// held against the decoding rules written out step by step, and encoding
// then decoding gives back any text but its zero units.

#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/HandsetText.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Pairs of digits to bytes up to the first pair that is not two digits;
// bytes in twos, high byte first, to units (a last single byte as the high
// byte of a unit); the units before the first zero unit.
QString decodeStepByStep(QStringView hex) {
    QList<int> bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int h = hexDigit(hex[i].unicode());
        const int l = hexDigit(hex[i + 1].unicode());
        if (h < 0 || l < 0)
            break;
        bytes.append(h * 16 + l);
    }
    QString out;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const int unit = bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
        if (unit == 0)
            break;
        out.append(QChar(char16_t(unit)));
    }
    return out;
}

// A name that starts with "0" is hexadecimal; otherwise byte by byte, a
// byte 0x04 and the byte after it (0 when it is the last) are the character
// U+0400 plus that byte.
QString handsetTextStepByStep(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    if (bytes.front() == '0')
        return decodeStepByStep(CodePage::fromBytes(bytes));
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0x04) {
            out.append(CodePage::fromBytes(bytes.sliced(i, 1)));
            continue;
        }
        const uchar low = i + 1 < bytes.size() ? uchar(bytes[++i]) : 0;
        out.append(QChar(char16_t(0x0400 + low)));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = Fuzz::input(data, size);
    const QString text = CodePage::fromBytes(bytes);

    const QString decoded = UCS2HexDecode(text);
    FUZZ_CHECK(decoded == decodeStepByStep(text), text);
    FUZZ_CHECK(!decoded.contains(QChar(0)), text);
    FUZZ_CHECK(DecodeHandsetText(text) == handsetTextStepByStep(bytes), text);

    // The same bytes as UTF-16 units, high byte first: any text at all,
    // surrogate halves and characters the code page lacks included.
    QString units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.append(QChar(char16_t(data[i] << 8 | data[i + 1])));
    const QString hex = UCS2HexEncode(units);
    QString withoutZeros = units;
    withoutZeros.remove(QChar(0));
    FUZZ_CHECK(hex.size() == 4 * withoutZeros.size(), hex);
    FUZZ_CHECK(std::all_of(hex.cbegin(), hex.cend(),
                           [](QChar c) { return hexDigit(c.unicode()) >= 0 && !c.isLower(); }),
               hex);
    FUZZ_CHECK(UCS2HexDecode(hex) == withoutZeros, hex);
    FUZZ_CHECK(UCS2HexDecode(hex.toLower()) == withoutZeros, hex);
    // A hexadecimal name of the handset goes through the name decoder alike.
    if (hex.startsWith(u'0'))
        FUZZ_CHECK(DecodeHandsetText(hex) == withoutZeros, hex);
    return 0;
}
