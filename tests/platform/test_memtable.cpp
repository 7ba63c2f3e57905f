/*
 * Exercises MemTable, an in-memory table with a cursor, an edit state (Browse, Insert, Edit,
 * Inactive), per-field nulls, event hooks, an optional record filter, value look-ups and
 * bookmarks. Each test builds a Book, whose constructor defines the fields and opens the table.
 * Fields are then addressed by the indexes addField returned, or by name. Values can be set only
 * between append or edit and post or cancel. The tests check the cursor, the counts and the Qt
 * signals after each step, including when a hook or filter throws EKelvorError.
 */
#include "platform/Errors.h"
#include "platform/MemTable.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A small phone book: the fields and the number rule the address book uses.
struct Book {
    MemTable t;
    // Field indexes as returned by addField; every helper and test passes these wherever a field
    // name would also do.
    int no, name, phone, memo, changed, deleted, flags;

    // Adds every field and then opens the table, leaving it in Browse with no records; Name's size
    // of 10 is what textIsCutToFieldSize cuts to, and the Memo field has no size.
    Book() {
        no = t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
        name = t.addField(u"Name"_s, MemFieldType::Text, 10, u"Имя"_s);
        phone = t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
        memo = t.addField(u"Memo"_s, MemFieldType::Memo);
        changed = t.addField(u"Changed"_s, MemFieldType::Boolean);
        deleted = t.addField(u"Deleted"_s, MemFieldType::Boolean);
        flags = t.addField(u"Flags"_s, MemFieldType::Integer);
        t.open();
    }

    // Appends, sets the number and posts in one call; a null QString leaves Name unset (null),
    // while an empty one would store empty text.
    void add(int number, const QString& text = QString()) {
        t.append();
        t.setInteger(no, number);
        if (!text.isNull())
            t.setText(name, text);
        t.post();
    }
    // Walks the shown records from first to eof, so under a filter it lists only what passes;
    // afterwards the cursor rests on the last shown record with eof set.
    QList<int> numbers() {
        QList<int> out;
        for (t.first(); !t.eof(); t.next())
            out << t.asInteger(no);
        return out;
    }
    // A null Deleted reads as false through asBoolean (see nullValues), so records never marked
    // stay shown.
    void hideDeleted() {
        t.setFilter([this](const MemRecord& r) { return !r.asBoolean(deleted); });
    }
    // Finds the record among shown ones, sets Deleted and posts; with hideDeleted active the post
    // filters the record out and the cursor moves on, as postThatFiltersOutMovesToNextRecord
    // checks.
    void markDeleted(int number) {
        QVERIFY(t.locate(no, number));
        t.edit();
        t.setBoolean(deleted, true);
        t.post();
    }
};

} // namespace

// Each private slot is a QTest case; a slot ending in _data supplies the rows for the slot of the
// same name without the suffix.
class TestMemTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void states();
    void settingOutsideEditThrows();
    void appendWhileEditingEndsTheEdit_data();
    void appendWhileEditingEndsTheEdit();
    void nullValues();
    void textIsCutToFieldSize_data();
    void textIsCutToFieldSize();
    void plainTextConversion_data();
    void plainTextConversion();
    void textHooks();
    void events();
    void failingEventsLeaveTheTableSound();
    void cursorWalk();
    void removeMovesToNextRecord();
    void walkWithRemovalVisitsEveryRecord();
    void filterLimitsCountWalkAndLookups();
    void postThatFiltersOutMovesToNextRecord_data();
    void postThatFiltersOutMovesToNextRecord();
    void detachAndRefresh();
    void locateFindsFirstShownRecord();
    void locateFollowsChangedValues();
    void locateText();
    void bookmarks();
    void closeAndReopenEmpties();
    void viewSignals();
    void suspendedUpdates();
    void manyRecordsKeepCountsAndLookups();
};

void TestMemTable::states() {
    Book b;
    QSignalSpy states(&b.t, &MemTable::stateChanged);
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    // Bookmark 0 belongs to no stored record (gotoBookmark(0) fails in the bookmarks test), so the
    // pending record has no bookmark yet.
    b.t.append();
    QCOMPARE(b.t.state(), MemTable::State::Insert);
    QCOMPARE(b.t.recordCount(), 0); // pending: not in the table yet
    QCOMPARE(b.t.row(), 0);
    QCOMPARE(b.t.bookmark(), MemBookmark(0));
    b.t.setInteger(b.no, 1);
    b.t.post();
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    QCOMPARE(b.t.recordCount(), 1);
    b.t.edit();
    QCOMPARE(b.t.state(), MemTable::State::Edit);
    b.t.setInteger(b.no, 2);
    QCOMPARE(b.t.asInteger(b.no), 2); // the edited value is what the record shows
    QCOMPARE(b.t.record(b.t.bookmark()).asInteger(b.no), 1); // the stored one is unchanged
    b.t.cancel();
    QCOMPARE(b.t.asInteger(b.no), 1);
    // Four transitions: Browse to Insert, Insert to Browse on post, Browse to Edit, and Edit to
    // Browse on cancel.
    QCOMPARE(states.count(), 4);
    b.t.close();
    QCOMPARE(b.t.state(), MemTable::State::Inactive);
    // An inactive table refuses to start a new record.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.append());
}

void TestMemTable::settingOutsideEditThrows() {
    Book b;
    b.add(1);
    // In Browse every setter, setNull and enterText throw, and the stored value stays 1.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.setInteger(b.no, 5));
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.setText(b.name, u"x"_s));
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.setNull(b.name));
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.enterText(b.no, u"3"_s));
    // An unknown field name throws as well.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.setText(u"Nope", u"x"_s));
    QCOMPARE(b.t.asInteger(b.no), 1);
}

void TestMemTable::appendWhileEditingEndsTheEdit_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("cancels");
    // A pending record the user typed into is posted; an untouched one is dropped.
    QTest::newRow("typed into") << true << 2 << 0;
    QTest::newRow("untouched") << false << 1 << 1;
}

void TestMemTable::appendWhileEditingEndsTheEdit() {
    QFETCH(bool, typed);
    QFETCH(int, records);
    QFETCH(int, cancels);
    Book b;
    int cancelled = 0;
    b.t.setOnNewRecord([&](MemTable& t) { t.setBoolean(b.deleted, false); });
    b.t.setAfterCancel([&](MemTable&, bool wasInsert) { cancelled += wasInsert; });
    b.add(1);
    b.t.append();
    QVERIFY(!b.t.isModified()); // values of the new-record event do not count
    if (typed)
        b.t.setText(b.name, u"Анна"_s);
    // Appending again ends the open insert: if text was typed it is posted (2 records), and if
    // untouched it is cancelled, with AfterCancel seeing wasInsert true (1 cancel); either way a
    // fresh record is pending.
    b.t.append();
    QCOMPARE(b.t.state(), MemTable::State::Insert);
    QCOMPARE(b.t.recordCount(), records);
    QCOMPARE(cancelled, cancels);
}

void TestMemTable::nullValues() {
    Book b;
    b.t.append();
    for (int f = 0; f < b.t.fieldCount(); ++f)
        QVERIFY(b.t.isNull(f));
    b.t.post();
    // A record of nulls can be posted; reads of a null give the type's zero value (0, false, empty
    // string), while isNull still tells them apart.
    QVERIFY(b.t.isNull(b.no));
    QCOMPARE(b.t.asInteger(b.no), 0);
    QCOMPARE(b.t.asBoolean(b.changed), false);
    QCOMPARE(b.t.asText(b.name), QString());
    QCOMPARE(b.t.asText(b.flags), QString());
    b.t.edit();
    b.t.setBoolean(b.changed, false);
    b.t.setText(b.name, QString());
    b.t.post();
    QVERIFY(!b.t.isNull(b.changed)); // false is a value
    QVERIFY(!b.t.isNull(b.name));    // so is empty text
    b.t.edit();
    b.t.setNull(b.changed);
    b.t.post();
    // Fields can be named by string as well as by index.
    QVERIFY(b.t.isNull(u"Changed"));
}

void TestMemTable::textIsCutToFieldSize_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("fits") << u"Name"_s << u"Анна"_s << u"Анна"_s;
    QTest::newRow("exactly") << u"Name"_s << u"0123456789"_s << u"0123456789"_s;
    // Name holds 10 characters counted as QString characters, so the Cyrillic text keeps its first
    // 10 letters.
    QTest::newRow("too long") << u"Name"_s << u"Александра Петровна"_s << u"Александра"_s;
    // 5000 digits with a CRLF after every 70th, to check that a Memo keeps long multi-line text
    // whole.
    QString longText;
    for (int i = 0; i < 5000; ++i)
        longText += QString::number(i % 10) + (i % 70 == 69 ? u"\r\n"_s : QString());
    QTest::newRow("memo keeps everything") << u"Memo"_s << longText << longText;
}

void TestMemTable::textIsCutToFieldSize() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    Book b;
    b.t.append();
    b.t.setText(field, text);
    b.t.post();
    QCOMPARE(b.t.asText(field), stored);
}

void TestMemTable::plainTextConversion_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer") << u"No"_s << u"42"_s << false << u"42"_s;
    QTest::newRow("negative integer") << u"No"_s << u"-7"_s << false << u"-7"_s;
    QTest::newRow("empty integer is null") << u"No"_s << QString() << true << QString();
    QTest::newRow("boolean true") << u"Changed"_s << u"True"_s << false << u"True"_s;
    // enterText parses text by the field's type, so "0" becomes false and is shown as False.
    QTest::newRow("boolean 0") << u"Changed"_s << u"0"_s << false << u"False"_s;
    // For a Boolean, a single space counts as empty and gives null; the Text case below keeps the
    // surrounding spaces as typed.
    QTest::newRow("empty boolean is null") << u"Changed"_s << u" "_s << true << QString();
    QTest::newRow("text as it is") << u"Phone"_s << u" +1 "_s << false << u" +1 "_s;
}

void TestMemTable::plainTextConversion() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, null);
    QFETCH(QString, shown);
    Book b;
    b.t.append();
    // No post follows, so isNull and displayText read the pending record: the conversion happens
    // on entry.
    b.t.enterText(field, text);
    QCOMPARE(b.t.isNull(field), null);
    QCOMPARE(b.t.displayText(field), shown);
}

void TestMemTable::textHooks() {
    Book b;
    // The address book's number rule: a leading "+" goes into Flags.
    b.t.setGetText(b.phone, [&](const MemRecord& r) {
        return r.asInteger(b.flags) == 145 ? u"+"_s + r.asText(b.phone) : r.asText(b.phone);
    });
    // The SetText hook replaces enterText's plain conversion for Phone, and the setText inside it
    // stores plainly; for example "+12345" stores Flags 145 and Phone "12345", while "8123" stores
    // 129 and "8123".
    b.t.setSetText(b.phone, [&](MemTable& t, const QString& text) {
        const bool international = text.startsWith(u'+');
        t.setInteger(b.flags, international ? 145 : 129);
        t.setText(b.phone, international ? text.mid(1) : text);
    });
    b.t.append();
    b.t.enterText(b.phone, u"+12345"_s);
    b.t.post();
    QCOMPARE(b.t.asText(b.phone), u"12345"_s);
    QCOMPARE(b.t.asInteger(b.flags), 145);
    QCOMPARE(b.t.displayText(b.phone), u"+12345"_s);
    // recordAt returns a record by row, and its displayText runs the same hook.
    QCOMPARE(b.t.recordAt(0).displayText(u"Phone"), u"+12345"_s);
    QCOMPARE(b.t.displayText(b.name), QString()); // no hook: plain
    b.t.edit();
    b.t.enterText(b.phone, u"8123"_s);
    b.t.post();
    QCOMPARE(b.t.displayText(b.phone), u"8123"_s);
    QCOMPARE(b.t.asInteger(b.flags), 129);
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.enterText(b.phone, u"1"_s)); // not editing
}

void TestMemTable::events() {
    Book b;
    int nextNo = 0;
    QStringList log;
    // OnNewRecord runs inside append, so it may set values; nextNo numbers the new records 1, 2
    // and so on.
    b.t.setOnNewRecord([&](MemTable& t) {
        log << u"new"_s;
        t.setBoolean(b.deleted, false);
        t.setInteger(b.no, ++nextNo);
    });
    // BeforePost may still change values, and the Changed set here is stored with the record.
    b.t.setBeforePost([&](MemTable& t) {
        log << u"before"_s;
        t.setBoolean(b.changed, true);
    });
    b.t.setAfterPost([&](MemTable& t) { log << u"after %1"_s.arg(t.asInteger(b.no)); });
    // The flag tells a cancelled insert from a cancelled edit; undoing ++nextNo on an insert makes
    // the next append reuse number 2.
    b.t.setAfterCancel([&](MemTable&, bool wasInsert) {
        log << (wasInsert ? u"cancel insert"_s : u"cancel edit"_s);
        if (wasInsert)
            --nextNo;
    });
    b.t.append();
    QCOMPARE(b.t.asInteger(b.no), 1);
    b.t.post();
    QVERIFY(b.t.asBoolean(b.changed));
    b.t.append();
    b.t.cancel();
    b.t.append(); // the cancelled number is given back
    QCOMPARE(b.t.asInteger(b.no), 2);
    b.t.setText(b.name, u"x"_s);
    b.t.post();
    b.t.first();
    b.t.edit();
    b.t.cancel();
    // Editing and then cancelling record 1 runs only AfterCancel, with wasInsert false; no
    // OnNewRecord or post event runs.
    QCOMPARE(log, (QStringList{u"new"_s, u"before"_s, u"after 1"_s, u"new"_s, u"cancel insert"_s,
                               u"new"_s, u"before"_s, u"after 2"_s, u"cancel edit"_s}));
}

void TestMemTable::failingEventsLeaveTheTableSound() {
    Book b;
    b.add(1);
    b.t.setBeforePost([](MemTable&) { throw EKelvorError(u"нельзя"_s); });
    b.t.edit();
    b.t.setInteger(b.no, 9);
    // A throwing BeforePost aborts the post.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.post());
    QCOMPARE(b.t.state(), MemTable::State::Edit); // still editing, nothing stored
    QCOMPARE(b.t.record(b.t.bookmark()).asInteger(b.no), 1);
    b.t.cancel();
    b.t.setBeforePost(nullptr);
    // A throwing OnNewRecord undoes the append, so state, count and row are as before.
    b.t.setOnNewRecord([](MemTable&) { throw EKelvorError(u"нельзя"_s); });
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.append());
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    QCOMPARE(b.t.recordCount(), 1);
    QCOMPARE(b.t.row(), 0);
    // A filter that fails on the new values leaves them unposted.
    b.t.setOnNewRecord(nullptr);
    b.t.setFilter([&](const MemRecord& r) {
        if (r.asText(b.name) == u"сбой"_s)
            throw EKelvorError(u"сбой"_s);
        return true;
    });
    b.t.append();
    b.t.setText(b.name, u"сбой"_s);
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.post());
    QCOMPARE(b.t.state(), MemTable::State::Insert);
    // storedCount ignores the filter and is still 1, and the pending values stay editable, so a
    // later post with other text succeeds.
    QCOMPARE(b.t.storedCount(), 1);
    b.t.setText(b.name, u"ладно"_s);
    b.t.post();
    QCOMPARE(b.t.recordCount(), 2);
}

void TestMemTable::cursorWalk() {
    Book b;
    b.t.first();
    QVERIFY(b.t.eof() && b.t.bof());
    QCOMPARE(b.t.row(), -1);
    for (int i = 1; i <= 3; ++i)
        b.add(i);
    b.t.first();
    QVERIFY(b.t.bof() && !b.t.eof());
    // prior at the first record only sets bof; the cursor stays on record 1.
    b.t.prior();
    QVERIFY(b.t.bof());
    QCOMPARE(b.t.asInteger(b.no), 1);
    b.t.next();
    b.t.next();
    QVERIFY(!b.t.eof());
    b.t.next(); // past the last: eof, still on the last record
    QVERIFY(b.t.eof());
    QCOMPARE(b.t.asInteger(b.no), 3);
    b.t.last();
    QCOMPARE(b.t.row(), 2);
    QVERIFY(b.t.gotoRow(1));
    QCOMPARE(b.t.asInteger(b.no), 2);
    // gotoRow outside 0 to recordCount-1 returns false and leaves the row unchanged.
    QVERIFY(!b.t.gotoRow(3));
    QVERIFY(!b.t.gotoRow(-1));
    QCOMPARE(b.t.row(), 1);
    QCOMPARE(b.numbers(), (QList<int>{1, 2, 3}));
}

void TestMemTable::removeMovesToNextRecord() {
    Book b;
    for (int i = 1; i <= 3; ++i)
        b.add(i);
    QVERIFY(b.t.gotoRow(1));
    // Removing record 2 at row 1 leaves the cursor at row 1, which now holds record 3.
    b.t.remove();
    QCOMPARE(b.t.asInteger(b.no), 3);
    QVERIFY(!b.t.eof());
    b.t.remove(); // the last one: the cursor goes to the new last record
    QCOMPARE(b.t.asInteger(b.no), 1);
    QVERIFY(b.t.eof());
    b.t.edit();
    b.t.setInteger(b.no, 7);
    b.t.remove(); // drops the edit with the record
    QVERIFY(b.t.isEmpty());
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    // remove on an empty table throws.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, b.t.remove());
    b.t.append();
    b.t.remove(); // a pending record is cancelled
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    QCOMPARE(b.t.storedCount(), 0);
}

void TestMemTable::walkWithRemovalVisitsEveryRecord() {
    // The way a write to the handset walks: removed records are not stepped over.
    Book b;
    for (int i = 1; i <= 6; ++i)
        b.add(i, i % 2 ? u"remove"_s : u"keep"_s);
    b.add(7, u"remove"_s);
    QList<int> visited;
    b.t.first();
    // After remove the cursor is already on the next record, so the loop skips next(); removing
    // the last record sets eof and ends the loop with all 7 visited.
    while (!b.t.eof()) {
        visited << b.t.asInteger(b.no);
        if (b.t.asText(b.name) == u"remove"_s) {
            b.t.remove();
            continue;
        }
        b.t.next();
    }
    QCOMPARE(visited, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(b.numbers(), (QList<int>{2, 4, 6}));
}

void TestMemTable::filterLimitsCountWalkAndLookups() {
    Book b;
    for (int i = 1; i <= 5; ++i)
        b.add(i);
    b.hideDeleted();
    b.markDeleted(2);
    b.markDeleted(4);
    // recordCount counts shown records, while storedCount counts all five.
    QCOMPARE(b.t.recordCount(), 3);
    QCOMPARE(b.t.storedCount(), 5);
    QCOMPARE(b.numbers(), (QList<int>{1, 3, 5}));
    QVERIFY(!b.t.locate(b.no, 4));
    QVERIFY(b.t.locate(b.no, 5));
    // Rows are positions among shown records: 5 sits at row 2, after 1 and 3.
    QCOMPARE(b.t.row(), 2);
    QCOMPARE(b.t.recordAt(1).asInteger(b.no), 3);
    // A new record with a hidden record's number is found instead of it.
    b.add(4);
    QVERIFY(b.t.locate(b.no, 4));
    // The new 4 goes after 5, at row 3.
    QCOMPARE(b.t.row(), 3);
}

void TestMemTable::postThatFiltersOutMovesToNextRecord_data() {
    QTest::addColumn<int>("hide");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("eof");
    // When the hidden record has a next shown one, the cursor moves to it, and eof stays false.
    QTest::newRow("first") << 1 << 2 << false;
    QTest::newRow("middle") << 2 << 3 << false;
    // The last shown record has no next one, so the cursor falls back to the new last record, 2,
    // and eof is set.
    QTest::newRow("last") << 3 << 2 << true;
}

void TestMemTable::postThatFiltersOutMovesToNextRecord() {
    QFETCH(int, hide);
    QFETCH(int, after);
    QFETCH(bool, eof);
    Book b;
    for (int i = 1; i <= 3; ++i)
        b.add(i);
    b.hideDeleted();
    b.markDeleted(hide);
    QCOMPARE(b.t.asInteger(b.no), after);
    QCOMPARE(b.t.eof(), eof);
}

void TestMemTable::detachAndRefresh() {
    Book b;
    for (int i = 1; i <= 4; ++i)
        b.add(i);
    int limit = 2;
    // The filter captures limit by reference, so changing limit later changes what it would
    // return.
    b.t.setFilter([&](const MemRecord& r) { return r.asInteger(b.no) <= limit; });
    QCOMPARE(b.numbers(), (QList<int>{1, 2}));
    // detachFilter keeps the filter but stops applying it; attachFilter applies it again.
    b.t.detachFilter();
    QVERIFY(!b.t.isFiltered());
    QCOMPARE(b.numbers(), (QList<int>{1, 2, 3, 4}));
    QVERIFY(b.t.locate(b.no, 3));
    b.t.attachFilter(); // record 3 is hidden again: the cursor goes on to a shown one
    QCOMPARE(b.t.recordCount(), 2);
    QVERIFY(b.t.row() >= 0);
    limit = 3;
    QCOMPARE(b.t.recordCount(), 2); // the table does not know until refreshed
    b.t.refresh();
    QCOMPARE(b.numbers(), (QList<int>{1, 2, 3}));
    // A filter that hides everything empties the view and puts the cursor at row -1;
    // setFilter(nullptr) removes the filter, and all four records show again.
    b.t.setFilter([](const MemRecord&) { return false; });
    QVERIFY(b.t.isEmpty());
    QCOMPARE(b.t.row(), -1);
    b.t.setFilter(nullptr);
    QCOMPARE(b.t.recordCount(), 4);
}

void TestMemTable::locateFindsFirstShownRecord() {
    Book b;
    b.add(5, u"first"_s);
    b.add(5, u"second"_s);
    b.add(6);
    b.t.append(); // a record without a number
    b.t.setText(b.name, u"null"_s);
    b.t.post();
    // With two records numbered 5, locate goes to the first in table order.
    QVERIFY(b.t.locate(b.no, 5));
    QCOMPARE(b.t.asText(b.name), u"first"_s);
    QVERIFY(b.t.locate(u"No", 6));
    QVERIFY(!b.t.locate(b.no, 0));    // nulls never match
    QCOMPARE(b.t.asInteger(b.no), 6); // and the cursor stays
    // Once the first 5 is hidden, locate skips it and finds the second.
    b.hideDeleted();
    b.t.locate(b.no, 5);
    b.t.edit();
    b.t.setBoolean(b.deleted, true);
    b.t.post();
    QVERIFY(b.t.locate(b.no, 5));
    QCOMPARE(b.t.asText(b.name), u"second"_s);
}

void TestMemTable::locateFollowsChangedValues() {
    Book b;
    for (int i = 1; i <= 3; ++i)
        b.add(i);
    QVERIFY(b.t.locate(b.no, 2)); // builds the index
    b.t.edit();
    b.t.setInteger(b.no, 20);
    QVERIFY(b.t.locate(b.no, 20)); // a look-up posts the edit first
    QCOMPARE(b.t.state(), MemTable::State::Browse);
    // The look-up no longer finds the old value 2 after the edit.
    QVERIFY(!b.t.locate(b.no, 2));
    b.add(2);
    QVERIFY(b.t.locate(b.no, 2));
    // The new 2 is appended after records 1, 20 and 3, at row 3.
    QCOMPARE(b.t.row(), 3);
    b.t.locate(b.no, 1);
    b.t.edit();
    // Setting the number null takes the record out of look-ups, since nulls never match.
    b.t.setNull(b.no);
    b.t.post();
    QVERIFY(!b.t.locate(b.no, 1));
    b.t.locate(b.no, 3);
    b.t.remove();
    QVERIFY(!b.t.locate(b.no, 3));
    // close and open drop all records, and a later add is still found by locate.
    b.t.close();
    b.t.open();
    QVERIFY(!b.t.locate(b.no, 2));
    b.add(2);
    QVERIFY(b.t.locate(b.no, 2));
}

void TestMemTable::locateText() {
    Book b;
    b.add(1, u"Анна"_s);
    b.add(2, u"Борис"_s);
    QVERIFY(b.t.locate(b.name, u"Борис"_s));
    QCOMPARE(b.t.asInteger(b.no), 2);
    QVERIFY(!b.t.locate(b.name, u"борис"_s)); // exact
    // A text key is converted by the field's type: "1" matches the integer 1, and text that is not
    // an integer throws EConvertError rather than returning false.
    QVERIFY(b.t.locate(b.no, u"1"_s));
    QVERIFY_THROWS_EXCEPTION(EConvertError, b.t.locate(b.no, u"один"_s));
}

void TestMemTable::bookmarks() {
    Book b;
    for (int i = 1; i <= 3; ++i)
        b.add(i);
    b.t.gotoRow(1);
    // A bookmark names a stored record, not a row: after record 1 is removed, two still leads to
    // record 2, while three's row drops from 2 to 1.
    const MemBookmark two = b.t.bookmark();
    b.t.gotoRow(2);
    const MemBookmark three = b.t.bookmark();
    b.add(4);
    b.t.first();
    b.t.remove(); // record 1
    QVERIFY(b.t.gotoBookmark(two));
    QCOMPARE(b.t.asInteger(b.no), 2);
    QCOMPARE(b.t.rowOf(three), 1);
    QCOMPARE(b.t.bookmarkAt(1), three);
    b.t.remove(); // record 2
    // Once record 2 is removed, its bookmark is no longer stored and record(two) gives an invalid
    // record.
    QVERIFY(!b.t.isStored(two));
    QVERIFY(!b.t.record(two).isValid());
    QVERIFY(b.t.gotoBookmark(three));
    QVERIFY(!b.t.gotoBookmark(two)); // fails cleanly: the cursor stays
    QCOMPARE(b.t.asInteger(b.no), 3);
    QVERIFY(!b.t.gotoBookmark(0));
    b.hideDeleted();
    b.markDeleted(3);
    // A hidden record stays stored and readable through record(), but gotoBookmark and rowOf treat
    // it as absent.
    QVERIFY(b.t.isStored(three));
    QVERIFY(!b.t.gotoBookmark(three)); // hidden
    QCOMPARE(b.t.rowOf(three), -1);
    QCOMPARE(b.t.record(three).asInteger(b.no), 3);
}

void TestMemTable::closeAndReopenEmpties() {
    Book b;
    b.add(1);
    const MemBookmark one = b.t.bookmark();
    // A pending insert is open when close runs; close drops it along with the stored records.
    b.t.append();
    b.t.close();
    QCOMPARE(b.t.recordCount(), 0);
    b.t.open();
    QVERIFY(b.t.isEmpty());
    QCOMPARE(b.t.storedCount(), 0);
    QVERIFY(!b.t.isStored(one));
    b.add(1);
    QVERIFY(b.t.bookmark() != one); // bookmarks are never reused
}

void TestMemTable::viewSignals() {
    Book b;
    b.add(1);
    b.hideDeleted();
    QSignalSpy inserted(&b.t, &MemTable::recordInserted);
    QSignalSpy changed(&b.t, &MemTable::recordChanged);
    QSignalSpy removed(&b.t, &MemTable::recordRemoved);
    QSignalSpy current(&b.t, &MemTable::currentChanged);
    // Signals carry rows: append emits recordInserted and currentChanged for the pending row 1,
    // after record 1 at row 0.
    b.t.append();
    QCOMPARE(inserted.takeFirst().at(0).toInt(), 1);
    QCOMPARE(current.takeLast().at(0).toInt(), 1);
    // Each value change in the pending record emits recordChanged for its row.
    b.t.setInteger(b.no, 2);
    QCOMPARE(changed.takeFirst().at(0).toInt(), 1);
    b.t.post(); // the pending row becomes the record's row
    QCOMPARE(changed.takeFirst().at(0).toInt(), 1);
    QVERIFY(removed.isEmpty());
    b.t.append();
    b.t.cancel();
    // Cancelling the insert emits recordRemoved for the pending row 2 and moves current back to
    // row 1, the record posted before.
    QCOMPARE(removed.takeFirst().at(0).toInt(), 2);
    QCOMPARE(current.takeLast().at(0).toInt(), 1);
    b.t.first();
    b.t.edit();
    b.t.setBoolean(b.deleted, true);
    changed.clear();
    b.t.post(); // filtered out
    // A post that filters out the edited record emits recordRemoved for its row instead of
    // recordChanged, and current moves to row 0, the next shown record.
    QCOMPARE(removed.takeFirst().at(0).toInt(), 0);
    QVERIFY(changed.isEmpty());
    QCOMPARE(current.takeLast().at(0).toInt(), 0);
    b.t.append();
    b.t.setBoolean(b.deleted, true);
    b.t.post(); // a new record that is hidden at once
    // The new record is hidden at its post, so its pending row 1 is reported removed and only one
    // record stays shown.
    QCOMPARE(removed.takeFirst().at(0).toInt(), 1);
    QCOMPARE(b.t.recordCount(), 1);
    b.t.remove();
    // remove emits recordRemoved for the cursor's row 0.
    QCOMPARE(removed.takeFirst().at(0).toInt(), 0);
}

void TestMemTable::suspendedUpdates() {
    Book b;
    QSignalSpy reset(&b.t, &MemTable::tableReset);
    QSignalSpy inserted(&b.t, &MemTable::recordInserted);
    QSignalSpy changed(&b.t, &MemTable::recordChanged);
    QSignalSpy current(&b.t, &MemTable::currentChanged);
    {
        // UpdateGuard suspends updates for its scope, and the explicit begin and end nest inside
        // it, so updates are still suspended after endUpdate.
        MemTable::UpdateGuard outer(b.t);
        b.t.beginUpdate();
        b.add(1);
        b.add(2);
        b.t.endUpdate();
        QVERIFY(b.t.updatesSuspended());
        b.t.first();
        // No view signal is emitted while updates are suspended.
        QCOMPARE(reset.count(), 0);
    }
    QVERIFY(!b.t.updatesSuspended());
    // Resuming sends one tableReset in place of the inserts and changes, plus one currentChanged
    // for cursor row 0.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.at(0).at(0).toInt(), 0);
    b.t.endUpdate(); // unbalanced: ignored
    QCOMPARE(reset.count(), 1);
    // A guard resumes the views also when the work in it fails.
    try {
        MemTable::UpdateGuard guard(b.t);
        // setInteger throws in Browse, and the guard's destructor still resumes updates and emits
        // tableReset.
        b.t.setInteger(b.no, 1);
    } catch (const EKelvorError&) {
    }
    QVERIFY(!b.t.updatesSuspended());
    QCOMPARE(reset.count(), 2);
}

void TestMemTable::manyRecordsKeepCountsAndLookups() {
    // The way a phone book is read: look up each number, edit or append, post.
    Book b;
    b.hideDeleted();
    MemTable::UpdateGuard guard(b.t);
    for (int i = 0; i < 10000; ++i) {
        const int number = i % 7000 + 1; // the last 3000 overwrite earlier ones
        if (b.t.locate(b.no, number))
            b.t.edit();
        else
            b.t.append();
        b.t.setInteger(b.no, number);
        b.t.setText(b.name, u"n%1"_s.arg(i));
        // Multiples of 1000 (seven numbers, 1000 to 7000) are stored hidden.
        b.t.setBoolean(b.deleted, number % 1000 == 0);
        b.t.post();
    }
    // The second pass writes numbers 1 to 3000; hidden 1000, 2000 and 3000 are not found, so they
    // are appended again, giving 7000 + 3 stored records.
    QCOMPARE(b.t.storedCount(), 7003); // hidden numbers came again as new records
    QCOMPARE(b.t.recordCount(), 7000 - 7);
    QVERIFY(b.t.locate(b.no, 1));
    // Number 1 was rewritten at i = 7000.
    QCOMPARE(b.t.asText(b.name), u"n7000"_s);
    QVERIFY(b.t.locate(b.no, 6999));
    // 6999 was written only once, at i = 6998.
    QCOMPARE(b.t.asText(b.name), u"n6998"_s);
    // Its row is 6999 - 1 minus the six hidden numbers below it (1000 to 6000), which is 6992.
    QCOMPARE(b.t.row(), 6999 - 1 - 6);
    // 3000 stays hidden, so locate fails.
    QVERIFY(!b.t.locate(b.no, 3000));
}

QTEST_GUILESS_MAIN(TestMemTable)
#include "test_memtable.moc"
