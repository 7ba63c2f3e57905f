/*
 * Checks SenderNameCache, which is pointed at an address book's PhoneBook table with setBook and
 * then answers nameOf(sender) with the Name of the first record, in table order, whose stored
 * Phone equals the sender exactly, or with an empty string. Books are filled with the fixture's
 * takeIn and changed through its userEdit and userDelete, direct table calls and bulk loaders.
 * Each change must emit changed and show in the next lookup. rebuilds() counts how often the cache
 * gathers the table, so a test can tell lookups answered from the gathered names from ones that
 * gather again.
 */
#include "addressbook/AddressBook.h"
#include "addressbook/CopyRecords.h"
#include "addressbook/CsvAddressBook.h"
#include "messages/SenderNameCache.h"
#include "tests/addressbook/BookFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The names shown for message senders: the left address book's Name for the
// record whose stored Phone is the sender exactly, never stale after the
// book changed.
class TestSenderNameCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookUp_data();
    void lookUp();
    void firstRecordInTableOrderWins();
    void everyChangeOfTheBookIsSeen_data();
    void everyChangeOfTheBookIsSeen();
    void gatheredOncePerChange();
    void bookGoneNamesNobody();
};

void TestSenderNameCache::lookUp_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("name");
    // Stored 12345 with type 145 is shown as +12345 in the panel.
    QTest::newRow("international record by its stored number") << u"12345"_s << u"Анна"_s;
    // Matching is against the stored text only, so the plus sign the panel adds makes the number
    // unknown.
    QTest::newRow("the shown form is no stored number") << u"+12345"_s << QString();
    QTest::newRow("local record") << u"2345678"_s << u"Bob"_s;
    // Only the whole number matches; a prefix here or a longer number on the next row names
    // nobody.
    QTest::newRow("a part of a number") << u"1234"_s << QString();
    QTest::newRow("a longer number") << u"123456"_s << QString();
    // An empty sender finds nobody, even though record 3 has an empty Phone that it would equal as
    // text.
    QTest::newRow("no sender, although a record has no number") << QString() << QString();
    QTest::newRow("a record marked deleted") << u"555"_s << QString();
}

void TestSenderNameCache::lookUp() {
    QFETCH(QString, sender);
    QFETCH(QString, name);
    AddressBook book;
    takeIn(book, {{1, u"Анна"_s, u"12345"_s, AddressBook::InternationalType},
                  {2, u"Bob"_s, u"2345678"_s},
                  {3, u"Nobody's"_s, QString()},
                  {4, u"Gone"_s, u"555"_s}});
    // Record 4 is marked deleted before the cache is attached, so the cache itself must skip
    // deleted records and not just react to the deletion.
    userDelete(book, 4);
    SenderNameCache names;
    names.setBook(&book.PhoneBook);
    QCOMPARE(names.nameOf(sender), name);
}

void TestSenderNameCache::firstRecordInTableOrderWins() {
    AddressBook book;
    // No 9 is taken in before No 1, so "first" means the table's order, not the order of No.
    takeIn(book, {{9, u"First"_s, u"777"_s}, {1, u"Second"_s, u"777"_s}});
    SenderNameCache names;
    names.setBook(&book.PhoneBook);
    QCOMPARE(names.nameOf(u"777"_s), u"First"_s);
}

void TestSenderNameCache::everyChangeOfTheBookIsSeen_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("name"); // of 777 afterwards
    QTest::newRow("name edited") << u"edit"_s << u"Борис"_s;
    QTest::newRow("number edited away") << u"renumber"_s << QString();
    QTest::newRow("number edited in") << u"number in"_s << u"Other"_s;
    QTest::newRow("record deleted") << u"delete"_s << QString();
    QTest::newRow("edit not yet posted") << u"pending"_s << u"Анна"_s;
    QTest::newRow("new record typed in") << u"new"_s << u"Анна"_s;
    QTest::newRow("book emptied") << u"empty"_s << QString();
    QTest::newRow("book read again") << u"read"_s << u"Read"_s;
    QTest::newRow("records copied in") << u"copy"_s << u"Анна"_s;
    QTest::newRow("kept book loaded") << u"load"_s << u"Kept"_s;
    QTest::newRow("file merged") << u"csv"_s << u"Анна"_s;
}

void TestSenderNameCache::everyChangeOfTheBookIsSeen() {
    QFETCH(QString, change);
    QFETCH(QString, name);
    QTemporaryDir dir;
    AddressBook book;
    takeIn(book, {{1, u"Анна"_s, u"777"_s}, {2, u"Other"_s, u"888"_s}});
    SenderNameCache names;
    names.setBook(&book.PhoneBook);
    // The spy is made after setBook, so it sees only what the change below emits.
    QSignalSpy changed(&names, &SenderNameCache::changed);
    // These lookups fill the cache before the change, so the lookup after it proves the cache was
    // renewed and not just built late.
    QCOMPARE(names.nameOf(u"777"_s), u"Анна"_s);
    QCOMPARE(names.nameOf(u"999"_s), QString());

    MemTable& t = book.PhoneBook;
    if (change == u"edit"_s) {
        userEdit(book, 1, [](MemTable& r) { r.setText(AddressBook::Name, u"Борис"_s); });
    } else if (change == u"renumber"_s) {
        userEdit(book, 1, [](MemTable& r) { r.setText(AddressBook::Phone, u"000"_s); });
    } else if (change == u"number in"_s) {
        userEdit(book, 1, [](MemTable& r) { r.setText(AddressBook::Phone, u"000"_s); });
        // Other can take 777 only after Анна gave it up; the lookup must then find Other, not a
        // leftover Анна.
        userEdit(book, 2, [](MemTable& r) { r.setText(AddressBook::Phone, u"777"_s); });
    } else if (change == u"delete"_s) {
        userDelete(book, 1);
    } else if (change == u"pending"_s) {
        // The edit is begun and typed into but never posted, so 777 still names Анна, yet a
        // changed signal is still required below.
        QVERIFY(t.locate(AddressBook::No, 1));
        t.edit();
        t.setText(AddressBook::Name, u"typed"_s);
    } else if (change == u"new"_s) {
        // The new record also has 777, but Анна comes first in the table and keeps the name.
        t.append();
        t.setText(AddressBook::Name, u"Later"_s);
        t.setText(AddressBook::Phone, u"777"_s);
        t.post();
    } else if (change == u"empty"_s) {
        book.empty();
    } else if (change == u"read"_s) {
        // As a read from the handset does: views wait until it is over.
        MemTable::UpdateGuard updates(t);
        book.empty();
        takeIn(book, {{1, u"Read"_s, u"777"_s}});
    } else if (change == u"copy"_s) {
        AddressBook other;
        takeIn(other, {{5, u"Copied"_s, u"999"_s}});
        // Only the bookmarked first record of the other book is copied in, adding 999 while 777
        // stays Анна's.
        CopyRecords(other.PhoneBook, {other.PhoneBook.bookmarkAt(0)}, book);
    } else if (change == u"load"_s) {
        AddressBook kept;
        takeIn(kept, {{1, u"Kept"_s, u"777"_s}, {2, u"Kept too"_s, u"999"_s}});
        kept.PhoneBook.save(dir.filePath(u"ab.bin"_s));
        // Loading replaces the table with the saved one, so both 777 and 999 take the kept names.
        t.load(dir.filePath(u"ab.bin"_s));
    } else if (change == u"csv"_s) {
        QFile csv(dir.filePath(u"more.csv"_s));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // One tab-separated row: No 3, Name Csv, Phone 999, ended by CR LF; the merge keeps Анна.
        csv.write("3\tCsv\t999\r\n");
        csv.close();
        ProgressRecorder progress;
        LoadFromCsv(book, csv.fileName(), progress);
    }
    // Every kind of change must emit changed at least once, even the unposted edit.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(names.nameOf(u"777"_s), name);
    if (change == u"copy"_s)
        QCOMPARE(names.nameOf(u"999"_s), u"Copied"_s);
    if (change == u"load"_s)
        QCOMPARE(names.nameOf(u"999"_s), u"Kept too"_s);
    if (change == u"csv"_s)
        QCOMPARE(names.nameOf(u"999"_s), u"Csv"_s);
}

void TestSenderNameCache::gatheredOncePerChange() {
    AddressBook book;
    takeIn(book, numbered(1, 500));
    SenderNameCache names;
    names.setBook(&book.PhoneBook);
    // Counting starts after setBook, so whatever setBook gathers is not counted.
    const int before = names.rebuilds();
    for (int i = 1; i <= 500; ++i)
        QCOMPARE(names.nameOf(QString::number(1000 + i)), u"Имя %1"_s.arg(i));
    // 500 lookups after one change cost exactly one gathering; the rest are answered from it.
    QCOMPARE(names.rebuilds(), before + 1);
    userEdit(book, 7, [](MemTable& r) { r.setText(AddressBook::Name, u"Семь"_s); });
    QCOMPARE(names.nameOf(u"1007"_s), u"Семь"_s);
    QCOMPARE(names.nameOf(u"1008"_s), u"Имя 8"_s);
    // One edit followed by two lookups costs exactly one more gathering, and that gathering
    // already holds the new name.
    QCOMPARE(names.rebuilds(), before + 2);
}

void TestSenderNameCache::bookGoneNamesNobody() {
    SenderNameCache names;
    // With no book set, every lookup is empty.
    QCOMPARE(names.nameOf(u"777"_s), QString());
    {
        AddressBook book;
        takeIn(book, {{1, u"Анна"_s, u"777"_s}});
        names.setBook(&book.PhoneBook);
        QCOMPARE(names.nameOf(u"777"_s), u"Анна"_s);
    }
    // The book and its table were destroyed at the end of the block, and the cache must then name
    // nobody instead of answering from the vanished table.
    QCOMPARE(names.nameOf(u"777"_s), QString());
}

QTEST_GUILESS_MAIN(TestSenderNameCache)
#include "test_sendernamecache.moc"
