/*
 * Tests the call-list module: the layout of a CallList table, how AddCallEntry turns the text of
 * one "+CPBR:" answer into a record, how ReadCallList fills the table from a handset, and how
 * ClearCallList deletes it there. Read and clear tests build a SimulatedHandset from phone() and
 * open a TCOMPort on it. They discard setup traffic with commands(), act, then check the AT
 * commands that arrived, the table rows, and that the port hold and table update suspension were
 * released. ProgressRecorder logs each progress call and whether the port was held at that moment.
 * HandsetOptions quirks change the handset's replies: blanks, call-time shapes, refusals, silence,
 * forced errors and dropped lines.
 */
#include "calls/CallList.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets HandsetOptions be stored in a QVariant, which QTest::addColumn<HandsetOptions> and QFETCH
// need for the option columns below.
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

const QString unknown = u"Неизвестный"_s;

// One record of the call list: No (empty when it holds none), number as
// stored, type, name, call time, and the number as shown.
QString row(const MemRecord& r) {
    // The last column uses displayText, not asText, because the shown number can differ from the
    // stored one. For example, "12345" with type 145 is stored as "12345" but shown as "+12345".
    return (r.isNull(CallList::No) ? QString() : r.asText(CallList::No)) + u'|' +
           r.asText(CallList::Phone) + u'|' + r.asText(CallList::Flags) + u'|' +
           r.asText(CallList::Name) + u'|' + r.asText(CallList::CallTime) + u'|' +
           r.displayText(CallList::Phone);
}

// Walks recordAt from 0 to recordCount()-1, so the list keeps table order; the tests compare whole
// lists, so order and gaps matter.
QStringList rows(const CallList& list) {
    QStringList all;
    for (int i = 0; i < list.CallBook.recordCount(); ++i)
        all << row(list.CallBook.recordAt(i));
    return all;
}

// An empty time leaves e.time as default-constructed, so the handset holds no call time for that
// slot; RC slot 4 is built this way, and its time column reads back empty.
PhoneBookEntry call(const QString& number, int type, const QString& name, const QString& time) {
    PhoneBookEntry e;
    e.number = number;
    e.type = type;
    e.name = name;
    if (!time.isEmpty())
        e.time = QDateTime::fromString(time, Qt::ISODate);
    return e;
}

// Received calls in slots 1, 2 and 4, dialled calls in slots 1 and 2, the
// missed list empty, and one phone-book entry in "ME".
HandsetState phone() {
    // RC has no slot 3, so reads return 1, 2, 4 and a clear sends deletions for 1, 2 and 4 only.
    // "MC" is never filled, so reading the missed list yields no records even though all commands
    // are sent.
    HandsetState s = HandsetState::empty();
    PhoneMemory& rc = s.memories[u"RC"_s];
    rc.entries.insert(1, call(u"79161234567"_s, 145, u"Анна"_s, u"2026-12-01T10:11:12"_s));
    rc.entries.insert(2, call(u"+60122256476"_s, 145, QString(), u"2008-07-04T17:24:55"_s));
    rc.entries.insert(4, call(u"4957654321"_s, 129, u"Мама"_s, QString()));
    PhoneMemory& ld = s.memories[u"LD"_s];
    ld.entries.insert(1, call(u"88001002030"_s, 129, u"Help desk"_s, u"2024-05-14T10:10:10"_s));
    ld.entries.insert(2, call(u"79031112233"_s, 145, u"Борис"_s, u"2024-05-15T19:02:44"_s));
    s.memories[u"ME"_s].entries.insert(1, call(u"12345"_s, 129, u"Книга"_s, QString()));
    return s;
}

// The commands that reached the handset since the last clear, keep-alives left out.
QStringList commands(SimulatedHandset& handset) {
    // The log is read and then cleared, so each call returns only what came since the previous
    // call. Tests call it once after setup just to drop the handshake and setup commands.
    QStringList list = handset.server().commandsReceived();
    list.removeAll(u"AT"_s);
    handset.server().clearCommandsReceived();
    return list;
}

QList<int> slots(SimulatedHandset& handset, const QString& memory) {
    // value() on a memory the handset lacks gives an empty memory, so an unknown list reports no
    // slots instead of failing.
    return handset.server().state().memories.value(memory).entries.keys();
}

// What the read told its busy window, and whether the channel was held each time.
class ProgressRecorder final : public ProgressSink {
public:
    // With no port, or a null one, every entry pushed to held is false; only tests that check held
    // pass a port.
    explicit ProgressRecorder(const TCOMPort* port = nullptr)
        : m_port(port) {}
    // Each override appends to both lists, so calls[i] and held[i] always describe the same
    // progress call.
    void SetMax(int count) override {
        calls << u"max %1"_s.arg(count);
        held << (m_port && m_port->IsHeld());
    }
    void SetMessage(const QString& text) override {
        calls << text;
        held << (m_port && m_port->IsHeld());
    }
    void StepIt() override {
        calls << u"step"_s;
        held << (m_port && m_port->IsHeld());
    }

    QStringList calls;
    QList<bool> held;

private:
    const TCOMPort* m_port;
};

// The four commands a full read sends, in order: switch to UCS2, select the list's memory, query
// its range, read slots 1 to 20. Failing reads are checked against a prefix of this list.
const QStringList readCommands(const QString& memory) {
    return {u"AT+CSCS=\"UCS2\""_s, u"AT+CPBS=\"%1\""_s.arg(memory), u"AT+CPBR=?"_s,
            u"AT+CPBR=1,20"_s};
}

} // namespace

// Each private slot is one QTest test function; a slot named X_data supplies the rows that X runs
// once per row.
class TestCallList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void table();
    void entry_data();
    void entry();
    void entryWithoutAnIndexNumber();

    void readShapes_data();
    void readShapes();
    void readEachList_data();
    void readEachList();
    void readChoosesTheCharacterSet_data();
    void readChoosesTheCharacterSet();
    void readRefusedList_data();
    void readRefusedList();
    void readFromASilentHandset();
    void readNoListSendsNothing();
    void readThatBreaksOffKeepsWhatCame();

    void clearDeletesInTableOrder();
    void clearDeletesFromTheListThatFilledTheTable();
    void clearKeepsRefusedEntries();
    void clearStopsWhenTheHandsetStopsAnswering_data();
    void clearStopsWhenTheHandsetStopsAnswering();
    void clearRefusedSelectionChangesNothing();

private:
    TestProfile m_profile;
};

// A fresh CallList must be active and empty, and it has not been filled from any list. The field
// order, types and sizes are checked one by one.
void TestCallList::table() {
    CallList list;
    const MemTable& t = list.CallBook;
    QVERIFY(t.isActive());
    QVERIFY(t.isEmpty());
    QCOMPARE(list.FilledFrom, int(CallList::NoList));
    struct Expected {
        QString name;
        MemFieldType type;
        int size;
        QString label;
    };
    // Phone and CallTime are capped at 20 characters; the "too long for the fields" row below
    // shows the cut. Flags is the only field without a label.
    const QList<Expected> fields{{u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s},
                                 {u"Name"_s, MemFieldType::Text, 40, u"Имя"_s},
                                 {u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s},
                                 {u"Flags"_s, MemFieldType::Integer, 0, QString()},
                                 {u"CallTime"_s, MemFieldType::Text, 20, u"Время звонка"_s}};
    QCOMPARE(t.fieldCount(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(t.field(i).name, fields[i].name);
        QCOMPARE(t.field(i).type, fields[i].type);
        QCOMPARE(t.field(i).size, fields[i].size);
        QCOMPARE(t.field(i).label, fields[i].label);
    }
}

void TestCallList::entry_data() {
    // The text after "+CPBR:", which begins with the blank after the colon.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("record"); // No|Phone|Flags|Name|CallTime|shown number

    // The blank before "AB" is dropped from the name. Type 145 makes the shown number "+12345",
    // while the stored one has no plus.
    QTest::newRow("example, blank before the name")
        << u" 7,12345,145, AB,2006/01/02,10:11"_s << u"7|12345|145|AB|2006/01/02,10:11|+12345"_s;
    // A type that is not a number, "abc", becomes 129. An empty name becomes "Неизвестный".
    QTest::newRow("example, no type, no name")
        << u" 2,555,abc,,x"_s << u"2|555|129|Неизвестный|x|555"_s;
    // A name that is a single blank counts as empty, so it becomes "Неизвестный".
    QTest::newRow("name of one blank")
        << u" 3,555,129, ,09:00"_s << u"3|555|129|Неизвестный|09:00|555"_s;
    // Only a blank is dropped: a phone without blanks keeps the name whole.
    QTest::newRow("name of one letter") << u" 3,555,129,x,09:00"_s << u"3|555|129|x|09:00|555"_s;
    // Only one leading blank is dropped, so a name of two blanks keeps one blank instead of
    // becoming "Неизвестный".
    QTest::newRow("name of two blanks") << u" 3,555,129,  ,09:00"_s << u"3|555|129| |09:00|555"_s;
    // No comma after the name: the entry ends with it, there is no call time.
    QTest::newRow("no comma after the name") << u" 4,555,129,x"_s << u"4|555|129|x||555"_s;
    // A trailing comma with nothing after it gives an empty name, so "Неизвестный", and an empty
    // call time.
    QTest::newRow("no comma after an empty name")
        << u" 4,555,129,"_s << u"4|555|129|Неизвестный||555"_s;

    // Real phones: date and time in one field that holds a comma, in two
    // fields, an empty name, no time at all; with and without blanks.
    QTest::newRow("one field")
        << u" 1,\"79161234567\",145,\"0410043D043D0430\",\"2026/12/01,10:11:12\""_s
        << u"1|79161234567|145|Анна|2026/12/01,10:11:12|+79161234567"_s;
    // Blanks before the quoted number, type and name are dropped, but the one before the call time
    // is kept: " 2026/12/01,10:11:12".
    QTest::newRow("one field, blanks")
        << u" 1, \"79161234567\", 145, \"0410043D043D0430\", \"2026/12/01,10:11:12\""_s
        << u"1|79161234567|145|Анна| 2026/12/01,10:11:12|+79161234567"_s;
    // Quotes are stripped, and separate date and time fields are joined with a comma into one call
    // time: "08/07/04,17:24:55".
    QTest::newRow("two fields, plus in the number, empty name")
        << u" 1,\"+60122256476\",145,\"\",\"08/07/04\",\"17:24:55\""_s
        << u"1|+60122256476|145|Неизвестный|08/07/04,17:24:55|+60122256476"_s;
    // Each joined part keeps its own leading blank: " 08/07/04, 17:24:55".
    QTest::newRow("two fields, blanks")
        << u" 1, \"+60122256476\", 145, \"\", \"08/07/04\", \"17:24:55\""_s
        << u"1|+60122256476|145|Неизвестный| 08/07/04, 17:24:55|+60122256476"_s;
    // With four fields there is no call time, and type 129 shows the number unchanged.
    QTest::newRow("no time") << u" 5,\"4957654321\",129,\"041C0430043C0430\""_s
                             << u"5|4957654321|129|Мама||4957654321"_s;
    QTest::newRow("no time, blanks") << u" 5, \"4957654321\", 129, \"041C0430043C0430\""_s
                                     << u"5|4957654321|129|Мама||4957654321"_s;
    QTest::newRow("no time, empty name")
        << u" 6,\"123\",129,\"\""_s << u"6|123|129|Неизвестный||123"_s;
    QTest::newRow("no time, empty name, blanks")
        << u" 6, \"123\", 129, \"\""_s << u"6|123|129|Неизвестный||123"_s;

    // The name in the handset's raw form: 0x04 and the low byte of the letter.
    QTest::newRow("raw name") << u" 8,123,129,"_s + QChar(4) + QChar(0x1C) + QChar(4) +
                                     QChar(0x30) + u",x"_s
                              << u"8|123|129|Ма|x|123"_s;
    // Blanks around the index and the number are trimmed, so "  9 " reads as 9 and " 777 " as 777.
    QTest::newRow("blanks round index and number")
        << u"  9 , 777 ,129,0041,x"_s << u"9|777|129|A|x|777"_s;
    // Without any comma nothing is a field: the text is the call time.
    QTest::newRow("no comma at all") << u" 5"_s << u"||129|Неизвестный| 5|"_s;
    // With only two fields, the second one lands in the call time, not the phone, so the phone and
    // the shown number stay empty.
    QTest::newRow("index only") << u" 5,777"_s << u"5||129|Неизвестный|777|"_s;
    // Both fields are cut to 20 characters. The 24-digit number keeps its first 20 digits. The
    // call time keeps "2026/12/01,10:11:12" (19 characters) plus the blank after it, which makes
    // 20.
    QTest::newRow("too long for the fields")
        << u" 1,123456789012345678901234,129,0041,2026/12/01,10:11:12 extra"_s
        << u"1|12345678901234567890|129|A|2026/12/01,10:11:12 |12345678901234567890"_s;
}

void TestCallList::entry() {
    QFETCH(QString, entry);
    QFETCH(QString, record);
    CallList list;
    AddCallEntry(list.CallBook, entry);
    QCOMPARE(rows(list), QStringList{record});
    // Browse state means the record was posted and no append or edit is left open on the table.
    QCOMPARE(list.CallBook.state(), MemTable::State::Browse);
}

void TestCallList::entryWithoutAnIndexNumber() {
    CallList list;
    AddCallEntry(list.CallBook, u" 1,111,129,0041,t"_s);
    // The error quotes the index text with its leading blank removed, 'x1'.
    const QString error = failureOf([&] { AddCallEntry(list.CallBook, u" x1,222,129,0042,t"_s); });
    QCOMPARE(error, u"'x1' is not a valid integer value"_s);
    // The entry before it stays; nothing of the failed one is posted or pending.
    QCOMPARE(rows(list), QStringList{u"1|111|129|A|t|111"_s});
    QCOMPARE(list.CallBook.state(), MemTable::State::Browse);
    // After the failure the table still accepts entries, and the count of 2 shows that nothing of
    // the failed entry slipped in.
    AddCallEntry(list.CallBook, u" 3,333,129,0043,t"_s);
    QCOMPARE(list.CallBook.recordCount(), 2);
}

// --- Reading against the simulated handset ------------------------------------

void TestCallList::readShapes_data() {
    // quirks() builds a HandsetOptions by changing the defaults through the lambda; the "two
    // fields" row uses the defaults unchanged.
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QStringList>("times"); // of slots 1, 2 and 4; slot 4 has none

    // The default shape sends a two-digit year, so the time reads back as "26/12/01,10:11:12", not
    // the year-2026 form.
    QTest::newRow("two fields") << HandsetOptions{}
                                << QStringList{u"26/12/01,10:11:12"_s, u"08/07/04,17:24:55"_s, {}};
    QTest::newRow("two fields, blanks")
        << quirks([](auto& o) { o.blankAfterComma = true; })
        << QStringList{u" 26/12/01, 10:11:12"_s, u" 08/07/04, 17:24:55"_s, {}};
    // The one-field shape sends a four-digit year and hours and minutes only, so the seconds from
    // phone() do not appear.
    QTest::newRow("one field") << quirks([](auto& o) { o.callTimeShape = CallTimeShape::OneField; })
                               << QStringList{u"2026/12/01,10:11"_s, u"2008/07/04,17:24"_s, {}};
    QTest::newRow("one field, blanks") << quirks([](auto& o) {
        o.callTimeShape = CallTimeShape::OneField;
        o.blankAfterComma = true;
    }) << QStringList{u" 2026/12/01,10:11"_s, u" 2008/07/04,17:24"_s, {}};
    QTest::newRow("no time") << quirks([](auto& o) { o.callTimeShape = CallTimeShape::None; })
                             << QStringList{{}, {}, {}};
    QTest::newRow("no time, blanks") << quirks([](auto& o) {
        o.callTimeShape = CallTimeShape::None;
        o.blankAfterComma = true;
    }) << QStringList{{}, {}, {}};
}

void TestCallList::readShapes() {
    QFETCH(HandsetOptions, options);
    QFETCH(QStringList, times);
    SimulatedHandset handset(phone(), options);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Drops the commands sent while the port opened, so the later check sees only the read.
    commands(handset);

    CallList list;
    ProgressRecorder progress(&port);
    ReadCallList(port, list, CallList::Received, progress);
    QCOMPARE(rows(list),
             (QStringList{u"1|79161234567|145|Анна|%1|+79161234567"_s.arg(times[0]),
                          u"2|+60122256476|145|Неизвестный|%1|+60122256476"_s.arg(times[1]),
                          u"4|4957654321|129|Мама|%1|4957654321"_s.arg(times[2])}));
    QCOMPARE(commands(handset), readCommands(u"RC"_s));
    // The read reports exactly one SetMax(2), then its message, then one StepIt, and held shows
    // the port was held during all three.
    QCOMPARE(progress.calls, (QStringList{u"max 2"_s, u"Чтение списка вызовов"_s, u"step"_s}));
    QCOMPARE(progress.held, (QList<bool>{true, true, true}));
    // The hold is released by the time ReadCallList returns.
    QVERIFY(!port.IsHeld());
    QCOMPARE(list.FilledFrom, int(CallList::Received));
    // After the read the table's current row is the first record, and update suspension has been
    // lifted.
    QCOMPARE(list.CallBook.row(), 0);
    QVERIFY(!list.CallBook.updatesSuspended());
}

void TestCallList::readEachList_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("received") << int(CallList::Received) << u"RC"_s
                              << QStringList{u"1|Анна"_s, u"2|Неизвестный"_s, u"4|Мама"_s};
    QTest::newRow("dialled") << int(CallList::Dialled) << u"LD"_s
                             << QStringList{u"1|Help desk"_s, u"2|Борис"_s};
    QTest::newRow("missed") << int(CallList::Missed) << u"MC"_s << QStringList{};
}

void TestCallList::readEachList() {
    QFETCH(int, kind);
    QFETCH(QString, memory);
    QFETCH(QStringList, expected);
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    commands(handset);

    // A list read before is replaced whole.
    CallList list;
    // This old record must not survive: the read replaces the table's contents instead of adding
    // to them.
    AddCallEntry(list.CallBook, u" 9,999,129,0041,old"_s);
    ProgressRecorder progress;
    ReadCallList(port, list, kind, progress);
    QStringList shown;
    for (int i = 0; i < list.CallBook.recordCount(); ++i) {
        const MemRecord r = list.CallBook.recordAt(i);
        shown << r.asText(CallList::No) + u'|' + r.asText(CallList::Name);
    }
    QCOMPARE(shown, expected);
    QCOMPARE(commands(handset), readCommands(memory));
    // FilledFrom records which list filled the table. ClearCallList later uses it to choose which
    // memory to select.
    QCOMPARE(list.FilledFrom, kind);
}

void TestCallList::readChoosesTheCharacterSet_data() {
    QTest::addColumn<QString>("before"); // a command the phone got before the read
    QTest::addColumn<bool>("refused");   // the phone refuses AT+CSCS
    QTest::addColumn<QStringList>("names");
    // Whatever set the phone was switched to before, the read still sends AT+CSCS="UCS2" first and
    // gets the Cyrillic names right.
    QTest::newRow("GSM from the start")
        << QString() << false << QStringList{u"Help desk"_s, u"Борис"_s};
    QTest::newRow("after a message (HEX)")
        << u"AT+CSCS=\"HEX\""_s << false << QStringList{u"Help desk"_s, u"Борис"_s};
    QTest::newRow("IRA") << u"AT+CSCS=\"IRA\""_s << false
                         << QStringList{u"Help desk"_s, u"Борис"_s};
    // Read in the phone's own GSM set: its Latin names still come right.
    QTest::newRow("refused") << QString() << true << QStringList{u"Help desk"_s, u"?????"_s};
}

void TestCallList::readChoosesTheCharacterSet() {
    QFETCH(QString, before);
    QFETCH(bool, refused);
    QFETCH(QStringList, names);
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    if (!before.isEmpty())
        QVERIFY(IsOK(port.SendCommand(before)));
    if (refused)
        handset.setOptions([](auto& o) { o.errorFor = {ForcedReply{u"AT+CSCS"_s, u"ERROR"_s}}; });
    commands(handset);

    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Dialled, progress);
    QStringList shown;
    for (int i = 0; i < list.CallBook.recordCount(); ++i)
        shown << list.CallBook.recordAt(i).asText(CallList::Name);
    QCOMPARE(shown, names);
    QCOMPARE(commands(handset), readCommands(u"LD"_s));
}

void TestCallList::readRefusedList_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QString>("message");
    QTest::newRow("received") << int(CallList::Received) << u"RC"_s
                              << u"Телефон не поддерживает список входящих вызовов"_s;
    QTest::newRow("dialled") << int(CallList::Dialled) << u"LD"_s
                             << u"Телефон не поддерживает список исходящих вызовов"_s;
    QTest::newRow("missed") << int(CallList::Missed) << u"MC"_s
                            << u"Телефон не поддерживает список пропущенных вызовов"_s;
}

void TestCallList::readRefusedList() {
    QFETCH(int, kind);
    QFETCH(QString, memory);
    QFETCH(QString, message);
    // The handset refuses only the memory of this row, so the read fails at its selection command.
    SimulatedHandset handset(phone(), quirks([&](auto& o) { o.refusedMemories = {memory}; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    commands(handset);

    CallList list;
    // The table is emptied before the selection fails, so this record is gone even though nothing
    // new was read.
    AddCallEntry(list.CallBook, u" 9,999,129,0041,old"_s);
    ProgressRecorder progress(&port);
    try {
        ReadCallList(port, list, kind, progress);
        QFAIL("the read did not fail");
    } catch (const EATException& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.Command(), u"AT+CPBS=\"%1\""_s.arg(memory));
    }
    QVERIFY(list.CallBook.isEmpty()); // the list read before is gone
    QVERIFY(!list.CallBook.updatesSuspended());
    QVERIFY(!port.IsHeld());
    // Only the character-set command and the refused selection were sent; the range query and the
    // read never went out.
    QCOMPARE(commands(handset), readCommands(memory).first(2));
    QVERIFY(!progress.calls.contains(u"step"_s));

    // A closed port answers "ERROR" at once: the same error, nothing sent.
    port.ClosePort();
    // failureOf yields the thrown exception's message, which matches the refused-list message of
    // the open-port case.
    QCOMPARE(failureOf([&] { ReadCallList(port, list, kind, progress); }), message);
    QCOMPARE(commands(handset), QStringList());
}

void TestCallList::readFromASilentHandset() {
    // No answer to the character set: the read ends there, it does not wait
    // once more for the list.
    SimulatedHandset handset(phone(), quirks([](auto& o) { o.silentFor = {u"AT+CSCS"_s}; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    commands(handset);
    CallList list;
    ProgressRecorder progress;
    try {
        ReadCallList(port, list, CallList::Missed, progress);
        QFAIL("the read did not fail");
    } catch (const EATException& e) {
        QCOMPARE(e.message(), u"Телефон не поддерживает список пропущенных вызовов"_s);
        // The message is the list's not-supported text, but Command() names the character-set
        // command that got no answer.
        QCOMPARE(e.Command(), u"AT+CSCS=\"UCS2\""_s);
    }
    QCOMPARE(commands(handset), QStringList{u"AT+CSCS=\"UCS2\""_s});
    QVERIFY(list.CallBook.isEmpty());
    QVERIFY(!port.IsHeld());
}

void TestCallList::readNoListSendsNothing() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The phone book is the memory selected last: it must not become a call list.
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    commands(handset);
    CallList list;
    AddCallEntry(list.CallBook, u" 9,999,129,0041,old"_s);
    ProgressRecorder progress;
    // NoList empties the table, leaves FilledFrom at NoList, and sends no command, not even the
    // character set.
    ReadCallList(port, list, CallList::NoList, progress);
    QVERIFY(list.CallBook.isEmpty());
    QCOMPARE(list.FilledFrom, int(CallList::NoList));
    QCOMPARE(commands(handset), QStringList());
}

void TestCallList::readThatBreaksOffKeepsWhatCame() {
    // The line drops after the first entry of the read.
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The count of reply lines the handset lets through before it hangs up. This lets the first
    // entry of the read arrive, but not the second.
    handset.setOptions([](auto& o) { o.hangUpAfterLines = 1 + 1 + 2 + 1; });
    CallList list;
    ProgressRecorder progress;
    // A broken-off read reports the general read-failure text, not the list-specific one.
    QCOMPARE(failureOf([&] { ReadCallList(port, list, CallList::Received, progress); }),
             u"Не удалось прочитать адресную книгу"_s);
    // The record parsed before the line dropped stays, and FilledFrom is still set to the list
    // that was read.
    QCOMPARE(rows(list), QStringList{u"1|79161234567|145|Анна|26/12/01,10:11:12|+79161234567"_s});
    QCOMPARE(list.FilledFrom, int(CallList::Received));
}

// --- Clearing -----------------------------------------------------------------

void TestCallList::clearDeletesInTableOrder() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Received, progress);
    commands(handset);

    // Selects RC again before deleting, then sends one AT+CPBW per record index in table order.
    // The slot numbers come from the records, so the absent slot 3 is never sent.
    ClearCallList(port, list);
    QCOMPARE(commands(handset),
             (QStringList{u"AT+CPBS=\"RC\""_s, u"AT+CPBW=1"_s, u"AT+CPBW=2"_s, u"AT+CPBW=4"_s}));
    QVERIFY(list.CallBook.isEmpty());
    QVERIFY(!list.CallBook.updatesSuspended());
    QVERIFY(!port.IsHeld());
    QCOMPARE(slots(handset, u"RC"_s), QList<int>());
    // Deleting from RC leaves the dialled list on the handset untouched.
    QCOMPARE(slots(handset, u"LD"_s), (QList<int>{1, 2}));

    // An empty list sends nothing.
    ClearCallList(port, list);
    QCOMPARE(commands(handset), QStringList());
}

void TestCallList::clearDeletesFromTheListThatFilledTheTable() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Dialled, progress);
    // Another memory selected in between (a phone-book read, say).
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"RC\""_s)));
    commands(handset);

    ClearCallList(port, list);
    // The clear selects LD, taken from FilledFrom, and leaves RC on the handset intact.
    QCOMPARE(commands(handset), (QStringList{u"AT+CPBS=\"LD\""_s, u"AT+CPBW=1"_s, u"AT+CPBW=2"_s}));
    QCOMPARE(slots(handset, u"LD"_s), QList<int>());
    QCOMPARE(slots(handset, u"RC"_s), (QList<int>{1, 2, 4}));
}

void TestCallList::clearKeepsRefusedEntries() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Received, progress);
    // Only the deletion of slot 2 is refused; the others succeed.
    handset.setOptions([](auto& o) { o.errorFor = {ForcedReply{u"AT+CPBW=2"_s, u"ERROR"_s}}; });
    commands(handset);

    QCOMPARE(failureOf([&] { ClearCallList(port, list); }),
             u"Не удалось удалить записей из списка вызовов: 1"_s);
    // A refused deletion does not stop the clear: slot 4 is still deleted. The error counts one
    // entry not deleted.
    QCOMPARE(commands(handset),
             (QStringList{u"AT+CPBS=\"RC\""_s, u"AT+CPBW=1"_s, u"AT+CPBW=2"_s, u"AT+CPBW=4"_s}));
    QCOMPARE(rows(list),
             QStringList{u"2|+60122256476|145|Неизвестный|08/07/04,17:24:55|+60122256476"_s});
    QCOMPARE(slots(handset, u"RC"_s), QList<int>{2});
    QVERIFY(!list.CallBook.updatesSuspended());
    QVERIFY(!port.IsHeld());

    // Cleared again once the handset takes it.
    handset.setOptions([](auto& o) { o.errorFor = {}; });
    // Once the forced error is lifted, a second clear deletes only the remaining record, slot 2.
    ClearCallList(port, list);
    QVERIFY(list.CallBook.isEmpty());
    QCOMPARE(slots(handset, u"RC"_s), QList<int>());
}

void TestCallList::clearStopsWhenTheHandsetStopsAnswering_data() {
    QTest::addColumn<HandsetOptions>("options");
    // Silent for the second deletion: one timeout, not one per entry left.
    QTest::newRow("silent") << quirks([](auto& o) { o.silentFor = {u"AT+CPBW=2"_s}; });
    // The line drops after the answer to the first deletion.
    QTest::newRow("line gone") << quirks([](auto& o) { o.hangUpAfterLines = 2; });
}

void TestCallList::clearStopsWhenTheHandsetStopsAnswering() {
    QFETCH(HandsetOptions, options);
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Received, progress);
    // The options are applied only after the read, so the read runs normally and just the clear
    // meets the broken handset.
    handset.applyOptions(options);
    commands(handset);

    QCOMPARE(failureOf([&] { ClearCallList(port, list); }),
             u"Не удалось удалить записей из списка вызовов: 2"_s);
    const QStringList sent = commands(handset);
    QVERIFY2(!sent.contains(u"AT+CPBW=4"_s), qPrintable(sent.join(u", ")));
    // Only the first two commands are fixed in both rows. For the rest, the check is only that
    // slot 4's deletion never went out.
    QCOMPARE(sent.first(2), (QStringList{u"AT+CPBS=\"RC\""_s, u"AT+CPBW=1"_s}));
    // Whether the unanswered deletion went is unknown: its entry stays listed.
    QStringList left;
    for (int i = 0; i < list.CallBook.recordCount(); ++i)
        left << list.CallBook.recordAt(i).asText(CallList::No);
    QCOMPARE(left, (QStringList{u"2"_s, u"4"_s}));
    QVERIFY(!list.CallBook.updatesSuspended());
    QVERIFY(!port.IsHeld());
}

void TestCallList::clearRefusedSelectionChangesNothing() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    CallList list;
    ProgressRecorder progress;
    ReadCallList(port, list, CallList::Dialled, progress);
    // After the read, selecting LD is refused, so the clear fails before any deletion.
    handset.setOptions([](auto& o) { o.refusedMemories = {u"LD"_s}; });
    commands(handset);

    try {
        ClearCallList(port, list);
        QFAIL("the clearing did not fail");
    } catch (const EATException& e) {
        QCOMPARE(e.message(), u"Телефон не поддерживает список исходящих вызовов"_s);
        QCOMPARE(e.Command(), u"AT+CPBS=\"LD\""_s);
    }
    QCOMPARE(commands(handset), QStringList{u"AT+CPBS=\"LD\""_s});
    // Neither record is removed from the table when the selection itself is refused.
    QCOMPARE(list.CallBook.recordCount(), 2);
    QVERIFY(!port.IsHeld());
}

// Runs the tests with a QCoreApplication, so no GUI application is created.
QTEST_GUILESS_MAIN(TestCallList)
#include "test_calllist.moc"
