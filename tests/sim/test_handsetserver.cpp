// The simulated phone over its pty, talked to by a plain termios client.
#include "sim/HandsetServer.h"
#include "tests/sim/PtyClient.h"
#include "tests/sim/TestPhone.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registering these types lets QTest::addColumn and QFETCH carry them as values in the data-driven
// rows below; a column of an unregistered custom type would not compile.
Q_DECLARE_METATYPE(LineEnd)
Q_DECLARE_METATYPE(HandsetState)
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// What the phone sends for a command it echoes.
QByteArray echo(QByteArrayView command) {
    // Only the bytes the client typed come back, closed by the single CR it sent the command with,
    // and no LF: echo("AT") is "AT\r".
    return command.toByteArray() + '\r';
}
// One framed line.
QByteArray line(QByteArrayView text) {
    // Each reply line is framed on both sides, so line("OK") is the six bytes "\r\nOK\r\n". Two
    // lines in a row therefore show an empty pair between them, "\r\n+CBC: 0,85\r\n\r\nOK\r\n",
    // which is how the expectations are built.
    return "\r\n" + text.toByteArray() + "\r\n";
}
// The two plain final results, built once and appended to most expectations. A successful command
// ends with ok; error is the final result when no extended error mode has been switched on.
const QByteArray ok = line("OK");
const QByteArray error = line("ERROR");

// Starts from the shared testPhone() fixture and applies one edit, so a data row states only what
// differs from it. The state is returned by value, so each row gets its own copy.
HandsetState changed(const std::function<void(HandsetState&)>& change) {
    HandsetState s = testPhone();
    change(s);
    return s;
}

// Same pattern as changed(), but it starts from default-constructed options rather than from a
// fixture.
HandsetOptions with(const std::function<void(HandsetOptions&)>& change) {
    HandsetOptions o;
    change(o);
    return o;
}

} // namespace

// Each private slot is one test. A slot with a matching _data slot runs once per row that the
// _data slot adds, and reads that row's columns by name with QFETCH.
class TestHandsetServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exchange_data();
    void exchange();
    void dialogue_data();
    void dialogue();
    void messageInOneWrite();
    void messageAsTheProgramSendsIt_data();
    void messageAsTheProgramSendsIt();
    void messageRefused_data();
    void messageRefused();
    void messageAfterPrompt();
    void stateChangesAreKept();
    void commandsReceivedInOrder();
    void lineWithoutAtGetsNoAnswer();
    void echoOffFromTheStart();
    void echoInOtherCase();
    void rawNames();
    void rangeShape_data();
    void rangeShape();
    void silentFor();
    void errorFor_data();
    void errorFor();
    void delayBeforeAnswer();
    void lineRate();
    void chunkedWrites_data();
    void chunkedWrites();
    void unsolicitedLines();
    void hangUpAfterLines();
    void stallInMidReply();
    void babbleUntilClientGoesAway();
    void lineEnds_data();
    void lineEnds();
    void garbageAndOverlongLine();
    void commandRecordIsBounded();
    void clientComesAndGoes();
    void optionsChangeWhileServing();
    void logRecordsCommandsAndBytes();
    void linkToDevice();
};

// Each row gets a fresh server, so state set by one command, such as echo, character set, memory
// in use or error mode, carries on only to the later commands of the same row.
void TestHandsetServer::exchange_data() {
    QTest::addColumn<QByteArrayList>("commands"); // each sent with its CR
    QTest::addColumn<QByteArray>("expected");     // all the phone sent back

    // Echo and framing
    QTest::newRow("AT") << QByteArrayList{"AT"} << echo("AT") + ok;
    QTest::newRow("lower case") << QByteArrayList{"at"} << echo("at") + ok;
    // ATE0 is itself echoed because echo is still on when it is read. The AT and the ATE1 that
    // follow get only their OK, and the final AT is echoed again.
    QTest::newRow("echo off and on") << QByteArrayList{"ATE0", "AT", "ATE1", "AT"}
                                     << echo("ATE0") + ok + ok + ok + echo("AT") + ok;
    QTest::newRow("unknown command") << QByteArrayList{"AT+FOO"} << echo("AT+FOO") + error;
    // The leading bytes do not stop the line from being answered; the whole line, noise included,
    // is echoed back before the OK.
    QTest::newRow("noise before AT") << QByteArrayList{"xyAT"} << echo("xyAT") + ok;
    // ATZ is not echoed, since echo is off when it arrives, but the AT after it is echoed, so the
    // reset has turned echo back on.
    QTest::newRow("reset") << QByteArrayList{"ATE0", "ATZ", "AT"}
                           << echo("ATE0") + ok + ok + echo("AT") + ok;

    // Identity
    QTest::newRow("cgmi") << QByteArrayList{"at+cgmi"} << echo("at+cgmi") + line("MTK1") + ok;
    QTest::newRow("cgmm") << QByteArrayList{"at+cgmm"} << echo("at+cgmm") + line("KV-220") + ok;
    QTest::newRow("cgsn") << QByteArrayList{"at+cgsn"}
                          << echo("at+cgsn") + line("356938035643809") + ok;
    QTest::newRow("cgmr") << QByteArrayList{"at+cgmr"}
                          << echo("at+cgmr") + line("KV220_V1.04") + ok;
    QTest::newRow("ati3") << QByteArrayList{"ati3"}
                          << echo("ati3") + line("KV-220 GSM 900/1800") + ok;
    QTest::newRow("cimi") << QByteArrayList{"AT+CIMI"}
                          << echo("AT+CIMI") + line("250011234567890") + ok;

    // Status
    QTest::newRow("cbc") << QByteArrayList{"at+cbc"} << echo("at+cbc") + line("+CBC: 0,85") + ok;
    QTest::newRow("csq") << QByteArrayList{"at+csq"} << echo("at+csq") + line("+CSQ: 15,99") + ok;
    QTest::newRow("cops numeric") << QByteArrayList{"at+cops?"}
                                  << echo("at+cops?") + line("+COPS: 0,2,\"25001\"") + ok;
    // AT+COPS=3,0 changes only the format of later queries: the same query then reports format 0
    // with a quoted name instead of format 2 with the numeric code.
    QTest::newRow("cops by name") << QByteArrayList{"AT+COPS=3,0", "AT+COPS?"}
                                  << echo("AT+COPS=3,0") + ok + echo("AT+COPS?") +
                                         line("+COPS: 0,0,\"MTS RUS\"") + ok;
    QTest::newRow("csca") << QByteArrayList{"at+csca?"}
                          << echo("at+csca?") + line("+CSCA: \"79168999100\",145") + ok;
    // Before AT+CREG=2 the query gives only mode and status. After it, the same query reports mode
    // 2 and adds the two quoted location fields.
    QTest::newRow("creg with location")
        << QByteArrayList{"AT+CREG?", "AT+CREG=2", "AT+CREG?"}
        << echo("AT+CREG?") + line("+CREG: 0,1") + ok + echo("AT+CREG=2") + ok + echo("AT+CREG?") +
               line("+CREG: 2,1,\"1A2B\",\"00C3D4\"") + ok;
    QTest::newRow("cfun") << QByteArrayList{"AT+CFUN=1"} << echo("AT+CFUN=1") + ok;
    QTest::newRow("chup test") << QByteArrayList{"AT+CHUP=?"} << echo("AT+CHUP=?") + ok;
    // Each probe also names its own row. Every one is refused with a plain ERROR because the row
    // never raises the error mode.
    for (const char* probe : {"AT+MODE=2", "AT^SBNR=?", "AT+SPBR=?", "AT+MPBR=?", "AT+CPROT=?",
                              "AT+SYNCML=?", "AT$TSSPCSW=?"})
        QTest::newRow(probe) << QByteArrayList{probe} << echo(probe) + error;

    // Character sets: the name of slot 4 is "Mü@x", of slot 1 "Анна"
    QTest::newRow("cscs read") << QByteArrayList{"AT+CSCS?"}
                               << echo("AT+CSCS?") + line("+CSCS: \"GSM\"") + ok;
    QTest::newRow("cscs list") << QByteArrayList{"AT+CSCS=?"}
                               << echo("AT+CSCS=?") + line(R"(+CSCS: ("GSM","IRA","UCS2","HEX"))") +
                                      ok;
    // Once UCS2 is selected, each name character is sent as four hex digits, while numbers and
    // types stay plain text. Slot 2's three-letter name therefore becomes twelve digits.
    QTest::newRow("ucs2 names") << QByteArrayList{"AT+CSCS=\"UCS2\"", "AT+CPBS=\"ME\"",
                                                  "AT+CPBR=1,2"}
                                << echo("AT+CSCS=\"UCS2\"") + ok + echo("AT+CPBS=\"ME\"") + ok +
                                       echo("AT+CPBR=1,2") +
                                       line("+CPBR: 1,\"79161234501\",145,\"0410043D043D0430\"") +
                                       line("+CPBR: 2,\"2345678\",129,\"0042006F0062\"") + ok;
    // Under HEX a name is given as the hex of its GSM-alphabet bytes, two digits per byte rather
    // than four per character, so slot 4's four characters come out as eight digits.
    QTest::newRow("hex is gsm codes")
        << QByteArrayList{"AT+CSCS=\"HEX\"", "AT+CPBS=\"ME\"", "AT+CPBR=4"}
        << echo("AT+CSCS=\"HEX\"") + ok + echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=4") +
               line("+CPBR: 4,\"4930123\",129,\"4D7E0078\"") + ok;
    // In the default GSM set the name bytes go out unencoded, including a zero byte. The explicit
    // length of 29 is needed because the char pointer constructor would stop at that zero and cut
    // the line short.
    QTest::newRow("gsm bytes") << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBR=4"}
                               << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=4") +
                                      line(QByteArray("+CPBR: 4,\"4930123\",129,\"M\x7E\x00x\"",
                                                      29)) +
                                      ok;
    // A name the selected set cannot hold is sent with one '?' per character, four for slot 1's
    // four-letter name, and the command still ends with OK.
    QTest::newRow("ira has no cyrillic")
        << QByteArrayList{"AT+CSCS=\"IRA\"", "AT+CPBS=\"ME\"", "AT+CPBR=1"}
        << echo("AT+CSCS=\"IRA\"") + ok + echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=1") +
               line("+CPBR: 1,\"79161234501\",145,\"????\"") + ok;
    // The same unknown set gives a plain ERROR in error mode 0 and "+CME ERROR: 4" after
    // AT+CMEE=1. A CME error takes the place of OK, so no OK follows it.
    QTest::newRow("unknown charset")
        << QByteArrayList{"AT+CSCS=\"UTF-8\"", "AT+CMEE=1", "AT+CSCS=\"UTF-8\""}
        << echo("AT+CSCS=\"UTF-8\"") + error + echo("AT+CMEE=1") + ok + echo("AT+CSCS=\"UTF-8\"") +
               line("+CME ERROR: 4");

    // Memories and ranges
    QTest::newRow("memory list") << QByteArrayList{"AT+CPBS=?"}
                                 << echo("AT+CPBS=?") +
                                        line(R"(+CPBS: ("ME","SM","RC","LD","MC"))") + ok;
    // The reply reads as memory, used slots, capacity: ME has 3 of 10 slots in use and SM 1 of 3.
    QTest::newRow("memory status")
        << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBS?", "AT+CPBS=\"SM\"", "AT+CPBS?"}
        << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBS?") + line("+CPBS: \"ME\",3,10") + ok +
               echo("AT+CPBS=\"SM\"") + ok + echo("AT+CPBS?") + line("+CPBS: \"SM\",1,3") + ok;
    QTest::newRow("unknown memory")
        << QByteArrayList{"AT+CMEE=1", "AT+CPBS=\"FD\""}
        << echo("AT+CMEE=1") + ok + echo("AT+CPBS=\"FD\"") + line("+CME ERROR: 4");
    // The index range comes first, followed by the two length limits that the "limits" row below
    // enforces: 12 for the number and 8 for the name.
    QTest::newRow("range query") << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBR=?"}
                                 << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=?") +
                                        line("+CPBR: (1-10),12,8") + ok;
    QTest::newRow("whole range, used slots only")
        << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBR=1,10"}
        << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=1,10") +
               line("+CPBR: 1,\"79161234501\",145,\"????\"") +
               line("+CPBR: 2,\"2345678\",129,\"Bob\"") +
               line(QByteArray("+CPBR: 4,\"4930123\",129,\"M\x7E\x00x\"", 29)) + ok;
    // A single empty slot is an error in every mode: ERROR, code 22, then the words "not found" in
    // mode 2. A range that holds no used slots is not an error and gets just OK.
    QTest::newRow("empty slot not found, each error mode; empty range")
        << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBR=3", "AT+CMEE=1",   "AT+CPBR=3",
                          "AT+CMEE=2",      "AT+CPBR=3", "AT+CPBR=5,10"}
        << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=3") + error + echo("AT+CMEE=1") + ok +
               echo("AT+CPBR=3") + line("+CME ERROR: 22") + echo("AT+CMEE=2") + ok +
               echo("AT+CPBR=3") + line("+CME ERROR: not found") + echo("AT+CPBR=5,10") + ok;
    // Index 11 is one past ME's capacity of 10. It is refused as ERROR, then code 21, then the
    // text "invalid index", depending on the error mode.
    QTest::newRow("one past the end, each error mode")
        << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBR=11", "AT+CMEE=1",
                          "AT+CPBR=11",     "AT+CMEE=2",  "AT+CPBR=11"}
        << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBR=11") + error + echo("AT+CMEE=1") + ok +
               echo("AT+CPBR=11") + line("+CME ERROR: 21") + echo("AT+CMEE=2") + ok +
               echo("AT+CPBR=11") + line("+CME ERROR: invalid index");
    // A zero index, a reversed range (5,3) and an end past capacity (9,11) all give code 21. The
    // non-numeric index gives a plain ERROR even though error mode 1 is on, so a parse failure is
    // not reported as a CME error.
    QTest::newRow("bad ranges") << QByteArrayList{"AT+CMEE=1",   "AT+CPBS=\"ME\"", "AT+CPBR=0",
                                                  "AT+CPBR=5,3", "AT+CPBR=9,11",   "AT+CPBR=x"}
                                << echo("AT+CMEE=1") + ok + echo("AT+CPBS=\"ME\"") + ok +
                                       echo("AT+CPBR=0") + line("+CME ERROR: 21") +
                                       echo("AT+CPBR=5,3") + line("+CME ERROR: 21") +
                                       echo("AT+CPBR=9,11") + line("+CME ERROR: 21") +
                                       echo("AT+CPBR=x") + error;
    // Entries in a call list carry two more quoted fields, date and time. Entry 2 has an empty
    // name and still keeps both of them.
    QTest::newRow("call list with times")
        << QByteArrayList{"AT+CSCS=\"UCS2\"", "AT+CPBS=\"RC\"", "AT+CPBR=1,5"}
        << echo("AT+CSCS=\"UCS2\"") + ok + echo("AT+CPBS=\"RC\"") + ok + echo("AT+CPBR=1,5") +
               line("+CPBR: 1,\"79031112233\",145,\"0411043E044004380441\",\"24/05/17\","
                    "\"09:12:40\"") +
               line("+CPBR: 2,\"74951112233\",145,\"\",\"24/05/16\",\"12:03:17\"") + ok;

    // Writing
    QTest::newRow("write ucs2, read back")
        << QByteArrayList{"AT+CSCS=\"UCS2\"", "AT+CPBS=\"ME\"",
                          "AT+CPBW=3,\"12345\",145,\"0410043D043D0430\"", "AT+CPBR=3"}
        << echo("AT+CSCS=\"UCS2\"") + ok + echo("AT+CPBS=\"ME\"") + ok +
               echo("AT+CPBW=3,\"12345\",145,\"0410043D043D0430\"") + ok + echo("AT+CPBR=3") +
               line("+CPBR: 3,\"12345\",145,\"0410043D043D0430\"") + ok;
    // The name is written as GSM-byte hex (three bytes, six digits) and read back in UCS2 as three
    // four-digit groups. This shows the entry keeps characters, not the digits that were sent.
    QTest::newRow("write hex, read ucs2")
        << QByteArrayList{"AT+CSCS=\"HEX\"", "AT+CPBS=\"SM\"",
                          "AT+CPBW=2,\"+4930123\",145,\"4D7E00\"", "AT+CSCS=\"UCS2\"", "AT+CPBR=2"}
        << echo("AT+CSCS=\"HEX\"") + ok + echo("AT+CPBS=\"SM\"") + ok +
               echo("AT+CPBW=2,\"+4930123\",145,\"4D7E00\"") + ok + echo("AT+CSCS=\"UCS2\"") + ok +
               echo("AT+CPBR=2") + line("+CPBR: 2,\"+4930123\",145,\"004D00FC0040\"") + ok;
    // CPBW with only an index erases that slot, so reading it afterwards gives ERROR. Erasing slot
    // 3, which is already empty, still answers OK.
    QTest::newRow("erase") << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBW=2", "AT+CPBR=2",
                                             "AT+CPBW=3"}
                           << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBW=2") + ok +
                                  echo("AT+CPBR=2") + error + echo("AT+CPBW=3") + ok;
    // Trace against the limits of 12 and 8: index 11 gives 21, a nine-character name gives 24,
    // thirteen digits give 26, and a letter in the number gives 27. "Bob" is not hex while UCS2 is
    // selected, so it gives 25. The last write passes with twelve digits after a '+' and seven
    // characters, so the plus does not count toward the 12.
    QTest::newRow("limits")
        << QByteArrayList{"AT+CMEE=1",
                          "AT+CSCS=\"UCS2\"",
                          "AT+CPBS=\"ME\"",
                          "AT+CPBW=11,\"1\",129,\"0041\"",
                          "AT+CPBW=3,\"1\",129,\"004100410041004100410041004100410041\"",
                          "AT+CPBW=3,\"+1234567890123\",145,\"0041\"",
                          "AT+CPBW=3,\"12a\",129,\"0041\"",
                          "AT+CPBW=3,\"1\",129,\"Bob\"",
                          "AT+CPBW=3,\"+123456789012\",145,\"0041004100410041004100410041\""}
        << echo("AT+CMEE=1") + ok + echo("AT+CSCS=\"UCS2\"") + ok + echo("AT+CPBS=\"ME\"") + ok +
               echo("AT+CPBW=11,\"1\",129,\"0041\"") + line("+CME ERROR: 21") +
               echo("AT+CPBW=3,\"1\",129,\"004100410041004100410041004100410041\"") +
               line("+CME ERROR: 24") + echo("AT+CPBW=3,\"+1234567890123\",145,\"0041\"") +
               line("+CME ERROR: 26") + echo("AT+CPBW=3,\"12a\",129,\"0041\"") +
               line("+CME ERROR: 27") + echo("AT+CPBW=3,\"1\",129,\"Bob\"") +
               line("+CME ERROR: 25") +
               echo("AT+CPBW=3,\"+123456789012\",145,\"0041004100410041004100410041\"") + ok;
    // With error mode 0 the same out-of-range index gets only a plain ERROR. The name "A" is never
    // checked, because the index fails first.
    QTest::newRow("limits, error mode 0")
        << QByteArrayList{"AT+CPBS=\"ME\"", "AT+CPBW=11,\"1\",129,\"A\""}
        << echo("AT+CPBS=\"ME\"") + ok + echo("AT+CPBW=11,\"1\",129,\"A\"") + error;
    // An empty index fills the first free slot. SM starts with 1 of 3 slots used, so two writes
    // fill it and the third gets code 20, after which the status reads 3 of 3.
    QTest::newRow("first free slot, then full")
        << QByteArrayList{"AT+CMEE=1",
                          "AT+CPBS=\"SM\"",
                          "AT+CPBW=,\"1\",129,\"A\"",
                          "AT+CPBW=,\"2\",129,\"B\"",
                          "AT+CPBW=,\"3\",129,\"C\"",
                          "AT+CPBS?"}
        << echo("AT+CMEE=1") + ok + echo("AT+CPBS=\"SM\"") + ok + echo("AT+CPBW=,\"1\",129,\"A\"") +
               ok + echo("AT+CPBW=,\"2\",129,\"B\"") + ok + echo("AT+CPBW=,\"3\",129,\"C\"") +
               line("+CME ERROR: 20") + echo("AT+CPBS?") + line("+CPBS: \"SM\",3,3") + ok;
    // A call list refuses writes with code 3 but allows erasing. RC's two entries drop to one,
    // which the status then shows out of a capacity of 5.
    QTest::newRow("call list: erase yes, write no")
        << QByteArrayList{"AT+CMEE=1", "AT+CPBS=\"RC\"", "AT+CPBW=3,\"1\",129,\"A\"", "AT+CPBW=1",
                          "AT+CPBS?"}
        << echo("AT+CMEE=1") + ok + echo("AT+CPBS=\"RC\"") + ok +
               echo("AT+CPBW=3,\"1\",129,\"A\"") + line("+CME ERROR: 3") + echo("AT+CPBW=1") + ok +
               echo("AT+CPBS?") + line("+CPBS: \"RC\",1,5") + ok;

    // Messages
    QTest::newRow("message in pdu mode")
        << QByteArrayList{"AT+CMEE=1", "AT+CMGW=\"+12345\""}
        << echo("AT+CMEE=1") + ok + echo("AT+CMGW=\"+12345\"") + line("+CMS ERROR: 304");
    QTest::newRow("text mode") << QByteArrayList{"AT+CMGF=1", "AT+CMGF?"}
                               << echo("AT+CMGF=1") + ok + echo("AT+CMGF?") + line("+CMGF: 1") + ok;
}

// The replies to all commands are joined into one stream and compared in one go, so any extra,
// missing or misplaced byte, echo included, fails the row.
void TestHandsetServer::exchange() {
    QFETCH(QByteArrayList, commands);
    QFETCH(QByteArray, expected);
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QVERIFY(client.isOpen());
    QByteArray got;
    for (const QByteArray& c : commands)
        got += client.exchange(c);
    QCOMPARE(got, expected);
}

// A script line starting with "> " is a command. Each non-empty line after it is one line of that
// command's answer and is framed with line() when parsed. Empty lines, such as the one opening
// each raw string, are dropped.
void TestHandsetServer::dialogue_data() {
    QTest::addColumn<HandsetState>("phone");
    QTest::addColumn<HandsetOptions>("options");
    // Echo off. A "> " line is sent with its CR; the lines after it are the phone's
    // whole answer to it, each framed by CR LF.
    QTest::addColumn<QByteArray>("script");

    // Call lists
    QTest::newRow("call times in two fields, names in UCS2")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CSCS="UCS2"
OK
> AT+CPBS="RC"
OK
> AT+CPBR=?
+CPBR: (1-5),40,14
OK
> AT+CPBR=1,5
+CPBR: 1,"79031112233",145,"0411043E044004380441","24/05/17","09:12:40"
+CPBR: 2,"74951112233",145,"","24/05/16","12:03:17"
OK
)");
    // With OneField the date and time share one quoted field, with a four-digit year and no
    // seconds, instead of the two fields of the default shape.
    QTest::newRow("call times in one field, names as text")
        << testPhone() << with([](auto& o) { o.callTimeShape = CallTimeShape::OneField; })
        << QByteArray(R"(
> AT+CSCS="IRA"
OK
> AT+CPBS="LD"
OK
> AT+CPBR=1,5
+CPBR: 1,"+441234567",145,"Bob","2024/05/15,20:30"
+CPBR: 3,"0600",129,"","2024/05/14,08:05"
OK
)");
    // With None, call list entries carry only the four phone-book fields. The ME read checks that
    // ordinary phone books look the same as before.
    QTest::newRow("no call times")
        << testPhone() << with([](auto& o) { o.callTimeShape = CallTimeShape::None; })
        << QByteArray(R"(
> AT+CPBS="LD"
OK
> AT+CPBR=1
+CPBR: 1,"+441234567",145,"Bob"
OK
> AT+CPBS="ME"
OK
> AT+CPBR=2
+CPBR: 2,"2345678",129,"Bob"
OK
)");
    // Every field comma gets a space after it, in call lists, in phone books and in the range
    // reply alike.
    QTest::newRow("blank after comma, call lists and phone books")
        << testPhone() << with([](auto& o) { o.blankAfterComma = true; }) << QByteArray(R"(
> AT+CSCS="UCS2"
OK
> AT+CPBS="RC"
OK
> AT+CPBR=1,2
+CPBR: 1, "79031112233", 145, "0411043E044004380441", "24/05/17", "09:12:40"
+CPBR: 2, "74951112233", 145, "", "24/05/16", "12:03:17"
OK
> AT+CPBS="ME"
OK
> AT+CPBR=2
+CPBR: 2, "2345678", 129, "0042006F0062"
OK
> AT+CPBR=?
+CPBR: (1-10),12,8
OK
)");
    // The comma inside the quoted time value is part of the value, so it gets no space even though
    // every field comma does.
    QTest::newRow("blank after comma, none inside the one time field")
        << testPhone() << with([](auto& o) {
               o.blankAfterComma = true;
               o.callTimeShape = CallTimeShape::OneField;
           })
        << QByteArray(R"(
> AT+CPBS="LD"
OK
> AT+CPBR=3
+CPBR: 3, "0600", 129, "", "2024/05/14,08:05"
OK
)");
    // LD starts with entries 1 and 3. Erasing 1 leaves only 3, so the count falls to 1 of 5. The
    // erased slot then reads as code 22 and index 6, past capacity 5, as 21. MC holds no entries,
    // so its range read is a bare OK.
    QTest::newRow("erasing a call") << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CPBS="LD"
OK
> AT+CPBW=1
OK
> AT+CPBR=1,5
+CPBR: 3,"0600",129,"","24/05/14","08:05:00"
OK
> AT+CPBS?
+CPBS: "LD",1,5
OK
> AT+CMEE=1
OK
> AT+CPBR=1
+CME ERROR: 22
> AT+CPBW=6
+CME ERROR: 21
> AT+CPBS="MC"
OK
> AT+CPBR=1,5
OK
)");
    // A refused memory is left out of the list and cannot be selected in any error mode. After the
    // failed selection, the memory in use is still SM, as the query shows.
    QTest::newRow("a refused call list, each error mode")
        << testPhone() << with([](auto& o) { o.refusedMemories = {u"RC"_s}; }) << QByteArray(R"(
> AT+CPBS=?
+CPBS: ("ME","SM","LD","MC")
OK
> AT+CPBS="RC"
ERROR
> AT+CPBS?
+CPBS: "SM",1,3
OK
> AT+CMEE=1
OK
> AT+CPBS="rc"
+CME ERROR: 4
> AT+CMEE=2
OK
> AT+CPBS="RC"
+CME ERROR: operation not supported
> AT+CPBS="LD"
OK
> AT+CPBS?
+CPBS: "LD",2,5
OK
)");
    // SM is the memory in use from the start, so refusing it makes even the range query and reads
    // on it fail with code 4 instead of answering.
    QTest::newRow("a refused memory in use")
        << testPhone() << with([](auto& o) { o.refusedMemories = {u"SM"_s}; }) << QByteArray(R"(
> AT+CMEE=1
OK
> AT+CPBR=?
+CME ERROR: 4
> AT+CPBR=1
+CME ERROR: 4
)");

    // Call forwarding
    QTest::newRow("forwarding: the program's commands")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> at+ccfc=0,3,"+12345"
OK
> at+ccfc=0,2
+CCFC: 1,1,"+12345",145
+CCFC: 1,2,"+12345",145
+CCFC: 1,4,"+12345",145
OK
> at+ccfc=0,0
OK
> at+ccfc=0,2
+CCFC: 0,7
OK
> at+ccfc=0,1
OK
> at+ccfc=0,2,,,1
+CCFC: 1,1,"+12345",145
OK
> at+ccfc=0,4,"+12345"
OK
> at+ccfc=0,2
+CCFC: 0,7
OK
> at+ccfc=0,1
ERROR
> at+ccfc=1,4
OK
)");
    // A number without '+' is stored with type 129, and a type given explicitly (129 beside a '+')
    // is kept. A class-4 query for a class-1 entry answers "0,4". Enabling with a new number keeps
    // the stored number, "+999" is not taken, and enabling after erasure fails with code 3.
    QTest::newRow("forwarding: one reason, one class, each mode")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CMEE=1
OK
> AT+CCFC=1,2
+CCFC: 0,7
OK
> AT+CCFC=1,1
+CME ERROR: 3
> AT+CCFC=1,3,"0123",,1
OK
> AT+CCFC=1,2
+CCFC: 1,1,"0123",129
OK
> AT+CCFC=0,2
+CCFC: 0,7
OK
> AT+CCFC=1,2,,,4
+CCFC: 0,4
OK
> AT+CCFC=1,3,"+491711234567",129,1
OK
> AT+CCFC=1,2
+CCFC: 1,1,"+491711234567",129
OK
> AT+CCFC=1,0
OK
> AT+CCFC=1,1,"+999"
OK
> AT+CCFC=1,2
+CCFC: 1,1,"+491711234567",129
OK
> AT+CCFC=1,4
OK
> AT+CCFC=1,1
+CME ERROR: 3
)");
    // Reason 2 keeps the time given at registration and reports it after two empty fields in the
    // query.
    QTest::newRow("forwarding: no reply carries its time")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CCFC=2,3,"+12345",145,1,,,25
OK
> AT+CCFC=2,2
+CCFC: 1,1,"+12345",145,,,25
OK
)");
    // Reason 4 registers every reason, so reasons 0 and 3 both report the number. Erasing with
    // reason 5 clears the conditional ones (reason 1 then shows "0,7") but leaves reason 0.
    // Erasing with reason 4 clears reason 0 as well.
    QTest::newRow("forwarding: all reasons, all conditional ones")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CMEE=1
OK
> AT+CCFC=4,3,"+1",,1
OK
> AT+CCFC=0,2
+CCFC: 1,1,"+1",145
OK
> AT+CCFC=3,2
+CCFC: 1,1,"+1",145
OK
> AT+CCFC=5,4
OK
> AT+CCFC=0,2
+CCFC: 1,1,"+1",145
OK
> AT+CCFC=1,2
+CCFC: 0,7
OK
> AT+CCFC=5,1
+CME ERROR: 3
> AT+CCFC=4,0
OK
> AT+CCFC=0,2
+CCFC: 0,7
OK
)");
    // gammu 1.42 puts an empty text where the class belongs and the class after it.
    QTest::newRow("forwarding: gammu's registration")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CCFC=1,3,"+491711234567",129,"",128,7
OK
> AT+CCFC=1,1
OK
> AT+CCFC=1,2
+CCFC: 1,1,"+491711234567",129
+CCFC: 1,2,"+491711234567",129
+CCFC: 1,4,"+491711234567",129
OK
)");
    // A registration without a number gives code 3 and a letter in the number gives 27. An
    // out-of-range reason or mode, a time of 31, class 0 and a missing mode give a plain ERROR
    // even in error mode 1. The final query shows that none of them registered anything.
    QTest::newRow("forwarding: refused commands")
        << testPhone() << HandsetOptions() << QByteArray(R"(
> AT+CMEE=1
OK
> AT+CCFC=0,3
+CME ERROR: 3
> AT+CCFC=0,3,"12a"
+CME ERROR: 27
> AT+CCFC=6,2
ERROR
> AT+CCFC=0,5
ERROR
> AT+CCFC=2,3,"+1",145,1,,,31
ERROR
> AT+CCFC=0,3,"+1",145,0
ERROR
> AT+CCFC=0
ERROR
> AT+CCFC=?
+CCFC: (0-5)
OK
> AT+CCFC=0,2
+CCFC: 0,7
OK
)");

    // Information, from what the state file says
    QTest::newRow("information from the phone's state") << changed([](HandsetState& s) {
        // Each field edited here shows up in one reply below. A newline inside the ati3 text is
        // sent as two separately framed lines, and a set access technology adds a fourth field to
        // both +COPS replies.
        s.batteryStatus = 1;
        s.batteryLevel = 40;
        s.signalRssi = 0;
        s.signalBer = 2;
        s.operatorCode = u"20815"_s;
        s.accessTechnology = 2;
        s.messageCentre = u"+79168999100"_s;
        s.identity.ati3 = u"KV-220\nGSM 900/1800"_s;
    }) << HandsetOptions() << QByteArray(R"(
> at+cbc
+CBC: 1,40
OK
> at+csq
+CSQ: 0,2
OK
> at+cops?
+COPS: 0,2,"20815",2
OK
> AT+COPS=3,0
OK
> at+cops?
+COPS: 0,0,"MTS RUS",2
OK
> at+csca?
+CSCA: "+79168999100",145
OK
> ati3
KV-220
GSM 900/1800
OK
)");
    // Without registration the operator query returns only its mode, and the registration query
    // gives status 0.
    QTest::newRow("information: no network")
        << changed([](HandsetState& s) { s.registered = false; }) << HandsetOptions()
        << QByteArray(R"(
> at+cops?
+COPS: 0
OK
> AT+CREG?
+CREG: 0,0
OK
)");
}

// The script runs with echo off, so ATE0 is sent first; its own echo and OK are checked there,
// before the answers are collected.
void TestHandsetServer::dialogue() {
    QFETCH(HandsetState, phone);
    QFETCH(HandsetOptions, options);
    QFETCH(QByteArray, script);
    HandsetServer server(phone, options);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("ATE0"), echo("ATE0") + ok);
    QByteArrayList expected;
    QByteArrayList got;
    // Each command line starts an entry in both lists. Lines before the first command, and empty
    // lines, are ignored.
    for (const QByteArray& l : script.split('\n')) {
        if (l.startsWith("> ")) {
            expected.append(l);
            got.append(l);
        } else if (!l.isEmpty() && !expected.isEmpty()) {
            expected.last() += line(l);
        }
    }
    // Each answer beside its command, so a difference shows where it is.
    for (QByteArray& g : got)
        g += client.exchange(g.sliced(2));
    QCOMPARE(got, expected);
}

// The program's message form is sent as a single write: the command's CR starts the prompt, the LF
// after it is skipped, and Ctrl-Z ends the text.
void TestHandsetServer::messageInOneWrite() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("AT+CMGF=1"), echo("AT+CMGF=1") + ok);
    QCOMPARE(client.exchange("AT+CSCS=\"HEX\""), echo("AT+CSCS=\"HEX\"") + ok);
    // As the program sends it: command, CR LF, text and Ctrl-Z in one write, then its CR.
    client.write("AT+CMGW=\"+12345\"\r\n00480069\x1A\r");
    // The CR after Ctrl-Z is an empty line: echoed, not answered.
    const QByteArray reply = client.readUntil(QByteArray(ok + '\r'));
    // Reading up to ok followed by '\r' takes in the CR echoed for the trailing empty line.
    // Without it, that CR would be left for the next read. The prompt is "\r\n> " and the text is
    // echoed right after it.
    QCOMPARE(reply,
             echo("AT+CMGW=\"+12345\"") + "\r\n> " + "00480069" + line("+CMGW: 1") + ok + '\r');
    // The stored message sits at index 1. It keeps the charset in force when it was written (HEX)
    // and the digits exactly as sent, and, with no type given, it has type 145 for "+12345".
    const HandsetState s = server.state();
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[1].number, u"+12345"_s);
    QCOMPARE(s.messages[1].type, 145);
    QCOMPARE(s.messages[1].charset, u"HEX"_s);
    QCOMPARE(s.messages[1].data, QByteArray("00480069"));
    QCOMPARE(s.messages[1].status, u"STO UNSENT"_s);
}

void TestHandsetServer::messageAsTheProgramSendsIt_data() {
    QTest::addColumn<bool>("echoOn");
    QTest::addColumn<QByteArray>("body"); // UCS2 hex digits, as the program makes them
    QTest::newRow("Hi, echo on") << true << QByteArray("00480069");
    QTest::newRow("Hi, echo off") << false << QByteArray("00480069");
    // Bytes above 0x7F (the guillemets) are hex text like any other.
    QTest::newRow("Cyrillic and guillemets") << true << QByteArray("00AB0410042F00BB");
    // Forty groups of four give 160 hex digits in a single message body.
    QTest::newRow("a whole chunk of 160 digits") << false << QByteArray("0410").repeated(40);
}

void TestHandsetServer::messageAsTheProgramSendsIt() {
    QFETCH(bool, echoOn);
    QFETCH(QByteArray, body);
    HandsetServer server(testPhone(), with([&](auto& o) { o.echo = echoOn; }));
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    const QByteArray echoed = echoOn ? echo("AT+CMGF=1") : QByteArray();
    QCOMPARE(client.exchange("AT+CMGF=1"), echoed + ok);
    client.exchange("AT+CSCS=\"HEX\"");
    // Two messages in a row get indices 1 and 2. With echo off only the prompt comes back, without
    // the command or the body. readFor(300) picks up the trailing CR if it is echoed and shows
    // that nothing else follows.
    for (int index : {1, 2}) {
        // Command, CR LF, body and Ctrl-Z in one write, then the CR of the command sender.
        client.write(QByteArray("AT+CMGW=\"+12345\"\r\n" + body + "\x1A\r"));
        const QByteArray expected =
            (echoOn ? echo("AT+CMGW=\"+12345\"") + "\r\n> " + body : QByteArray("\r\n> ")) +
            line(QByteArray("+CMGW: " + QByteArray::number(index))) + ok;
        // The CR after Ctrl-Z is an empty line: echoed while echo is on, never answered.
        QByteArray got = client.readUntil(ok);
        got += client.readFor(300);
        QCOMPARE(got, expected + (echoOn ? "\r" : ""));
    }
    const HandsetState s = server.state();
    QCOMPARE(s.messages.keys(), (QList<int>{1, 2}));
    for (const StoredMessage& m : s.messages)
        QCOMPARE(m, (StoredMessage{u"STO UNSENT"_s, u"+12345"_s, 145, u"HEX"_s, body}));
    // A plain AT answering normally shows the phone has left text input and has kept no stray
    // bytes from the message writes.
    QCOMPARE(client.exchange("AT"), (echoOn ? echo("AT") : QByteArray()) + ok);
}

void TestHandsetServer::messageRefused_data() {
    QTest::addColumn<HandsetState>("phone");
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QByteArray>("mode"); // AT+CMGF=...
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("answer"); // to the command and its text, echo off

    // Two stored messages are enough for the server to refuse a third with CMS code 322, as the
    // "memory full" row expects.
    const HandsetState full = changed([](HandsetState& s) {
        s.messages.insert(1, {u"STO UNSENT"_s, u"+1"_s, 145, u"HEX"_s, "0041"});
        s.messages.insert(2, {u"STO SENT"_s, u"2"_s, 129, u"GSM"_s, "B"});
    });
    // The program never sends AT+CMEE: message errors still come as +CMS ERROR.
    QTest::newRow("memory full") << full << HandsetOptions() << QByteArray("AT+CMGF=1")
                                 << QByteArray("00480069")
                                 << QByteArray("\r\n> " + line("+CMS ERROR: 322"));
    // Seven digits cannot be whole hex bytes, so the text is refused with CMS code 305 after the
    // prompt.
    QTest::newRow("not hex text") << testPhone() << HandsetOptions() << QByteArray("AT+CMGF=1")
                                  << QByteArray("0048006") << "\r\n> " + line("+CMS ERROR: 305");
    // No prompt: the text and its Ctrl-Z come as a line without "AT", which gets no answer.
    QTest::newRow("pdu mode") << testPhone() << HandsetOptions() << QByteArray("AT+CMGF=0")
                              << QByteArray("00480069") << line("+CMS ERROR: 304");
    // The errorFor match answers the command itself, so no prompt appears. The body that follows
    // is then a line without "AT" and gets no answer.
    QTest::newRow("refused by --error-for") << testPhone() << with([](auto& o) {
        o.errorFor = {{u"AT+CMGW"_s, u"+CMS ERROR: 500"_s}};
    }) << QByteArray("AT+CMGF=1") << QByteArray("00480069")
                                            << line("+CMS ERROR: 500");
}

void TestHandsetServer::messageRefused() {
    QFETCH(HandsetState, phone);
    QFETCH(HandsetOptions, options);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, answer);
    HandsetServer server(phone, options);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("ATE0");
    QCOMPARE(client.exchange(mode), ok);
    QCOMPARE(client.exchange("AT+CSCS=\"HEX\""), ok);
    client.write(QByteArray("AT+CMGW=\"+12345\"\r\n" + body + "\x1A\r"));
    // Reading up to the last ten bytes of the expected answer waits for its final line. The empty
    // readFor that follows shows the body line drew no second answer.
    QCOMPARE(client.readUntil(answer.right(10)), answer);
    QCOMPARE(client.readFor(300), QByteArray());
    // Comparing with the starting state shows a refused message stores nothing.
    QCOMPARE(server.state(), phone);
    QCOMPARE(client.exchange("AT"), ok);
}

void TestHandsetServer::messageAfterPrompt() {
    HandsetState phone = testPhone();
    phone.messages.insert(2, {u"STO SENT"_s, u"111"_s, 129, u"GSM"_s, "x"});
    HandsetServer server(phone);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("AT+CMGF=1");
    client.exchange("AT+CMEE=1");
    // Sent alone, the command gets only its echo and the prompt, and the text is typed afterwards.
    QCOMPARE(client.exchange("AT+CMGW=\"5550\",129"), echo("AT+CMGW=\"5550\",129") + "\r\n> ");
    client.write("Hi there\x1A");
    // Slot 2 is taken, so the new message lands in slot 1, the first free one, and keeps the type
    // 129 given with the command.
    QCOMPARE(client.readReply(), "Hi there" + line("+CMGW: 1") + ok);
    QCOMPARE(server.state().messages[1].data, QByteArray("Hi there"));
    QCOMPARE(server.state().messages[1].type, 129);

    // ESC cancels; a full memory refuses.
    client.exchange("AT+CMGW=\"5551\"");
    client.write("never\x1B");
    QCOMPARE(client.readReply(), "never" + ok);
    client.exchange("AT+CMGW=\"5552\"");
    client.write("more\x1A");
    QCOMPARE(client.readReply(), "more" + line("+CMS ERROR: 322"));
    QCOMPARE(server.state().messages.size(), 2);
    // Text that is not hex while HEX is selected is refused.
    client.exchange("AT+CSCS=\"HEX\"");
    // The fixture holds no messages, so the 305 that follows comes from the HEX check and not from
    // a full memory.
    server.setState(testPhone());
    client.exchange("AT+CMGW=\"5553\"");
    client.write("zz\x1A");
    QCOMPARE(client.readReply(), "zz" + line("+CMS ERROR: 305"));
}

void TestHandsetServer::stateChangesAreKept() {
    HandsetServer server(testPhone());
    QList<HandsetState> seen;
    // The list is guarded by a mutex because it is filled by the handler and read by this test.
    std::mutex seenMutex;
    server.setStateChangedHandler([&](const HandsetState& s) {
        std::lock_guard lock(seenMutex);
        seen.append(s);
    });
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("AT+CSCS=\"UCS2\"");
    client.exchange("AT+CPBS=\"SM\"");
    QCOMPARE(client.exchange("AT+CPBW=2,\"12345\",129,\"04100411\""),
             echo("AT+CPBW=2,\"12345\",129,\"04100411\"") + ok);
    client.exchange("AT+CPBR=1,3"); // reading changes nothing
    const HandsetState s = server.state();
    // The entry stores decoded characters ("АБ") and not the hex digits it was written with.
    QCOMPARE(s.memories[u"SM"_s].entries[2], (PhoneBookEntry{u"12345"_s, 129, u"АБ"_s, {}}));
    std::lock_guard lock(seenMutex);
    // Of the four commands, only the phone-book write counts as a change. Selecting a character
    // set or memory and reading give no call, so the handler ran once and saw the final state.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first(), s);

    // A state set from outside is what the phone answers from.
    HandsetState other = testPhone();
    other.identity.manufacturer = u"Other"_s;
    // Replacing the state takes effect for the next command over the open connection, without a
    // restart.
    server.setState(other);
    QCOMPARE(client.exchange("AT+CGMI"), echo("AT+CGMI") + line("Other") + ok);
}

void TestHandsetServer::commandsReceivedInOrder() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.write("\x1B\r");
    client.exchange("AT");
    client.exchange("AT+CMGF=1");
    client.write("AT+CMGW=\"+1\"\r\n0041\x1A\r");
    client.readUntil("OK\r\n");
    client.exchange("at+cgmi");
    // Every line is recorded in arrival order, including the ESC line and the message body with
    // its Ctrl-Z as an entry of its own. The empty line after Ctrl-Z is not recorded.
    QCOMPARE(server.commandsReceived(),
             (QStringList{u"\x1B"_s, u"AT"_s, u"AT+CMGF=1"_s, u"AT+CMGW=\"+1\""_s, u"0041\x1A"_s,
                          u"at+cgmi"_s}));
    // After clearing, only commands received from then on are listed.
    server.clearCommandsReceived();
    client.exchange("AT");
    QCOMPARE(server.commandsReceived(), QStringList{u"AT"_s});
}

void TestHandsetServer::lineWithoutAtGetsNoAnswer() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.write("\x1B\r");
    // A line without "AT" is echoed and then gets no answer at all within the wait.
    QCOMPARE(client.readFor(300), QByteArray("\x1B\r"));
    // An empty line is echoed and not answered either; a LF after CR is ignored.
    client.write("\r\nAT\r\n");
    // The first CR ends an empty line and is echoed alone. The LF after each CR is skipped, so
    // "AT" is not taken as starting with a LF.
    QCOMPARE(client.readReply(), "\r" + echo("AT") + ok);
}

void TestHandsetServer::echoOffFromTheStart() {
    HandsetOptions o;
    o.echo = false;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("AT"), ok);
    // ATE1 is not echoed because echo is still off when it is read; the AT that follows is echoed.
    QCOMPARE(client.exchange("ATE1"), ok);
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
}

void TestHandsetServer::echoInOtherCase() {
    HandsetOptions o;
    o.echoOtherCase = true;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    // The case of each letter is reversed in the echo only. The command is still understood, so
    // lower-case "ucs2" selects UCS2.
    QCOMPARE(client.exchange("at+cgmi"), echo("AT+CGMI") + line("MTK1") + ok);
    QCOMPARE(client.exchange("AT+CSCS=\"ucs2\""), echo("at+cscs=\"UCS2\"") + ok);
}

void TestHandsetServer::rawNames() {
    HandsetOptions o;
    o.rawNames = true;
    HandsetState phone = testPhone();
    phone.memories[u"RC"_s].entries[3] = {u"5"_s, 129, u"Яu"_s, {}};
    HandsetServer server(phone, o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    // With rawNames each name goes out as bytes rather than as the hex digits UCS2 would give. The
    // RC entry added here shows that call lists are affected as well.
    client.exchange("AT+CSCS=\"UCS2\""); // raw names ignore the character set
    client.exchange("AT+CPBS=\"ME\"");
    QCOMPARE(client.exchange("AT+CPBR=1,2"),
             echo("AT+CPBR=1,2") +
                 line("+CPBR: 1,\"79161234501\",145,\"\x04\x10\x04=\x04=\x04\x30\"") +
                 line("+CPBR: 2,\"2345678\",129,\"Bob\"") + ok);
    client.exchange("AT+CPBS=\"RC\"");
    QCOMPARE(client.exchange("AT+CPBR=3"),
             echo("AT+CPBR=3") + line("+CPBR: 3,\"5\",129,\"\x04/u\"") + ok);
}

void TestHandsetServer::rangeShape_data() {
    QTest::addColumn<RangeShape>("shape");
    QTest::addColumn<QByteArray>("reply");
    // Each shape changes only the reply to the range query; the 1-10 range of ME stays the same.
    QTest::newRow("standard") << RangeShape::Standard << QByteArray("+CPBR: (1-10),12,8");
    QTest::newRow("range only") << RangeShape::RangeOnly << QByteArray("+CPBR: (1-10)");
    QTest::newRow("no parentheses") << RangeShape::NoParentheses << QByteArray("+CPBR: 1-10,12,8");
    QTest::newRow("empty") << RangeShape::Empty << QByteArray("+CPBR: ()");
    QTest::newRow("single") << RangeShape::Single << QByteArray("+CPBR: (1)");
    QTest::newRow("extra fields") << RangeShape::ExtraFields
                                  << QByteArray("+CPBR: (1-10),12,8,,,,40,20");
}

void TestHandsetServer::rangeShape() {
    QFETCH(RangeShape, shape);
    QFETCH(QByteArray, reply);
    HandsetOptions o;
    o.rangeShape = shape;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("AT+CPBS=\"ME\"");
    QCOMPARE(client.exchange("AT+CPBR=?"), echo("AT+CPBR=?") + line(reply) + ok);
}

void TestHandsetServer::silentFor() {
    HandsetOptions o;
    // Prefixes match whatever the case: "at+cpbr=" silences "AT+CPBR=1,10" and "AT+CGMM" silences
    // "at+cgmm". A silenced command gets its echo and no answer at all.
    o.silentFor = {u"at+cpbr="_s, u"AT+CGMM"_s};
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.write("AT+CPBR=1,10\r");
    QCOMPARE(client.readFor(300), echo("AT+CPBR=1,10"));
    client.write("at+cgmm\r");
    QCOMPARE(client.readFor(300), echo("at+cgmm"));
    QCOMPARE(client.exchange("AT+CPBS?"), echo("AT+CPBS?") + line("+CPBS: \"SM\",1,3") + ok);
    // A silenced write changes nothing.
    o.silentFor = {u"AT+CPBW"_s};
    // Options are replaced while the server runs. Comparing the state with the fixture shows the
    // silenced erase did not run.
    server.setOptions(o);
    client.write("AT+CPBW=1\r");
    client.readFor(200);
    QCOMPARE(server.state(), testPhone());
}

void TestHandsetServer::errorFor_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    // The configured text takes the place of the whole answer, with no OK after it. The prefix
    // match ignores case, as the "cme" row shows, and an empty text is sent as ERROR.
    QTest::newRow("plain") << u"AT+CPBR="_s << u"ERROR"_s << QByteArray("AT+CPBR=1,3")
                           << QByteArray("ERROR");
    QTest::newRow("cme") << u"at+cscs"_s << u"+CME ERROR: 3"_s << QByteArray("AT+CSCS=\"UCS2\"")
                         << QByteArray("+CME ERROR: 3");
    QTest::newRow("empty text means ERROR")
        << u"AT+CGMI"_s << QString() << QByteArray("at+cgmi") << QByteArray("ERROR");
}

void TestHandsetServer::errorFor() {
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    HandsetOptions o;
    o.errorFor = {{prefix, text}};
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange(command), echo(command) + line(reply));
    // Only commands matching the prefix are affected; AT still gets its usual answer.
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
}

void TestHandsetServer::delayBeforeAnswer() {
    HandsetOptions o;
    o.delayMs = 300;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.write("AT\r");
    QElapsedTimer timer;
    timer.start();
    // The echo comes at once; the answer only after the delay.
    QCOMPARE(client.readUntil("\r"), echo("AT"));
    QCOMPARE(client.readReply(), ok);
    QVERIFY2(timer.elapsed() >= 300, qPrintable(QString::number(timer.elapsed())));
}

void TestHandsetServer::lineRate() {
    HandsetState phone = testPhone();
    PhoneMemory& me = phone.memories[u"ME"_s];
    // The capacity is raised to 100 so that AT+CPBR=1,100 is a valid range returning 100 lines.
    me.capacity = 100;
    for (int i = 1; i <= 100; ++i)
        me.entries[i] = {u"1234567890"_s, 129, u"Name"_s, {}};
    HandsetOptions o;
    o.bytesPerSecond = 10000;
    HandsetServer server(phone, o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("AT+CPBS=\"ME\"");
    QElapsedTimer timer;
    timer.start();
    const QByteArray reply = client.exchange("AT+CPBR=1,100");
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(reply.count("+CPBR:"), 100);
    // At 10000 bytes a second the reply, echo included, cannot arrive faster than
    // its size allows: each byte comes once it would have crossed the line.
    const qint64 floorMs = reply.size() * 1000 / o.bytesPerSecond - 1;
    QVERIFY2(elapsed >= floorMs, qPrintable(u"%1 bytes in %2 ms"_s.arg(reply.size()).arg(elapsed)));
}

void TestHandsetServer::chunkedWrites_data() {
    QTest::addColumn<int>("chunk");
    QTest::newRow("1 byte") << 1;
    QTest::newRow("3 bytes") << 3;
}

void TestHandsetServer::chunkedWrites() {
    QFETCH(int, chunk);
    QTemporaryDir dir;
    HandsetOptions o;
    o.chunkBytes = chunk;
    o.chunkGapMs = 2;
    o.logPath = dir.filePath(u"log"_s);
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("at+cgmi"), echo("at+cgmi") + line("MTK1") + ok);
    // Stopping the server before the log is read makes sure every write it made has been recorded.
    server.stop();
    // Every write the phone made holds at most `chunk` bytes; together they are the reply.
    QFile log(o.logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QByteArrayList writes;
    // Lines containing " > " are the phone's writes, with CR and LF escaped as "\r" and "\n".
    // These are turned back into bytes so each write's true size can be checked.
    for (const QByteArray& l : log.readAll().split('\n')) {
        const qsizetype at = l.indexOf(" > ");
        if (at >= 0)
            writes.append(l.mid(at + 3));
    }
    QByteArray joined;
    for (const QByteArray& w : writes) {
        const QByteArray raw = QByteArray(w).replace("\\r", "\r").replace("\\n", "\n");
        QVERIFY2(raw.size() <= chunk, w.constData());
        joined += raw;
    }
    QCOMPARE(joined, echo("at+cgmi") + line("MTK1") + ok);
    if (chunk == 1)
        QVERIFY(writes.contains("\\r") && writes.contains("\\n")); // CR LF split in the middle
}

void TestHandsetServer::unsolicitedLines() {
    HandsetOptions o;
    // Every second command gets unsolicited lines: one before its echo and one before its final
    // result, taken in turn from a list. The fourth command therefore gets "+CREG: 1" and then
    // "RING".
    o.unsolicitedEvery = 2;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
    // Second command: one line before the echo, another before the final result.
    QCOMPARE(client.exchange("at+cgmi"),
             line("RING") + echo("at+cgmi") + line("MTK1") + line("+CMTI: \"SM\",1") + ok);
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
    QCOMPARE(client.exchange("AT"), line("+CREG: 1") + echo("AT") + line("RING") + ok);
}

void TestHandsetServer::hangUpAfterLines() {
    QTemporaryDir dir;
    HandsetOptions o;
    o.hangUpAfterLines = 3;
    o.linkPath = dir.filePath(u"phone"_s);
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("AT"), echo("AT") + ok); // line 1
    client.exchange("AT+CPBS=\"ME\"");                // line 2
    client.write("AT+CPBR=1,10\r");
    // Line 3 is the first entry; then the line goes dead in mid-reply.
    QCOMPARE(client.readUntil("\"Bob\""),
             echo("AT+CPBR=1,10") + line("+CPBR: 1,\"79161234501\",145,\"????\""));
    QVERIFY(client.waitForHangUp());
    // After the hang-up the server stops serving and removes the link it made.
    QVERIFY(!server.isServing());
    // The device is gone, and so is the link to it.
    QVERIFY(!QFileInfo(o.linkPath).isSymLink());
}

void TestHandsetServer::stallInMidReply() {
    HandsetOptions o;
    // The count is the same as in hangUpAfterLines. The 250 ms read ends inside the 400 ms
    // silence, so it sees only the first entry.
    o.stallAfterLines = 3;
    o.stallMs = 400;
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("AT");             // line 1
    client.exchange("AT+CPBS=\"ME\""); // line 2
    client.write("AT+CPBR=1,10\r");
    // Line 3 is the first entry; the rest comes only after the silence.
    QCOMPARE(client.readFor(250),
             echo("AT+CPBR=1,10") + line("+CPBR: 1,\"79161234501\",145,\"????\""));
    const QByteArray rest = client.readReply();
    QVERIFY2(rest.startsWith(line("+CPBR: 2,\"2345678\",129,\"Bob\"")), rest.constData());
    QVERIFY(rest.endsWith(ok));
    // Once only: the next reply comes whole and at once.
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
}

void TestHandsetServer::babbleUntilClientGoesAway() {
    QTemporaryDir dir;
    HandsetOptions o;
    // A command starting with AT+CPBR sets off the babble line every 5 ms. Waiting for twenty
    // copies in a row proves the repetition runs on.
    o.babbleAfter = u"AT+CPBR"_s;
    o.babbleLine = u"+CREG: 1"_s;
    o.babbleIntervalMs = 5;
    o.logPath = dir.filePath(u"log"_s);
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    {
        PtyClient client(server.devicePath());
        client.exchange("AT+CPBS=\"SM\"");
        client.write("AT+CPBR=1\r");
        const QByteArray babble = client.readUntil(line("+CREG: 1").repeated(20));
        QVERIFY(babble.contains(line("+CREG: 1").repeated(20)));
        // The phone still answers while it babbles.
        client.write("AT+CGMI\r");
        QVERIFY(client.readUntil("MTK1").contains("MTK1"));
    }
    // Once the client has gone, the babbling stops and a new client finds a quiet line.
    QByteArray logText;
    // The log is polled up to 100 times at 50 ms intervals, about five seconds, for the note that
    // babbling has stopped, before a new client is opened.
    for (int i = 0; i < 100 && !logText.contains("babbling stops"); ++i) {
        QTest::qWait(50);
        QFile log(o.logPath);
        log.open(QIODevice::ReadOnly);
        logText = log.readAll();
    }
    QVERIFY(logText.contains("babbling stops"));
    PtyClient again(server.devicePath());
    // The new client hears nothing for 200 ms, so no babble is left over from before.
    QCOMPARE(again.readFor(200), QByteArray());
    QCOMPARE(again.exchange("AT"), echo("AT") + ok);
}

void TestHandsetServer::lineEnds_data() {
    QTest::addColumn<LineEnd>("end");
    QTest::addColumn<QByteArray>("expected");
    // The echo keeps the command's own CR; every line sent, unsolicited ones
    // included, is framed by the chosen end.
    QTest::newRow("cr lf") << LineEnd::CrLf
                           << QByteArray("\r\nRING\r\nat+cgmi\r\r\nMTK1\r\n\r\nRING\r\n\r\nOK\r\n");
    QTest::newRow("lf cr") << LineEnd::LfCr
                           << QByteArray("\n\rRING\n\rat+cgmi\r\n\rMTK1\n\r\n\rRING\n\r\n\rOK\n\r");
    QTest::newRow("cr") << LineEnd::Cr << QByteArray("\rRING\rat+cgmi\r\rMTK1\r\rRING\r\rOK\r");
    QTest::newRow("lf") << LineEnd::Lf << QByteArray("\nRING\nat+cgmi\r\nMTK1\n\nRING\n\nOK\n");
}

void TestHandsetServer::lineEnds() {
    QFETCH(LineEnd, end);
    QFETCH(QByteArray, expected);
    HandsetOptions o;
    o.lineEnd = end;
    // Every command gets the unsolicited lines, so one command shows the framing both before the
    // echo and before OK.
    o.unsolicitedEvery = 1;
    o.unsolicitedLines = {u"RING"_s};
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.write("at+cgmi\r");
    QByteArray got;
    // Reading stops at the expected length or after 500 ms of silence, so a short reply fails the
    // compare instead of hanging the test.
    while (got.size() < expected.size()) {
        const QByteArray more = client.readFor(500);
        if (more.isEmpty())
            break;
        got += more;
    }
    QCOMPARE(got, expected);
}

void TestHandsetServer::commandRecordIsBounded() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    client.exchange("ATE0");
    // Lines without "AT" get no answer at all while echo is off.
    const qsizetype n = HandsetServer::maxCommandsKept + 5;
    QByteArray noise;
    QStringList sent{u"ATE0"_s};
    for (qsizetype i = 0; i < n; ++i) {
        noise += "x" + QByteArray::number(i) + '\r';
        sent.append(u"x"_s + QString::number(i));
    }
    client.write(noise);
    QCOMPARE(client.exchange("AT", 30000), ok);
    sent.append(u"AT"_s);
    // Only the newest maxCommandsKept lines remain, ATE0 and the first noise lines dropped, with
    // the closing AT last.
    QCOMPARE(server.commandsReceived(), sent.mid(sent.size() - HandsetServer::maxCommandsKept));
}

void TestHandsetServer::garbageAndOverlongLine() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    // Bytes of every value, without CR: no answer, no crash; the next CR ends the line.
    QByteArray garbage;
    // Every byte value except CR and LF goes in, 254 bytes, so the line stays open until the CR
    // sent next. The readFor discards whatever that line may produce.
    for (int i = 0; i < 256; ++i) {
        if (i != '\r' && i != '\n')
            garbage.append(char(i));
    }
    client.write(garbage);
    client.write("\r");
    client.readFor(300);
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
    // A line longer than the input buffer: ERROR, and the phone is back at the next CR.
    client.write(QByteArray(200 * 1024, 'A'));
    client.write("\r");
    // The overlong line gets only ERROR, without its echo, and the next line is handled normally.
    QCOMPARE(client.readReply(), error);
    QCOMPARE(client.exchange("AT"), echo("AT") + ok);
}

void TestHandsetServer::clientComesAndGoes() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    // Three connections opened and closed in turn each find the phone answering.
    for (int i = 0; i < 3; ++i) {
        PtyClient client(server.devicePath());
        QVERIFY(client.isOpen());
        QCOMPARE(client.exchange("AT"), echo("AT") + ok);
    }
    // The session (echo, character set) is the phone's, not the connection's.
    {
        PtyClient client(server.devicePath());
        client.exchange("ATE0");
    }
    // The ATE0 sent by the closed connection still holds, so the new client's AT gets no echo.
    PtyClient client(server.devicePath());
    QCOMPARE(client.exchange("AT"), ok);
}

void TestHandsetServer::optionsChangeWhileServing() {
    HandsetServer server(testPhone());
    QVERIFY(server.start());
    PtyClient client(server.devicePath());
    // The fixture's SM has range 1-3 with limits of 20 and 14.
    QCOMPARE(client.exchange("AT+CPBR=?"), echo("AT+CPBR=?") + line("+CPBR: (1-3),20,14") + ok);
    // options() returns a copy. Changing it does nothing until setOptions, which applies to the
    // very next command.
    HandsetOptions o = server.options();
    o.rangeShape = RangeShape::RangeOnly;
    o.errorFor = {{u"AT+CGMI"_s, u"+CME ERROR: 10"_s}};
    server.setOptions(o);
    QCOMPARE(client.exchange("AT+CPBR=?"), echo("AT+CPBR=?") + line("+CPBR: (1-3)") + ok);
    QCOMPARE(client.exchange("AT+CGMI"), echo("AT+CGMI") + line("+CME ERROR: 10"));
}

void TestHandsetServer::logRecordsCommandsAndBytes() {
    QTemporaryDir dir;
    HandsetOptions o;
    o.logPath = dir.filePath(u"handset.log"_s);
    HandsetServer server(testPhone(), o);
    QVERIFY(server.start());
    {
        PtyClient client(server.devicePath());
        client.write("\x1B\r");
        client.exchange("AT");
    }
    server.stop();
    QFile log(o.logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArrayList lines = log.readAll().split('\n');
    // Each line starts with a 23-character timestamp, a space, a direction mark and another space.
    // '<' marks a received line, '>' bytes written, and '*' is also accepted.
    static const QRegularExpression stamp(uR"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [<>*] )"_s);
    QByteArrayList events;
    for (const QByteArray& l : lines) {
        if (l.isEmpty())
            continue;
        QVERIFY2(stamp.match(QString::fromLatin1(l)).hasMatch(), l.constData());
        // mid(24) drops the timestamp and its space, leaving the mark and the escaped text, for
        // example "> AT\r".
        events.append(l.mid(24));
    }
    QVERIFY(events.contains("< \\x1B"));
    QVERIFY(events.contains("> \\x1B\\r"));
    QVERIFY(events.contains("< AT"));
    QVERIFY(events.contains("> AT\\r"));
    QVERIFY(events.contains("> \\r\\nOK\\r\\n"));
}

void TestHandsetServer::linkToDevice() {
    QTemporaryDir dir;
    HandsetOptions o;
    o.linkPath = dir.filePath(u"phone"_s);
    {
        HandsetServer server(testPhone(), o);
        QVERIFY(server.start());
        QCOMPARE(server.linkPath(), o.linkPath);
        // The link points at the pty device, and a client can open the phone through the link as
        // well as through the device path.
        QCOMPARE(QFileInfo(o.linkPath).symLinkTarget(), server.devicePath());
        PtyClient client(o.linkPath);
        QCOMPARE(client.exchange("AT"), echo("AT") + ok);
    }
    // The server was destroyed at the end of the block, and the link went with it.
    QVERIFY(!QFileInfo(o.linkPath).isSymLink());
    // A file that is not a link is never replaced.
    QFile plain(o.linkPath);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    HandsetServer server(testPhone(), o);
    QString error;
    // start returns false and names the reason in the error string, and the file's contents are
    // left untouched.
    QVERIFY(!server.start(&error));
    QVERIFY(error.contains(u"not a link"_s));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("keep"));
}

// QtTest entry point without a GUI application. The moc include is needed because the class with
// Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestHandsetServer)
#include "test_handsetserver.moc"
