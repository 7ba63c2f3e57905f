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

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
