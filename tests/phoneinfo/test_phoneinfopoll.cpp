/*
 * Tests the handset information poll in two layers. The reply readers (LastReplyValue,
 * BatteryLevelOf, OperatorName, SignalLevelText, MessageCentreText) are checked against tables of
 * reply texts. PollPhoneInfo is run end to end over a SimulatedHandset reached through a TCOMPort.
 * The poll reports into a ProgressSink and a PhoneInfoRows, and the two recorders below keep both,
 * so a test can compare the calls made and the rows filled. phone() supplies the handset's normal
 * answers, and HandsetOptions::errorFor forces the reply of single commands to test odd, refused
 * or unreadable answers.
 */
#include "app/IniFileReader.h"
#include "link/CodePage.h"
#include "link/ReplyLines.h"
#include "link/TCOMPort.h"
#include "phoneinfo/PhoneInfoPoll.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets these types travel in QVariant, which QTest data columns and QFETCH need; PhoneInfoItem is
// used as a column type below.
Q_DECLARE_METATYPE(HandsetOptions)
Q_DECLARE_METATYPE(PhoneInfoItem)

namespace {

// What the poll told its busy window, in order.
class ProgressRecorder final : public ProgressSink {
public:
    // Each call is appended as one string in the order made, e.g. SetMax(16) gives "max 16", so a
    // whole run compares as one QStringList.
    void SetMax(int count) override { calls << u"max %1"_s.arg(count); }
    void SetMessage(const QString& text) override { calls << u"message "_s + text; }
    void StepIt() override { calls << u"step"_s; }
    QStringList calls;
};

// The rows as the poll left them; the battery as "<level>%".
class RecordedRows final : public PhoneInfoRows {
public:
    // Keyed by item, so a row the poll never sets stays absent; tests count the filled rows with
    // rows.size().
    void setText(PhoneInfoItem item, const QString& text) override { rows[item] = text; }
    // The battery row is kept as text so it compares like the others: level 85 gives "85%".
    void setBatteryLevel(int level) override {
        rows[PhoneInfoItem::Battery] = QString::number(level) + u'%';
    }
    QMap<PhoneInfoItem, QString> rows;
};

// The ten commands in the order the poll must send them; pollCommands.first(9) is the prefix up to
// at+csq, used when the poll stops at the signal.
const QStringList pollCommands{u"at+cgmi"_s, u"at+cgmm"_s,  u"at+cgsn"_s, u"at+cgmr"_s,
                               u"ati3"_s,    u"at+cclk?"_s, u"at+cbc"_s,  u"at+cops?"_s,
                               u"at+csq"_s,  u"at+csca?"_s};

// The values are picked so every row is predictable: level 85 shows as "85%", rssi 15 as "-83db",
// type 145 puts a "+" before the centre number, and zone 0 ends the clock with "+00".
HandsetState phone() {
    HandsetState s = HandsetState::empty();
    s.identity.manufacturer = u"MTK1"_s;
    s.identity.model = u"KV-220"_s;
    s.identity.imei = u"12345"_s;
    s.identity.firmware = u"KV220_V1.04"_s;
    s.identity.ati3 = u"KV-220 GSM 900/1800"_s;
    s.clockZone = 0;
    s.batteryStatus = 0;
    s.batteryLevel = 85;
    s.signalRssi = 15;
    s.signalBer = 99;
    s.operatorCode = u"25001"_s;
    s.messageCentre = u"79168999100"_s;
    s.messageCentreType = 145;
    return s;
}

// Drops every bare "AT" the server received, so the list holds only the poll's own commands and
// compares directly with pollCommands.
QStringList commands(SimulatedHandset& handset) {
    QStringList list = handset.server().commandsReceived();
    list.removeAll(u"AT"_s);
    return list;
}

// A reply of the given lines followed by OK, as a forced answer of the handset.
ForcedReply answer(const QString& prefix, const QString& line) {
    // The forced text is the line, a blank line and OK, e.g. "+CSQ: 8,2" becomes "+CSQ:
    // 8,2\r\n\r\nOK", so the exchange ends on a final result.
    return {prefix, line + u"\r\n\r\nOK"_s};
}

} // namespace

class TestPhoneInfoPoll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastReplyValue_data();
    void lastReplyValue();
    void batteryLevel_data();
    void batteryLevel();
    void operatorName_data();
    void operatorName();
    void signalLevel_data();
    void signalLevel();
    void signalLevelThatIsNoNumber();
    void messageCentre_data();
    void messageCentre();
    void pollAsksTheTenQuestions();
    void pollOverRealPhonesAnswers_data();
    void pollOverRealPhonesAnswers();
    void refusedQuestionKeepsItsRow();
    void signalThatIsNoNumberEndsThePoll();
    void closedChannelChangesNothing();
    void fuzzFindings_data();
    void fuzzFindings();

private:
    // Supplies the writable root under which operatorName writes its operators.ini.
    TestProfile m_profile;
};

void TestPhoneInfoPoll::lastReplyValue_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("value");
    // Each row gives reply lines and the value expected: the last line other than a bare OK,
    // trimmed, with the text up to its first colon removed and its quotes dropped.
    QTest::newRow("prefixed and quoted") << QStringList{u"+CGMI: \"MTK1\""_s, u"OK"_s} << u"MTK1"_s;
    QTest::newRow("echo first") << QStringList{u"at+cgmi"_s, u"+CGMI: \"MTK1\""_s, u"OK"_s}
                                << u"MTK1"_s;
    QTest::newRow("bare") << QStringList{u"Nokia"_s, u"OK"_s} << u"Nokia"_s;
    QTest::newRow("blanks around")
        << QStringList{u"  MULTIBAND  900E  1800 "_s, u"OK"_s} << u"MULTIBAND  900E  1800"_s;
    QTest::newRow("cut at the first colon only")
        << QStringList{u"+CCLK: \"13/09/25,19:08:15+04\""_s, u"OK"_s} << u"13/09/25,19:08:15+04"_s;
    QTest::newRow("quotes inside")
        << QStringList{u"+CGMM: \"GSM900\",\"MODEL=V3\""_s, u"OK"_s} << u"GSM900,MODEL=V3"_s;
    QTest::newRow("the last line wins")
        << QStringList{u"Nokia N950 (RM-680 rev 1124)"_s, u"matd version 0.4.5"_s, u"OK"_s}
        << u"matd version 0.4.5"_s;
    // A reply of only OK, or none at all, yields an empty QString.
    QTest::newRow("only OK") << QStringList{u"OK"_s} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
    // Only an exact "OK" counts as the final result; with a trailing blank it is a value line,
    // trimmed to "OK".
    QTest::newRow("OK with a blank is a line") << QStringList{u"OK "_s} << u"OK"_s;
}

void TestPhoneInfoPoll::lastReplyValue() {
    QFETCH(QStringList, lines);
    QFETCH(QString, value);
    QCOMPARE(LastReplyValue(lines), value);
    // LastReplyValue takes the list by reference and consumes it; every row leaves it empty.
    QVERIFY(lines.isEmpty());
}

void TestPhoneInfoPoll::batteryLevel_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("level");
    // The level is the second comma field, or the only field when there is no comma; a missing or
    // non-numeric level gives -1, and fields after the level ("0,97,4165" → 97) are ignored.
    QTest::newRow("status and level") << u"0,85"_s << 85;
    QTest::newRow("level alone") << u"85"_s << 85;
    QTest::newRow("no number") << u"x"_s << -1;
    QTest::newRow("status and no number") << u"0,x"_s << -1;
    QTest::newRow("blank after the comma") << u"1, 40"_s << 40;
    QTest::newRow("no battery") << u"2,0"_s << 0;
    QTest::newRow("with millivolts") << u"0,97,4165"_s << 97;
    QTest::newRow("nothing after the comma") << u"0,"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestPhoneInfoPoll::batteryLevel() {
    QFETCH(QString, value);
    QFETCH(int, level);
    QCOMPARE(BatteryLevelOf(value), level);
}

void TestPhoneInfoPoll::operatorName_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<QString>("shown");
    // The third comma field is looked up as a key of [NetworkOperators]; fields after it are
    // ignored, key case does not matter ("mts rus" finds "MTS RUS"), and with no table, no key or
    // a bare status the field is shown as given.
    QTest::newRow("numeric, named") << u"0,2,25001"_s << true << u"МТС"_s;
    QTest::newRow("numeric, no key") << u"0,2,25099"_s << true << u"25099"_s;
    QTest::newRow("numeric, no table") << u"0,2,25001"_s << false << u"25001"_s;
    QTest::newRow("access technology after it") << u"0,2,20815,2"_s << true << u"Free"_s;
    QTest::newRow("name with technology") << u"0,0,T-Mobile CZ,0"_s << true << u"T-Mobile CZ"_s;
    QTest::newRow("key of another case") << u"0,0,mts rus"_s << true << u"МТС Россия"_s;
    QTest::newRow("not registered") << u"0"_s << true << u"0"_s;
    QTest::newRow("blank after a comma") << u"0, 2, 25001"_s << true << u"МТС"_s;
}

void TestPhoneInfoPoll::operatorName() {
    QFETCH(QString, value);
    QFETCH(bool, withTable);
    QFETCH(QString, shown);
    const QString path = m_profile.root() + u"/operators.ini"_s;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is written through CodePage::toBytes so the Cyrillic names are in the encoding
    // IniFileReader reads back.
    file.write(CodePage::toBytes(u"[NetworkOperators]\r\n25001=МТС\r\n20815=Free\r\n"
                                 u"MTS RUS=МТС Россия\r\n"_s));
    file.close();
    const IniFileReader table(path);
    QCOMPARE(OperatorName(value, withTable ? &table : nullptr), shown);
    // A table that is not there shows what the handset reported.
    const IniFileReader missing(m_profile.root() + u"/none.ini"_s);
    QCOMPARE(OperatorName(u"0,2,25001"_s, &missing), u"25001"_s);
}

void TestPhoneInfoPoll::signalLevel_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // The first field is the rssi; the text is "-", then 113 minus twice the rssi, then "db": 15
    // gives 113 − 30 = 83, so "-83db". 99, or a value without a comma, shows the unknown text.
    QTest::newRow("unknown") << u"99,99"_s << u"Неизвестно"_s;
    QTest::newRow("0") << u"0,0"_s << u"-113db"_s;
    QTest::newRow("1") << u"1,0"_s << u"-111db"_s;
    QTest::newRow("2") << u"2,99"_s << u"-109db"_s;
    QTest::newRow("15") << u"15,0"_s << u"-83db"_s;
    QTest::newRow("30") << u"30,0"_s << u"-53db"_s;
    QTest::newRow("31") << u"31,0"_s << u"-51db"_s;
    QTest::newRow("blanks around the number") << u" 20 ,99"_s << u"-73db"_s;
    QTest::newRow("no comma") << u"15"_s << u"Неизвестно"_s;
    // Outside the handset's range the same rule holds, without overflowing.
    QTest::newRow("largest number") << u"2147483647,0"_s << u"--4294967181db"_s;
    QTest::newRow("smallest number") << u"-2147483648,0"_s << u"-4294967409db"_s;
}

void TestPhoneInfoPoll::signalLevel() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(SignalLevelText(value), shown);
}

void TestPhoneInfoPoll::signalLevelThatIsNoNumber() {
    // A non-numeric rssi throws EConvertError with this message; an empty first field throws as
    // well, before any text is made.
    QCOMPARE(failureOf([] { SignalLevelText(u"x,0"_s); }), u"'x' is not a valid integer value"_s);
    QVERIFY_THROWS_EXCEPTION(EConvertError, SignalLevelText(u",0"_s));
}

void TestPhoneInfoPoll::messageCentre_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // Type 145 puts a "+" before the number unless it already starts with one; 129 leaves it as
    // sent; a blank before the type is allowed.
    QTest::newRow("international") << u"12345,145"_s << u"+12345"_s;
    QTest::newRow("national") << u"12345,129"_s << u"12345"_s;
    QTest::newRow("blank before the type") << u"79185599999, 145"_s << u"+79185599999"_s;
    QTest::newRow("sent with its +") << u"+79168999100,145"_s << u"+79168999100"_s;
    // An empty number or a missing comma gives an empty text; blanks around the number are kept as
    // they are.
    QTest::newRow("no number") << u",129"_s << QString();
    QTest::newRow("no comma") << u"12345"_s << QString();
    QTest::newRow("number not trimmed") << u" 123 ,129"_s << u" 123 "_s;
}

void TestPhoneInfoPoll::messageCentre() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(MessageCentreText(value), shown);
}

void TestPhoneInfoPoll::pollAsksTheTenQuestions() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Connected());
    // Cleared after the port connected, so only commands sent by the poll are counted.
    handset.server().clearCommandsReceived();

    ProgressRecorder progress;
    RecordedRows rows;
    PollPhoneInfo(port, nullptr, progress, rows);
    QCOMPARE(commands(handset), pollCommands);
    // The progress opens with the message and a maximum of 16, then takes one step per question:
    // ten for ten questions.
    QStringList expectedProgress{u"message Чтение настроек"_s, u"max 16"_s};
    for (int i = 0; i < 10; ++i)
        expectedProgress << u"step"_s;
    QCOMPARE(progress.calls, expectedProgress);

    QCOMPARE(rows.rows.value(PhoneInfoItem::Manufacturer), u"MTK1"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Model), u"KV-220"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Serial), u"12345"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Firmware), u"KV220_V1.04"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::ModelFullName), u"KV-220 GSM 900/1800"_s);
    // The phone's clock, as it reports it: yy/MM/dd,hh:mm:ss and its zone.
    const QString clock = rows.rows.value(PhoneInfoItem::Date);
    // The clock is checked only for its shape: the first 17 characters must parse as
    // yy/MM/dd,HH:mm:ss, and the rest is the zone, "+00" for zone 0.
    QVERIFY2(QDateTime::fromString(clock.left(17), u"yy/MM/dd,HH:mm:ss"_s).isValid(),
             qPrintable(clock));
    QCOMPARE(clock.mid(17), u"+00"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Battery), u"85%"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Operator), u"25001"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::Signal), u"-83db"_s);
    QCOMPARE(rows.rows.value(PhoneInfoItem::MessageCentre), u"+79168999100"_s);
    // The poll leaves the port released when it ends.
    QVERIFY(!port.IsHeld());
}

void TestPhoneInfoPoll::pollOverRealPhonesAnswers_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<PhoneInfoItem>("item");
    QTest::addColumn<QString>("shown");
    // Replies as real phones send them.
    QTest::newRow("maker without prefix")
        << u"at+cgmi"_s << u"SIEMENS"_s << PhoneInfoItem::Manufacturer << u"SIEMENS"_s;
    QTest::newRow("model prefixed and quoted")
        << u"at+cgmm"_s << u"+CGMM: \"LINUX\""_s << PhoneInfoItem::Model << u"LINUX"_s;
    QTest::newRow("battery with millivolts")
        << u"at+cbc"_s << u"+CBC: 0,97,4165"_s << PhoneInfoItem::Battery << u"97%"_s;
    QTest::newRow("operator with access technology")
        << u"at+cops?"_s << u"+COPS: 0,2,\"20815\",2"_s << PhoneInfoItem::Operator << u"20815"_s;
    QTest::newRow("operator by name") << u"at+cops?"_s << u"+COPS: 0,0,\"T-Mobile CZ\",0"_s
                                      << PhoneInfoItem::Operator << u"T-Mobile CZ"_s;
    QTest::newRow("centre with its +") << u"at+csca?"_s << u"+CSCA: \"+79168999100\",145"_s
                                       << PhoneInfoItem::MessageCentre << u"+79168999100"_s;
    QTest::newRow("centre, blank after the comma")
        << u"at+csca?"_s << u"+CSCA: \"79185599999\", 145"_s << PhoneInfoItem::MessageCentre
        << u"+79185599999"_s;
    QTest::newRow("signal") << u"at+csq"_s << u"+CSQ: 8,2"_s << PhoneInfoItem::Signal << u"-97db"_s;
}

void TestPhoneInfoPoll::pollOverRealPhonesAnswers() {
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(PhoneInfoItem, item);
    QFETCH(QString, shown);
    SimulatedHandset handset(
        phone(), quirks([&](HandsetOptions& o) { o.errorFor = {answer(command, reply)}; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    NullProgress progress;
    RecordedRows rows;
    PollPhoneInfo(port, nullptr, progress, rows);
    QCOMPARE(rows.rows.value(item), shown);
    // All ten rows are still filled: the odd answer neither broke its own row nor stopped the
    // poll.
    QCOMPARE(rows.rows.size(), 10);
}

void TestPhoneInfoPoll::refusedQuestionKeepsItsRow() {
    SimulatedHandset handset(phone(), quirks([](HandsetOptions& o) {
                                 // Three refusals of different shapes: a +CME ERROR line, an empty
                                 // reply and a plain ERROR.
                                 o.errorFor = {{u"at+cgmm"_s, u"+CME ERROR: 4"_s},
                                               {u"ati3"_s, QString()},
                                               {u"at+cbc"_s, u"ERROR"_s}};
                             }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The +CME ERROR line is no final result: that answer never comes whole,
    // and its exchange ends at its bound.
    port.SetExchangeLimits(16 * 1024 * 1024, 500);
    handset.server().clearCommandsReceived();
    NullProgress progress;
    RecordedRows rows;
    PollPhoneInfo(port, nullptr, progress, rows);
    // Asked all the same, and the poll went on.
    QCOMPARE(commands(handset), pollCommands);
    // A refused question leaves its row unset rather than blank: 10 rows minus the 3 refused gives
    // 7.
    QVERIFY(!rows.rows.contains(PhoneInfoItem::Model));
    QVERIFY(!rows.rows.contains(PhoneInfoItem::ModelFullName));
    QVERIFY(!rows.rows.contains(PhoneInfoItem::Battery));
    QCOMPARE(rows.rows.size(), 7);
    QCOMPARE(rows.rows.value(PhoneInfoItem::MessageCentre), u"+79168999100"_s);
}

void TestPhoneInfoPoll::signalThatIsNoNumberEndsThePoll() {
    SimulatedHandset handset(phone(), quirks([](HandsetOptions& o) {
                                 // The forced "+CSQ: x,0" makes SignalLevelText throw inside the
                                 // poll.
                                 o.errorFor = {answer(u"at+csq"_s, u"+CSQ: x,0"_s)};
                             }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();
    ProgressRecorder progress;
    RecordedRows rows;
    // The conversion error comes out of PollPhoneInfo unchanged.
    QCOMPARE(failureOf([&] { PollPhoneInfo(port, nullptr, progress, rows); }),
             u"'x' is not a valid integer value"_s);
    // The message centre is not asked; the rows before the signal are filled.
    QCOMPARE(commands(handset), pollCommands.first(9));
    QCOMPARE(rows.rows.size(), 8);
    QVERIFY(!rows.rows.contains(PhoneInfoItem::Signal));
    QCOMPARE(rows.rows.value(PhoneInfoItem::Operator), u"25001"_s);
    // Eight steps: one for each question before at+csq; the failed question takes none.
    QCOMPARE(progress.calls.count(u"step"_s), 8);
    // The port is released even though the poll ended by throwing.
    QVERIFY(!port.IsHeld());
}

void TestPhoneInfoPoll::closedChannelChangesNothing() {
    SimulatedHandset handset(phone());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // On a closed port the poll sends nothing, sets no row and does not throw.
    port.ClosePort();
    handset.server().clearCommandsReceived();
    NullProgress progress;
    RecordedRows rows;
    PollPhoneInfo(port, nullptr, progress, rows);
    QVERIFY(rows.rows.isEmpty());
    // Checks the raw server list, AT lines included, so not even a probe reached the handset.
    QVERIFY(handset.server().commandsReceived().isEmpty());
}

void TestPhoneInfoPoll::fuzzFindings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<PhoneInfoItem>("item");
    QTest::addColumn<QString>("shown");
    // The fixture's value must read like the largest-number row of signalLevel: "--4294967181db".
    QTest::newRow("signal level past the integer range")
        << u"fuzz-phoneinforeply-signal-overflow.bin"_s << PhoneInfoItem::Signal
        << u"--4294967181db"_s;
}

// Replies that once broke the reading of a value (the information reply's
// fuzz target: the reply's lines, one a line).
void TestPhoneInfoPoll::fuzzFindings() {
    QFETCH(QString, file);
    QFETCH(PhoneInfoItem, item);
    QFETCH(QString, shown);
    // The fixture directory comes from KELVOR_TEST_DATA; when unset, QDir of an empty path is the
    // current directory.
    QFile fixture(QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(file));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The bytes are decoded with the same code page as a reply and split into its lines.
    QStringList lines = splitReplyLines(CodePage::fromBytes(fixture.readAll()));
    const QString value = LastReplyValue(lines);
    QVERIFY(lines.isEmpty());
    // The value goes through the reader that belongs to the row's item; any other item compares
    // the raw value.
    switch (item) {
    case PhoneInfoItem::Battery:
        QCOMPARE(QString::number(BatteryLevelOf(value)), shown);
        break;
    case PhoneInfoItem::Operator:
        QCOMPARE(OperatorName(value, nullptr), shown);
        break;
    case PhoneInfoItem::Signal:
        QCOMPARE(SignalLevelText(value), shown);
        break;
    case PhoneInfoItem::MessageCentre:
        QCOMPARE(MessageCentreText(value), shown);
        break;
    default:
        QCOMPARE(value, shown);
        break;
    }
}

// Creates the application object and runs every private slot, each _data table first.
QTEST_MAIN(TestPhoneInfoPoll)
#include "test_phoneinfopoll.moc"
