// The errors the handset operations raise, and the one conversion of text to an
// integer with its error.
#include "platform/Errors.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integers_data();
    void integers();
    void notIntegers_data();
    void notIntegers();
    void atExceptionCarriesItsCommand();
};

void TestErrors::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("last index") << u"250"_s << 250;
    QTest::newRow("leading blanks") << u"  1000"_s << 1000;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("plus sign") << u"+145"_s << 145;
    QTest::newRow("minus sign") << u"-1"_s << -1;
    // Both ends of the 32-bit int range are accepted.
    QTest::newRow("largest") << u"2147483647"_s << 2147483647;
    // The value is written as a long long and narrowed, because 2147483648 does not fit an int
    // before negation.
    QTest::newRow("smallest") << u"-2147483648"_s << int(-2147483648LL);
}

void TestErrors::integers() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(toInteger(text), value);
}

void TestErrors::notIntegers_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << u" "_s;
    // Only leading blanks, one optional sign and decimal digits are accepted; trailing text, a
    // trailing blank, a bare sign or a value one past either end of the range must throw.
    QTest::newRow("further fields") << u"250,40,14"_s;
    QTest::newRow("trailing blank") << u"250 "_s;
    QTest::newRow("sign alone") << u"-"_s;
    QTest::newRow("letters") << u"ME"_s;
    QTest::newRow("hexadecimal") << u"0x10"_s;
    QTest::newRow("fraction") << u"1.5"_s;
    QTest::newRow("too large") << u"2147483648"_s;
    QTest::newRow("too small") << u"-2147483649"_s;
    QTest::newRow("far too large") << u"99999999999999999999999"_s;
    QTest::newRow("cyrillic") << u"сто"_s;
}

void TestErrors::notIntegers() {
    QFETCH(QString, text);
    try {
        // toInteger must throw; if it returns, QFAIL marks the row failed.
        toInteger(text);
        QFAIL("no error");
    } catch (const EConvertError& e) {
        // A conversion error is an error of the general type, shown by its message.
        const EKelvorError& general = e;
        QCOMPARE(general.message(), u"'"_s + text + u"' is not a valid integer value"_s);
        // what() must hold the UTF-8 form of the same message.
        QCOMPARE(QString::fromUtf8(general.what()), general.message());
    }
}

void TestErrors::atExceptionCarriesItsCommand() {
    const QString message = u"Телефон отказался выполнить команду"_s;
    try {
        throw EATException(message, u"at+cclk=\"24/05/17,12:00:00\""_s);
    } catch (const EKelvorError& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(QString::fromUtf8(e.what()), message);
        // The object caught as the general type must still be an EATException, and the command
        // must keep its quotes and commas unchanged.
        const auto* at = dynamic_cast<const EATException*>(&e);
        QVERIFY(at);
        QCOMPARE(at->Command(), u"at+cclk=\"24/05/17,12:00:00\""_s);
    }
}

QTEST_GUILESS_MAIN(TestErrors)
#include "test_errors.moc"
