/*
 * Checks the handset text helpers. IsOK is tested on reply texts, and UCS2HexEncode and
 * UCS2HexDecode on text written as four hex digits per character. DecodeHandsetText must tell hex
 * fields from raw ones, where raw text is built with fromRaw so it looks as the line decoder would
 * deliver it. The last test sends every non-zero code-page character through encoding and
 * decoding.
 */
#include "link/CodePage.h"
#include "link/HandsetText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Text as the line decoder produces it from the handset's bytes.
QString fromRaw(const QByteArray& bytes) {
    return CodePage::fromBytes(bytes);
}
} // namespace

class TestHandsetText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isOk_data();
    void isOk();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void decodeHandsetText_data();
    void decodeHandsetText();
    void everyCodePageCharacterRoundTrips();
};

void TestHandsetText::isOk_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("error") << u"ERROR"_s << false;
    // An OK line, or a phonebook line with no result code, counts as success; lower-case ok, CME
    // ERROR and empty text do not.
    QTest::newRow("ok line") << u"\r\nOK\r\n"_s << true;
    QTest::newRow("name BOOK, no result code")
        << u"+CPBR: 1,\"123\",129,\"BOOK\"\r\n\r\n"_s << true;
    QTest::newRow("lower case") << u"\r\nok\r\n"_s << false;
    QTest::newRow("cme error") << u"+CME ERROR: 22\r\n\r\n"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestHandsetText::isOk() {
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QCOMPARE(IsOK(reply), ok);
}

void TestHandsetText::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("AB") << u"AB"_s << u"00410042"_s;
    QTest::newRow("Ya") << fromRaw("\xDF") << u"042F"_s;
    QTest::newRow("empty") << QString() << QString();
    // A zero unit is left out of the encoding rather than written as 0000.
    QTest::newRow("zero unit left out") << (u"A"_s + QChar(0) + u"B"_s) << u"00410042"_s;
    QTest::newRow("upper-case digits") << u"ъ"_s << u"044A"_s;
    // A character outside the code page still encodes as its UTF-16 unit.
    QTest::newRow("beyond the code page") << u"中"_s << u"4E2D"_s;
}

void TestHandsetText::encode() {
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(UCS2HexEncode(text), hex);
}

void TestHandsetText::decode_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");
    QTest::newRow("AB") << u"00410042"_s << u"AB"_s;
    // A trailing odd digit is ignored.
    QTest::newRow("odd digit at the end") << u"0041004"_s << u"A"_s;
    // Decoding stops at the first 0000 unit and drops everything after it.
    QTest::newRow("stops at zero unit") << u"0041004200000043"_s << u"AB"_s;
    QTest::newRow("lower case") << u"041f"_s << u"П"_s;
    QTest::newRow("empty") << QString() << QString();
    // Decoding stops at the first pair that is not hex, keeping what came before it.
    QTest::newRow("stops at a bad pair") << u"00410G42"_s << u"A"_s;
    // A lone trailing pair is taken as a high byte: 41 becomes the unit 0x4100.
    QTest::newRow("odd byte is a high byte") << u"004141"_s << (u"A"_s + QChar(0x4100));
    // A lone trailing 00 becomes a zero unit and ends the text.
    QTest::newRow("odd zero byte ends") << u"004100"_s << u"A"_s;
    QTest::newRow("no hex at all") << u"Bob"_s << QString();
    QTest::newRow("cyrillic name") << u"041F0435044204400020"_s << u"Петр "_s;
}

void TestHandsetText::decode() {
    QFETCH(QString, hex);
    QFETCH(QString, text);
    QCOMPARE(UCS2HexDecode(hex), text);
}

void TestHandsetText::decodeHandsetText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("ucs2") << u"0041"_s << u"A"_s;
    // In raw text, a 0x04 byte and the byte after it form one character: 04 1F gives U+041F.
    QTest::newRow("raw A 04 1F") << fromRaw("A\x04\x1F") << u"AП"_s;
    QTest::newRow("raw 04 10 04 30") << fromRaw("\x04\x10\x04\x30") << u"Аа"_s;
    // Although it is valid hex, this field comes back unchanged.
    QTest::newRow("euro hex taken as raw") << u"20AC"_s << u"20AC"_s;
    QTest::newRow("code-page byte E0") << fromRaw("\xE0") << u"а"_s;
    QTest::newRow("04 last byte") << fromRaw("B\x04") << (u"B"_s + QChar(0x0400));
    // The byte after 04 counts by its value, not its code-page letter: 04 E0 gives U+04E0.
    QTest::newRow("04 then code-page byte") << fromRaw("\x04\xE0") << QString(QChar(0x04E0));
    // A field beginning with the digit 0 is decoded as hex: 0ABC gives U+0ABC.
    QTest::newRow("raw starting with digit 0") << u"0ABC"_s << QString(QChar(0x0ABC));
    QTest::newRow("empty") << QString() << QString();
}

void TestHandsetText::decodeHandsetText() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QCOMPARE(DecodeHandsetText(field), text);
}

void TestHandsetText::everyCodePageCharacterRoundTrips() {
    QByteArray all;
    // Byte 0 is left out because encoding drops zero units, so it could not round-trip.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString text = CodePage::fromBytes(all);
    const QString hex = UCS2HexEncode(text);
    // Each character must take exactly four hex digits.
    QCOMPARE(hex.size(), text.size() * 4);
    QCOMPARE(UCS2HexDecode(hex), text);
    // Lower-case hex digits must decode to the same text.
    QCOMPARE(UCS2HexDecode(hex.toLower()), text);
}

QTEST_APPLESS_MAIN(TestHandsetText)
#include "test_handsettext.moc"
