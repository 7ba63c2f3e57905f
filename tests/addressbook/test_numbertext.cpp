#include "addressbook/AddressBook.h"
#include "addressbook/NumberText.h"
#include "calls/CallList.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The one rule by which a stored number is shown, in the address books and
// in the call list alike.
class TestNumberText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownNumber_data();
    void shownNumber();
    void enteredNumber_data();
    void enteredNumber();
};

void TestNumberText::shownNumber_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("international") << u"12345"_s << 145 << u"+12345"_s;
    QTest::newRow("local") << u"8123"_s << 129 << u"8123"_s;
    QTest::newRow("other type") << u"8123"_s << 161 << u"8123"_s;
    QTest::newRow("no type") << u"8123"_s << 0 << u"8123"_s;
    QTest::newRow("empty international") << QString() << 145 << u"+"_s;
    QTest::newRow("empty local") << QString() << 129 << QString();
    // Some handsets send an international number with its "+" in place.
    QTest::newRow("plus already there") << u"+60122256476"_s << 145 << u"+60122256476"_s;
    QTest::newRow("plus with type 129") << u"+7916"_s << 129 << u"+7916"_s;
    QTest::newRow("plus further in") << u"12+3"_s << 145 << u"+12+3"_s;
}

void TestNumberText::shownNumber() {
    QFETCH(QString, number);
    QFETCH(int, type);
    QFETCH(QString, shown);
    QCOMPARE(NumberText(number, type), shown);

    // Both tables show their "Phone" field by it.
    AddressBook book;
    book.Loading = true;
    book.PhoneBook.append();
    book.PhoneBook.setText(AddressBook::Phone, number);
    book.PhoneBook.setInteger(AddressBook::Flags, type);
    book.PhoneBook.post();
    QCOMPARE(book.PhoneBook.recordAt(0).displayText(AddressBook::Phone), shown);

    CallList calls;
    calls.CallBook.append();
    calls.CallBook.setText(CallList::Phone, number);
    calls.CallBook.setInteger(CallList::Flags, type);
    calls.CallBook.post();
    QCOMPARE(calls.CallBook.recordAt(0).displayText(CallList::Phone), shown);
}

// A number typed in the grid or loaded from a file: what is stored, and that
// the shown text entered again stores the same number.
void TestNumberText::enteredNumber_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("type");
    QTest::newRow("international") << u"+79161234567"_s << u"79161234567"_s << 145;
    QTest::newRow("local") << u"89161234567"_s << u"89161234567"_s << 129;
    QTest::newRow("plus alone") << u"+"_s << QString() << 145;
    QTest::newRow("doubled plus") << u"++79161234567"_s << u"79161234567"_s << 145;
    QTest::newRow("plus further in") << u"12+3"_s << u"12+3"_s << 129;
}

void TestNumberText::enteredNumber() {
    QFETCH(QString, entered);
    QFETCH(QString, stored);
    QFETCH(int, type);
    AddressBook book;
    book.Loading = true;
    MemTable& t = book.PhoneBook;
    t.append();
    t.enterText(AddressBook::Phone, entered);
    t.post();
    QCOMPARE(t.recordAt(0).asText(AddressBook::Phone), stored);
    QCOMPARE(t.recordAt(0).asInteger(AddressBook::Flags), type);

    const QString shown = t.recordAt(0).displayText(AddressBook::Phone);
    t.append();
    t.enterText(AddressBook::Phone, shown);
    t.post();
    QCOMPARE(t.recordAt(1).asText(AddressBook::Phone), stored);
    QCOMPARE(t.recordAt(1).asInteger(AddressBook::Flags), type);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
