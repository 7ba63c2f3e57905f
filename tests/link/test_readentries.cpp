/*
 * Tests TCOMPort::ReadEntries and ParseEntryRange against a SimulatedHandset that records each
 * command it receives. A reading sends AT+CPBR=? and parses the first +CPBR: line of the answer
 * into read arguments and a last index. It then sends AT+CPBR with those arguments and passes each
 * tagged line of the answer, minus its first six characters, to the callback. Failures arrive as
 * EKelvorError, and the tests compare its message, the returned last index, the delivered entries
 * and the command list. The handset quirks cover range shapes, refused commands, unsolicited
 * lines, dropped lines and chunked output, and the port's exchange limits cut long reads.
 */
#include "link/EntryRange.h"
#include "link/HandsetText.h"
#include "link/SerialLine.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RangeShape)
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// The three messages ReadEntries throws. The first comes when the range query is refused or the
// port is closed, the second when no range line comes back, and the third when the read itself is
// cut.
const QString unsupported = u"Телефон не поддерживает чтение адресной книги"_s;
const QString noRange = u"Телефон не вернул параметры для чтения адресной книги"_s;
const QString readFailed = u"Не удалось прочитать адресную книгу"_s;

// A phone whose "ME" has `capacity` slots with an entry in every `step`-th one.
HandsetState phone(int capacity, int step = 1, int numberLength = 40, int nameLength = 14) {
    HandsetState s = HandsetState::empty();
    PhoneMemory& me = s.memories[u"ME"_s];
    me.capacity = capacity;
    me.maxNumberLength = numberLength;
    me.maxNameLength = nameLength;
    // Fills slots 1, 1+step, 1+2·step and so on. With capacity 250 and step 2, only the odd slots
    // 1..249 hold entries.
    for (int i = 1; i <= capacity; i += step) {
        PhoneBookEntry e;
        // Odd slots get an international number with type 145 and even slots a national one with
        // type 129. Slot 3, for example, gets "+79161000003".
        e.number = (i % 2 ? u"+7916"_s : u"8916"_s) + QString::number(1000000 + i);
        e.type = i % 2 ? 145 : 129;
        e.name = (i % 3 ? u"Иван "_s : u"Smith "_s) + QString::number(i);
        me.entries.insert(i, e);
    }
    return s;
}

// The line the callback must get for a slot: the entry without "+CPBR:".
QString expectedEntry(int index, const PhoneBookEntry& e) {
    // The line starts with a space because only "+CPBR:" is removed. The name is hex-encoded since
    // the reading runs after UCS2 is selected. Slot 3 gives ` 3,"+79161000003",145,"<hex of
    // name>"`.
    return u" %1,\"%2\",%3,\"%4\""_s.arg(index).arg(e.number).arg(e.type).arg(
        UCS2HexEncode(e.name));
}

// last stays -1 when ReadEntries never returns. error stays empty on success.
struct Reading {
    QStringList entries;
    int last = -1;
    QString error;
};

// Selects UCS2 and "ME" as the phone-book reader does, then reads.
Reading readBook(TCOMPort& port, bool withCallback = true) {
    Reading r;
    // A failed selection is only recorded, and the reading is still attempted. An error thrown by
    // the reading replaces that record.
    if (!IsOK(port.SendCommand(u"AT+CSCS=\"UCS2\""_s)) ||
        !IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)))
        r.error = u"selection failed"_s;
    try {
        if (withCallback)
            r.last = port.ReadEntries([&](const QString& entry) { r.entries.append(entry); });
        else
            r.last = port.ReadEntries({});
    } catch (const EKelvorError& e) {
        r.error = e.message();
    }
    return r;
}

} // namespace

class TestReadEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rangeShapes_data();
    void rangeShapes();
    void rangeReply_data();
    void rangeReply();
    void failures_data();
    void failures();
    void entryShapesPassUntouched_data();
    void entryShapesPassUntouched();
    void rawNamesDecode();
    void withoutCallback();
    void callbackErrorEndsTheReading();
    void cutReadFailsAfterItsEntries_data();
    void cutReadFailsAfterItsEntries();
    void closedPort();
    void fullBookOfThousandEntries();

private:
    TestProfile m_profile;
};

void TestReadEntries::rangeShapes_data() {
    QTest::addColumn<RangeShape>("shape");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("numberLength");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QString>("readCommand"); // empty: the reading fails before it
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("error");

    QTest::newRow("typical (1-250),40,14")
        << RangeShape::Standard << 250 << 40 << 14 << u"AT+CPBR=1,250"_s << 250 << QString();
    QTest::newRow("(1-250) alone")
        << RangeShape::RangeOnly << 250 << 40 << 14 << u"AT+CPBR=1,250"_s << 250 << QString();
    // A range of a single index yields a one-argument read command and a last index of 1.
    QTest::newRow("(1)") << RangeShape::Single << 250 << 40 << 14 << u"AT+CPBR=1"_s << 1
                         << QString();
    QTest::newRow("extra fields (1-250),50,14,,,,40,20")
        << RangeShape::ExtraFields << 250 << 50 << 14 << u"AT+CPBR=1,250"_s << 250 << QString();
    QTest::newRow("Siemens MC35i (1-250),20,25")
        << RangeShape::Standard << 250 << 20 << 25 << u"AT+CPBR=1,250"_s << 250 << QString();
    QTest::newRow("one slot (1-1),40,20")
        << RangeShape::Standard << 1 << 40 << 20 << u"AT+CPBR=1,1"_s << 1 << QString();
    QTest::newRow("three slots (1-3),20,14")
        << RangeShape::Standard << 3 << 20 << 14 << u"AT+CPBR=1,3"_s << 3 << QString();
    // Without parentheses, everything after the dash, "250,40,14", is taken as the last index and
    // fails conversion. No read command is sent.
    QTest::newRow("no parentheses 1-250,40,14")
        << RangeShape::NoParentheses << 250 << 40 << 14 << QString() << -1
        << u"'250,40,14' is not a valid integer value"_s;
    QTest::newRow("no parentheses 1-500,32,16 (Motorola)")
        << RangeShape::NoParentheses << 500 << 32 << 16 << QString() << -1
        << u"'500,32,16' is not a valid integer value"_s;
    QTest::newRow("empty parentheses ()") << RangeShape::Empty << 250 << 40 << 14 << QString() << -1
                                          << u"'' is not a valid integer value"_s;
}

void TestReadEntries::rangeShapes() {
    QFETCH(RangeShape, shape);
    QFETCH(int, capacity);
    QFETCH(int, numberLength);
    QFETCH(int, nameLength);
    QFETCH(QString, readCommand);
    QFETCH(int, last);
    QFETCH(QString, error);

    // Step 2 leaves entries only in the odd slots, so the expected list skips the even ones.
    const HandsetState state = phone(capacity, 2, numberLength, nameLength);
    SimulatedHandset handset(state, quirks([&](auto& o) { o.rangeShape = shape; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Clearing the record leaves only the commands that readBook causes.
    handset.server().clearCommandsReceived();
    const Reading r = readBook(port);

    QCOMPARE(r.error, error);
    QStringList commands{u"AT+CSCS=\"UCS2\""_s, u"AT+CPBS=\"ME\""_s, u"AT+CPBR=?"_s};
    if (!readCommand.isEmpty())
        commands.append(readCommand);
    QCOMPARE(handset.server().commandsReceived(), commands);
    if (!error.isEmpty())
        return;
    QCOMPARE(r.last, last);
    QStringList expected;
    const PhoneMemory& me = state.memories[u"ME"_s];
    // Only slots up to the last index are expected. The map iterates in key order, so the loop can
    // stop at the first key beyond it.
    for (auto it = me.entries.begin(); it != me.entries.end() && it.key() <= last; ++it)
        expected.append(expectedEntry(it.key(), *it));
    QCOMPARE(r.entries, expected);
}

void TestReadEntries::rangeReply_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("error");

    // readArguments is the text inside the parentheses with the dash turned into a comma.
    QTest::newRow("typical") << QStringList{u"+CPBR: (1-250),40,14"_s, u"OK"_s} << u"1,250"_s << 250
                             << QString();
    // Lines before the first one holding "+CPBR:" are ignored.
    QTest::newRow("echo and unsolicited lines first")
        << QStringList{u"AT+CPBR=?"_s, u"RING"_s, u"+CPBR: (1-20)"_s, u"OK"_s} << u"1,20"_s << 20
        << QString();
    QTest::newRow("first range line counts")
        << QStringList{u"+CPBR: (1-3)"_s, u"+CPBR: (1-9)"_s} << u"1,3"_s << 3 << QString();
    // The tag is found anywhere in the line, not just at its start.
    QTest::newRow("+CPBR: further on in the line")
        << QStringList{u"xx+CPBR: (5-7)"_s} << u"5,7"_s << 7 << QString();
    // The arguments keep their blanks and tab, while the last index is read with them stripped.
    QTest::newRow("blanks and a tab around the last index")
        << QStringList{u"+CPBR: ( 1 - \t250 )"_s} << u" 1 , \t250 "_s << 250 << QString();
    QTest::newRow("no dash: the whole range")
        << QStringList{u"+CPBR: (7)"_s} << u"7"_s << 7 << QString();
    // Each dash becomes a comma, but the last index is read from just after the first dash. "1--5"
    // therefore gives "1,,5" and -5.
    QTest::newRow("a sign after the dash")
        << QStringList{u"+CPBR: (1--5)"_s} << u"1,,5"_s << -5 << QString();
    QTest::newRow("no range line") << QStringList{u"OK"_s} << QString() << 0 << noRange;
    // Without a range line, the range keeps its defaults: empty arguments and a last index of 0.
    QTest::newRow("no lines") << QStringList() << QString() << 0 << noRange;
    QTest::newRow("no parentheses, further fields")
        << QStringList{u"+CPBR: 1-250,40,14"_s} << QString() << 0
        << u"'250,40,14' is not a valid integer value"_s;
    QTest::newRow("empty parentheses") << QStringList{u"+CPBR: (),40,14"_s} << QString() << 0
                                       << u"'' is not a valid integer value"_s;
    // 2147483648 is one past the largest 32-bit signed int, so the conversion fails.
    QTest::newRow("beyond a 32-bit number") << QStringList{u"+CPBR: (1-2147483648)"_s} << QString()
                                            << 0 << u"'2147483648' is not a valid integer value"_s;
    // Only blanks and tabs are stripped: another control character makes it no number.
    QTest::newRow("control character after the last index")
        << QStringList{u"+CPBR: (1-250\x01)"_s} << QString() << 0
        << u"'250\x01' is not a valid integer value"_s;
}

// The range line alone, as the reader and the synchronisation both take it.
void TestReadEntries::rangeReply() {
    QFETCH(QStringList, lines);
    QFETCH(QString, arguments);
    QFETCH(int, last);
    QFETCH(QString, error);
    EntryRange range;
    // failureOf gives the thrown error's message, or an empty string when nothing is thrown. On
    // failure the range keeps its default values.
    QCOMPARE(failureOf([&] { range = ParseEntryRange(lines); }), error);
    QCOMPARE(range.readArguments, arguments);
    QCOMPARE(range.lastIndex, last);
}

void TestReadEntries::failures_data() {
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("commands"); // how many reached the handset after the selection

    // errorFor answers the named command with the given text instead of its normal reply. Only the
    // range query reaches the handset.
    QTest::newRow("range query refused") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"ERROR"_s}};
    }) << unsupported << 1;
    // An OK answer with no +CPBR: line gives the no-range message rather than the unsupported one.
    QTest::newRow("range query gets OK but no +CPBR line") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"OK"_s}};
    }) << noRange << 1;
    // A refused read raises no error. ReadEntries returns the parsed last index and delivers
    // nothing.
    QTest::newRow("read refused: no entries, no error") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=1"_s, u"ERROR"_s}};
    }) << QString() << 2;
    // The range answer carries "OK" only inside its text, then the device goes
    // on talking and the line drops: the read finds the port closed.
    QTest::newRow("line lost before the read") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"+CPBR: (1-5),40,14 BOOK"_s}};
        o.babbleAfter = u"AT+CPBR=?"_s;
        o.babbleIntervalMs = 5;
        o.hangUpAfterLines = 30;
    }) << readFailed << 1;
}

void TestReadEntries::failures() {
    QFETCH(HandsetOptions, options);
    QFETCH(QString, error);
    QFETCH(int, commands);

    // The book holds 250 entries, so a read that got through unhindered would deliver entries. The
    // rows check that none arrive.
    SimulatedHandset handset(phone(250));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(IsOK(port.SendCommand(u"AT+CSCS=\"UCS2\""_s)));
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    // Count the lines sent so far, so that a hang-up comes where the row wants it.
    if (options.hangUpAfterLines > 0)
        options.hangUpAfterLines += 3;
    handset.applyOptions(options);
    handset.server().clearCommandsReceived();

    QStringList entries;
    QString caught;
    int last = -1;
    try {
        last = port.ReadEntries([&](const QString& entry) { entries.append(entry); });
    } catch (const EKelvorError& e) {
        caught = e.message();
    }
    QCOMPARE(caught, error);
    // Only commands after the selection are counted, since the record was cleared after it.
    QCOMPARE(handset.server().commandsReceived().size(), commands);
    QVERIFY(entries.isEmpty());
    // A read that was refused without an error still returns the last index taken from the range.
    if (error.isEmpty())
        QCOMPARE(last, 250);
}

void TestReadEntries::entryShapesPassUntouched_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("delivered");
    // Shapes other phones send; the reader hands them on without its six
    // characters and leaves the parsing to the caller.
    QTest::newRow("Samsung index and trailing ,0")
        << u"+CPBR: 81,\"#121#\",129,\"My Tempo\",0"_s << u" 81,\"#121#\",129,\"My Tempo\",0"_s;
    QTest::newRow("call time in two fields")
        << u"+CPBR: 1,\"+60122256476\",145,\"\",\"08/07/04\",\"17:24:55\""_s
        << u" 1,\"+60122256476\",145,\"\",\"08/07/04\",\"17:24:55\""_s;
    QTest::newRow("empty type and trailing fields")
        << u"+CPBR: 16,\"\",,\"005300740065007600650020002000560069006E0073006F006E\",,,,,,,"_s
        << u" 16,\"\",,\"005300740065007600650020002000560069006E0073006F006E\",,,,,,,"_s;
    QTest::newRow("unquoted 8-bit hex name")
        << u"+CPBR: 419,\"030450566735\",129,56697263686F77204B6C696E696B756D2053742E20333100"_s
        << u" 419,\"030450566735\",129,56697263686F77204B6C696E696B756D2053742E20333100"_s;
    // The first six characters are cut whatever their content, so "ab+CPBR: 7" loses "ab+CPB" and
    // hands on "R: 7".
    QTest::newRow("tag further on loses exactly six characters")
        << u"ab+CPBR: 7,\"1\",129,\"\""_s << u"R: 7,\"1\",129,\"\""_s;
}

void TestReadEntries::entryShapesPassUntouched() {
    QFETCH(QString, line);
    QFETCH(QString, delivered);
    // An empty book: the only lines with the tag are the ones mixed into the
    // replies before their final OK (the range query's first +CPBR: line is
    // still its own); the unsolicited RING before each echo is skipped.
    HandsetState state = phone(10);
    state.memories[u"ME"_s].entries.clear();
    SimulatedHandset handset(state, quirks([&](auto& o) {
                                 o.unsolicitedEvery = 1;
                                 o.unsolicitedLines = {u"RING"_s, line};
                             }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    QStringList entries;
    // The return value is the range's last index, 10, even though the book holds no entries.
    QCOMPARE(port.ReadEntries([&](const QString& e) { entries.append(e); }), 10);
    QCOMPARE(entries, QStringList{delivered});
}

void TestReadEntries::rawNamesDecode() {
    // Step 100 on 5 slots leaves only slot 1 filled.
    HandsetState s = phone(5, 100);
    s.memories[u"ME"_s].entries[1].name = u"Пётр"_s;
    s.memories[u"ME"_s].entries[1].number = u"123"_s;
    s.memories[u"ME"_s].entries[1].type = 129;
    // rawNames makes the handset send names in its own form rather than as UCS2 hex, and no
    // character set is selected here. DecodeHandsetText must still recover the name.
    SimulatedHandset handset(s, quirks([](auto& o) { o.rawNames = true; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    QStringList entries;
    port.ReadEntries([&](const QString& e) { entries.append(e); });
    QCOMPARE(entries.size(), 1);
    const QString prefix = u" 1,\"123\",129,\""_s;
    QVERIFY(entries[0].startsWith(prefix));
    // Takes the text after the opening quote of the name and drops the closing quote.
    const QString name = entries[0].mid(prefix.size()).chopped(1);
    QCOMPARE(DecodeHandsetText(name), u"Пётр"_s);
}

void TestReadEntries::withoutCallback() {
    SimulatedHandset handset(phone(100));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();
    const Reading r = readBook(port, false);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.last, 100);
    // mid(2) skips the two selection commands that readBook sends first.
    QCOMPARE(handset.server().commandsReceived().mid(2),
             (QStringList{u"AT+CPBR=?"_s, u"AT+CPBR=1,100"_s}));
}

void TestReadEntries::callbackErrorEndsTheReading() {
    const HandsetState state = phone(20);
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(IsOK(port.SendCommand(u"AT+CSCS=\"UCS2\""_s)));
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    QStringList entries;
    QString caught;
    try {
        port.ReadEntries([&](const QString& e) {
            // The fourth call throws before appending, so entries ends up holding slots 1 to 3.
            if (entries.size() == 3)
                throw EKelvorError(u"Неверная запись"_s);
            entries.append(e);
        });
    } catch (const EKelvorError& e) {
        caught = e.message();
    }
    // ReadEntries passes the callback's error on with its message unchanged.
    QCOMPARE(caught, u"Неверная запись"_s);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[2], expectedEntry(3, state.memories[u"ME"_s].entries[3]));
    // The channel is free again.
    QCOMPARE(port.SendCommand(u"AT"_s), u"\r\nOK\r\n"_s);
}

void TestReadEntries::cutReadFailsAfterItsEntries_data() {
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<int>("delivered"); // entries handed over before the cut; -1: as reads fall

    // The default limits leave only the hang-up to cut the first row.
    const qint64 noBound = SerialLine::DefaultReplyLimit;
    const int noTimeBound = SerialLine::DefaultExchangeTimeLimit;
    // The echo is no line; the first five entries cross, then the line drops.
    QTest::newRow("line lost in mid-read")
        << quirks([](auto& o) { o.hangUpAfterLines = 5; }) << noBound << noTimeBound << 5;
    // A 600-byte bound stops the reply partway through. How many entries get out first depends on
    // how the reads fall.
    QTest::newRow("cut by the size bound") << HandsetOptions{} << qint64(600) << noTimeBound << -1;
    // The reply comes in 52-byte pieces 40 ms apart, so a 300 ms bound ends it before all 40
    // entries.
    QTest::newRow("cut by the time bound") << quirks([](auto& o) {
        o.chunkBytes = 52;
        o.chunkGapMs = 40;
    }) << noBound << 300 << -1;
}

void TestReadEntries::cutReadFailsAfterItsEntries() {
    QFETCH(HandsetOptions, options);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxMs);
    QFETCH(int, delivered);

    const HandsetState state = phone(40);
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(IsOK(port.SendCommand(u"AT+CSCS=\"UCS2\""_s)));
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBS=\"ME\""_s)));
    // The range query is sent once by hand here, and ReadEntries sends its own again. Both appear
    // in the final record.
    QVERIFY(IsOK(port.SendCommand(u"AT+CPBR=?"_s)));
    if (options.hangUpAfterLines > 0)
        options.hangUpAfterLines += 2; // the range query's answer still to come
    handset.applyOptions(options);
    // The limits apply to the exchanges that ReadEntries makes.
    port.SetExchangeLimits(maxBytes, maxMs);
    handset.server().clearCommandsReceived();

    // The callbacks let timers run, as the busy window does: the keep-alive's
    // tick comes in the middle of the operation and must send nothing.
    QStringList entries;
    QString caught;
    try {
        port.ReadEntries([&](const QString& entry) {
            entries.append(entry);
            port.KeepAlive();
        });
    } catch (const EKelvorError& e) {
        caught = e.message();
    }
    QCOMPARE(caught, readFailed);
    if (delivered >= 0)
        QCOMPARE(entries.size(), delivered);
    // Fewer than 40 entries shows the cut took effect. Those delivered must be slots 1 upward, in
    // order and whole.
    QVERIFY(entries.size() < 40);
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(entries[i], expectedEntry(i + 1, state.memories[u"ME"_s].entries[i + 1]));
    // Only the two reading commands are recorded, so the KeepAlive calls sent nothing.
    QCOMPARE(handset.server().commandsReceived(), (QStringList{u"AT+CPBR=?"_s, u"AT+CPBR=1,40"_s}));
}

void TestReadEntries::closedPort() {
    SimulatedHandset handset(phone(10));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The port is closed before the reading, so the selection and range query both fail. Neither
    // command reaches the handset, and the message is the unsupported one.
    port.ClosePort();
    handset.server().clearCommandsReceived();
    const Reading r = readBook(port);
    QCOMPARE(r.error, unsupported);
    QVERIFY(handset.server().commandsReceived().isEmpty());
}

void TestReadEntries::fullBookOfThousandEntries() {
    // 1000 slots, all filled, with names up to 30 long.
    const HandsetState state = phone(1000, 1, 40, 30);
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    const Reading r = readBook(port);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.last, 1000);
    QCOMPARE(r.entries.size(), 1000);
    const PhoneMemory& me = state.memories[u"ME"_s];
    QCOMPARE(r.entries.first(), expectedEntry(1, me.entries[1]));
    QCOMPARE(r.entries.last(), expectedEntry(1000, me.entries[1000]));
    // Every name comes back whole.
    for (int i = 0; i < r.entries.size(); ++i) {
        const QString& line = r.entries[i];
        // The name is the last quoted field, so its opening quote follows the last `,"`. mid skips
        // those two characters and chopped drops the closing quote.
        const qsizetype open = line.lastIndexOf(u",\""_s);
        QCOMPARE(UCS2HexDecode(line.mid(open + 2).chopped(1)), me.entries[i + 1].name);
    }
}

QTEST_GUILESS_MAIN(TestReadEntries)
#include "test_readentries.moc"
