/*
 * Checks CodePage's one-byte mapping in both directions. Chosen bytes are matched against known
 * letters and symbols, and all 256 bytes must go through fromBytes and back unchanged, each to its
 * own character. Characters the table lacks must turn into a question mark.
 */
#include "link/CodePage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCodePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knownBytes_data();
    void knownBytes();
    void everyByteRoundTrips();
    void missingCharacterBecomesQuestionMark();
};

void TestCodePage::knownBytes_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << 0x41 << u"A"_s;
    QTest::newRow("control") << 0x04 << QString(QChar(4));
    QTest::newRow("cyrillic small a") << 0xE0 << u"а"_s;
    QTest::newRow("cyrillic capital A") << 0xC0 << u"А"_s;
    QTest::newRow("cyrillic small ya") << 0xFF << u"я"_s;
    QTest::newRow("cyrillic capital YA") << 0xDF << u"Я"_s;
    QTest::newRow("yo") << 0xA8 << u"Ё"_s;
    QTest::newRow("euro") << 0x88 << u"€"_s;
    QTest::newRow("numero") << 0xB9 << u"№"_s;
}

void TestCodePage::knownBytes() {
    QFETCH(int, byte);
    QFETCH(QString, text);
    // Each row's byte becomes a one-byte array, tested through fromBytes, toBytes and the
    // single-character toByte.
    const QByteArray bytes(1, char(byte));
    QCOMPARE(CodePage::fromBytes(bytes), text);
    QCOMPARE(CodePage::toBytes(text), bytes);
    QCOMPARE(int(CodePage::toByte(text.at(0))), byte);
}

void TestCodePage::everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = CodePage::fromBytes(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(CodePage::toBytes(text), all);
    // Distinct bytes stay distinct characters.
    QSet<QChar> seen(text.begin(), text.end());
    // 256 distinct characters show that no two bytes share one, so the mapping can be reversed.
    QCOMPARE(seen.size(), 256);
}

void TestCodePage::missingCharacterBecomesQuestionMark() {
    // Each character outside the table becomes one '?' byte, while ASCII letters pass through
    // unchanged.
    QCOMPARE(CodePage::toBytes(u"a中Ӡb"_s), QByteArray("a??b"));
    QCOMPARE(CodePage::toByte(QChar(0x4E2D)), uchar('?'));
}

QTEST_APPLESS_MAIN(TestCodePage)
#include "test_codepage.moc"
