// kelvor-handset as a program: its command line, and its state file and log on disk.
#include "sim/HandsetCommandLine.h"
#include "sim/HandsetState.h"
#include "tests/sim/PtyClient.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// The program path comes from an environment variable; initTestCase stops the run if it names no
// executable file.
QString program() {
    return qEnvironmentVariable("KELVOR_HANDSET");
}

// A running kelvor-handset; stopped with SIGTERM when it goes out of scope.
class HandsetProcess {
public:
    // waitForStarted's result is not checked here. A failed start shows up later as an empty
    // devicePath or a -1 from waitForExit.
    explicit HandsetProcess(const QStringList& arguments) {
        m_process.start(program(), arguments);
        m_process.waitForStarted();
    }
    ~HandsetProcess() { stop(); }

    // The device path it prints once it serves; empty when it did not start.
    QString devicePath() {
        // Waits until a full line is ready, the process has stopped running, or 10 seconds pass
        // with no output. readLine then returns an empty line when nothing came.
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               m_process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    // Stops it as the demo does; its exit code.
    int stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // Ten seconds for a clean exit after SIGTERM; after that the process is killed.
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
        // A crash or a kill gives -1, so a test that expects 0 also proves the program shut down
        // by itself.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    int waitForExit() {
        if (!m_process.waitForFinished(10000))
            return -1;
        return m_process.exitCode();
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

// Reads until `marker` came, or nothing more comes.
QByteArray exchange(PtyClient& client, QByteArrayView command, QByteArrayView marker = "OK\r\n") {
    client.write(command);
    client.write("\r");
    return client.readUntil(marker);
}

HandsetOptions withLink(const std::function<void(HandsetOptions&)>& change) {
    HandsetOptions o;
    // Matches the "--link /run/phone" that commandLine puts before every row's arguments, so each
    // expected options value needs to state only what its row changes.
    o.linkPath = u"/run/phone"_s;
    change(o);
    return o;
}

} // namespace

class TestHandsetProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void badCommandLine_data();
    void badCommandLine();
    void badCommandLineEndsTheProgram();
    void stateSavedAfterEveryChangeAndReloaded();
    void stateFileShowsCallsForwardingClockAndMessages();
    void damagedStateFileIsRefused();
    void optionsReachThePhone();
};

void TestHandsetProgram::initTestCase() {
    QVERIFY2(QFileInfo(program()).isExecutable(), "KELVOR_HANDSET names no program");
}

void TestHandsetProgram::commandLine_data() {
    QTest::addColumn<QStringList>("arguments"); // after --link /run/phone
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QString>("statePath");

    QTest::newRow("defaults") << QStringList{} << withLink([](auto&) {}) << QString();
    QTest::newRow("files") << QStringList{u"--state"_s, u"s.json"_s, u"--log"_s, u"h.log"_s}
                           << withLink([](auto& o) { o.logPath = u"h.log"_s; }) << u"s.json"_s;
    QTest::newRow("manners")
        << QStringList{u"--no-echo"_s,
                       u"--echo-other-case"_s,
                       u"--raw-names"_s,
                       u"--line-end"_s,
                       u"lfcr"_s,
                       u"--range-shape"_s,
                       u"no-parentheses"_s,
                       u"--silent-for"_s,
                       u"AT+CGMM"_s,
                       u"--silent-for"_s,
                       u"at+cops"_s,
                       u"--error-for"_s,
                       u"AT+CPBR==>+CME ERROR: 3"_s,
                       u"--error-for"_s,
                       u"AT+CSCS=>"_s}
        << withLink([](auto& o) {
               o.echo = false;
               o.echoOtherCase = true;
               o.rawNames = true;
               o.lineEnd = LineEnd::LfCr;
               o.rangeShape = RangeShape::NoParentheses;
               // The --silent-for prefixes are kept as typed, lower case included.
               o.silentFor = {u"AT+CGMM"_s, u"at+cops"_s};
               o.errorFor = {{u"AT+CPBR="_s, u"+CME ERROR: 3"_s}, {u"AT+CSCS"_s, QString()}};
           })
        << QString();
    QTest::newRow("call lists") << QStringList{u"--call-time-shape"_s,
                                               u"one-field"_s,
                                               u"--blank-after-comma"_s,
                                               u"--refuse-memory"_s,
                                               u"rc"_s,
                                               u"--refuse-memory"_s,
                                               u"MC"_s,
                                               u"--refuse-memory"_s,
                                               u"RC"_s}
                                << withLink([](auto& o) {
                                       o.callTimeShape = CallTimeShape::OneField;
                                       o.blankAfterComma = true;
                                       // "rc" and the later "RC" end up as the single name "RC",
                                       // listed before "MC".
                                       o.refusedMemories = {u"RC"_s, u"MC"_s};
                                   })
                                << QString();
    QTest::newRow("call time shape none")
        << QStringList{u"--call-time-shape"_s, u"none"_s}
        << withLink([](auto& o) { o.callTimeShape = CallTimeShape::None; }) << QString();
    QTest::newRow("call time shape two-fields")
        << QStringList{u"--call-time-shape"_s, u"two-fields"_s}
        << withLink([](auto& o) { o.callTimeShape = CallTimeShape::TwoFields; }) << QString();
    QTest::newRow("timing") << QStringList{u"--delay"_s, u"20"_s, u"--line-rate"_s, u"11520"_s,
                                           u"--chunk"_s, u"3"_s,  u"--chunk-gap"_s, u"5"_s}
                            << withLink([](auto& o) {
                                   o.delayMs = 20;
                                   // --line-rate fills bytesPerSecond.
                                   o.bytesPerSecond = 11520;
                                   o.chunkBytes = 3;
                                   o.chunkGapMs = 5;
                               })
                            << QString();
    QTest::newRow("faults") << QStringList{u"--unsolicited-every"_s,
                                           u"2"_s,
                                           u"--unsolicited-line"_s,
                                           u"RING"_s,
                                           u"--unsolicited-line"_s,
                                           u"+CMTI: \"ME\",4"_s,
                                           u"--hang-up-after"_s,
                                           u"7"_s,
                                           u"--stall-after"_s,
                                           u"4"_s,
                                           u"--stall"_s,
                                           u"300"_s,
                                           u"--babble-after"_s,
                                           u"AT+CPBR"_s,
                                           u"--babble-line"_s,
                                           u"XXXX"_s,
                                           u"--babble-interval"_s,
                                           u"5"_s}
                            << withLink([](auto& o) {
                                   o.unsolicitedEvery = 2;
                                   o.unsolicitedLines = {u"RING"_s, u"+CMTI: \"ME\",4"_s};
                                   o.hangUpAfterLines = 7;
                                   o.stallAfterLines = 4;
                                   o.stallMs = 300;
                                   o.babbleAfter = u"AT+CPBR"_s;
                                   o.babbleLine = u"XXXX"_s;
                                   o.babbleIntervalMs = 5;
                               })
                            << QString();
    const std::pair<QString, RangeShape> shapes[] = {{u"standard"_s, RangeShape::Standard},
                                                     {u"range-only"_s, RangeShape::RangeOnly},
                                                     {u"empty"_s, RangeShape::Empty},
                                                     {u"single"_s, RangeShape::Single},
                                                     {u"extra-fields"_s, RangeShape::ExtraFields}};
    for (const auto& [name, shape] : shapes) {
        // One row per --range-shape name, so each accepted spelling is checked against its enum
        // value.
        QTest::addRow("range shape %s", qPrintable(name))
            << QStringList{u"--range-shape"_s, name}
            << withLink([shape](auto& o) { o.rangeShape = shape; }) << QString();
    }
    const std::pair<QString, LineEnd> ends[] = {
        {u"crlf"_s, LineEnd::CrLf}, {u"cr"_s, LineEnd::Cr}, {u"lf"_s, LineEnd::Lf}};
    for (const auto& [name, end] : ends) {
        // The same for each --line-end name; "lfcr" is covered by the "manners" row.
        QTest::addRow("line end %s", qPrintable(name))
            << QStringList{u"--line-end"_s, name} << withLink([end](auto& o) { o.lineEnd = end; })
            << QString();
    }
}

void TestHandsetProgram::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(HandsetOptions, options);
    QFETCH(QString, statePath);
    const HandsetCommandLine cl = HandsetCommandLine::parse(
        QStringList{u"kelvor-handset"_s, u"--link"_s, u"/run/phone"_s} + arguments);
    QCOMPARE(cl.error, QString());
    QVERIFY(!cl.help);
    QCOMPARE(cl.statePath, statePath);
    // The whole options value must match, so any field the row did not expect to change must keep
    // its default.
    QVERIFY(cl.options == options);
}

void TestHandsetProgram::badCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // the start of the message

    QTest::newRow("not a number") << QStringList{u"--delay"_s, u"soon"_s}
                                  << u"--delay needs a number from 0 to 600000, not \"soon\""_s;
    QTest::newRow("out of range") << QStringList{u"--babble-interval"_s, u"0"_s}
                                  << u"--babble-interval needs a number from 1 to"_s;
    QTest::newRow("unknown shape")
        << QStringList{u"--range-shape"_s, u"round"_s} << u"unknown --range-shape \"round\""_s;
    QTest::newRow("unknown line end")
        << QStringList{u"--line-end"_s, u"crcr"_s} << u"unknown --line-end \"crcr\""_s;
    QTest::newRow("unknown call time shape")
        << QStringList{u"--call-time-shape"_s, u"three-fields"_s}
        << u"unknown --call-time-shape \"three-fields\""_s;
    QTest::newRow("unknown memory to refuse")
        << QStringList{u"--refuse-memory"_s, u"FD"_s}
        << u"unknown --refuse-memory \"FD\" (known: ME, SM, RC, LD, MC)"_s;
    QTest::newRow("error without text")
        << QStringList{u"--error-for"_s, u"AT+CGMI"_s} << u"--error-for needs PREFIX=>TEXT"_s;
    QTest::newRow("stray argument")
        << QStringList{u"phone.json"_s} << u"unexpected argument: phone.json"_s;
    QTest::newRow("unknown option") << QStringList{u"--fast"_s} << u"Unknown option"_s;
}

void TestHandsetProgram::badCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const HandsetCommandLine cl =
        HandsetCommandLine::parse(QStringList{u"kelvor-handset"_s} + arguments);
    // Only the start of the message is fixed, so a row can leave out a range's upper bound or
    // other detail that follows.
    QVERIFY2(cl.error.startsWith(error), qPrintable(cl.error));
}

void TestHandsetProgram::badCommandLineEndsTheProgram() {
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    HandsetProcess handset({u"--link"_s, link, u"--line-rate"_s, u"fast"_s});
    // A bad command line ends the program with exit code 2, without creating the link.
    QCOMPARE(handset.waitForExit(), 2);
    QVERIFY2(handset.errors().contains(u"--line-rate needs a number"_s), "no message");
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestHandsetProgram::stateSavedAfterEveryChangeAndReloaded() {
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    const QString statePath = dir.filePath(u"phone.json"_s);
    const QString logPath = dir.filePath(u"handset.log"_s);
    const QStringList arguments{u"--link"_s, link, u"--state"_s, statePath, u"--log"_s, logPath};
    const QByteArray write = "AT+CPBW=3,\"+79990001122\",145,\"041F04510442\"";
    {
        HandsetProcess handset(arguments);
        // The program prints a device path under /dev/ once it serves, and it serves only after
        // the state file exists.
        QVERIFY(handset.devicePath().startsWith(u"/dev/"_s));
        // A state file that is not there yet starts as the demo phone.
        QCOMPARE(*HandsetState::load(statePath), HandsetState::demo());

        PtyClient client(link);
        QVERIFY(client.isOpen());
        // UCS2 makes the name in the write below a hex string, and the phone must store it as the
        // name the test expects in the entry.
        exchange(client, "AT+CSCS=\"UCS2\"");
        exchange(client, "AT+CPBS=\"SM\"");
        // Writing a number that starts with "+" and has type 145; the expected entry keeps that
        // "+".
        QVERIFY(exchange(client, write).endsWith("\r\nOK\r\n"));
        // Saved before the answer went out.
        HandsetState expected = HandsetState::demo();
        expected.memories[u"SM"_s].entries[3] = {u"+79990001122"_s, 145, u"Пёт"_s, {}};
        QCOMPARE(*HandsetState::load(statePath), expected);

        // CPBW with only an index erases that slot; the state file must lose it at once.
        QVERIFY(exchange(client, "AT+CPBW=1").endsWith("\r\nOK\r\n"));
        expected.memories[u"SM"_s].entries.remove(1);
        QCOMPARE(*HandsetState::load(statePath), expected);
        exchange(client, "AT+CPBR=1,5"); // reading changes nothing
        // Reading is also checked against the file, so a save that changes anything on a read
        // would show here.
        QCOMPARE(*HandsetState::load(statePath), expected);
        client.close();
        // Exit code 0 after SIGTERM, and the link removed, count as a clean shutdown.
        QCOMPARE(handset.stop(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // The next start answers from the file.
    HandsetProcess handset(arguments);
    // Same arguments, same state file: this run must start from the file, not from the demo phone.
    QVERIFY(!handset.devicePath().isEmpty());
    PtyClient client(link);
    exchange(client, "AT+CSCS=\"UCS2\"");
    exchange(client, "AT+CPBS=\"SM\"");
    // This run was not told --no-echo, so the reply starts with the command echoed with its CR.
    QCOMPARE(exchange(client, "AT+CPBR=3"),
             "AT+CPBR=3\r\r\n+CPBR: 3,\"+79990001122\",145,\"041F04510442\"\r\n\r\nOK\r\n");
    QVERIFY(exchange(client, "AT+CMEE=1").endsWith("OK\r\n"));
    // Slot 1 was erased in the first run. There is no OK to wait for, so the error line is the
    // marker.
    QCOMPARE(exchange(client, "AT+CPBR=1", "\r\n+CME ERROR: 22\r\n"),
             "AT+CPBR=1\r\r\n+CME ERROR: 22\r\n");
    client.close();
    QCOMPARE(handset.stop(), 0);

    // Both runs are in the log, each command and each byte sent with its time.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Both runs write to the same log file, so lines from each must be present.
    const QString text = QString::fromLatin1(log.readAll());
    static const QRegularExpression stamp(uR"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"_s,
                                          QRegularExpression::MultilineOption);
    QVERIFY(text.contains(u"< AT+CPBR=3\n"_s));
    // Sent bytes are logged with CR and LF written out as "\r" and "\n". Either form is accepted:
    // the entry line logged on its own, or with the blank line before it.
    QVERIFY(text.contains(u"> +CPBR: 3,\"+79990001122\",145,\"041F04510442\"\\r\\n"_s) ||
            text.contains(u"> \\r\\n+CPBR: 3,\"+79990001122\",145,\"041F04510442\"\\r\\n"_s));
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
}

void TestHandsetProgram::stateFileShowsCallsForwardingClockAndMessages() {
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    const QString statePath = dir.filePath(u"phone.json"_s);
    HandsetProcess handset({u"--link"_s, link, u"--state"_s, statePath});
    QVERIFY(!handset.devicePath().isEmpty());
    PtyClient client(link);
    QVERIFY(client.isOpen());
    HandsetState expected = HandsetState::demo();

    // A call erased from the dialled list.
    QVERIFY(exchange(client, "AT+CPBS=\"LD\"").endsWith("\r\nOK\r\n"));
    QVERIFY(exchange(client, "AT+CPBW=2").endsWith("\r\nOK\r\n"));
    // Each change is checked against the file before the next one, so a save that lagged one step
    // behind would fail.
    expected.memories[u"LD"_s].entries.remove(2);
    QCOMPARE(*HandsetState::load(statePath), expected);

    // Forwarding registered, then erased the way the program asks for it.
    QVERIFY(exchange(client, "at+ccfc=0,3,\"+12345\"").endsWith("\r\nOK\r\n"));
    // The number starts with "+" and no type was sent, so the phone stores it with type 145. The 7
    // and the 20 are stored with the entry although the command did not send them.
    expected.forwarding.insert(0, {true, u"+12345"_s, 145, 7, 20});
    QCOMPARE(*HandsetState::load(statePath), expected);
    // The erase names the same number; afterwards the reason's entry must be gone entirely, not
    // kept as inactive.
    QVERIFY(exchange(client, "at+ccfc=0,4,\"+12345\"").endsWith("\r\nOK\r\n"));
    expected.forwarding.remove(0);
    QCOMPARE(*HandsetState::load(statePath), expected);

    // The clock set as the program sets it: no zone; the phone keeps it as an offset
    // from the host's clock.
    const QDateTime set(QDate(2006, 5, 20), QTime(14, 3, 9));
    QVERIFY(exchange(client, "at+cclk=\"06/05/20,14:03:09\"").endsWith("\r\nOK\r\n"));
    // The offset is measured against the real clock just after the set, so up to 5 seconds of
    // drift between the phone's reading and this one are allowed.
    const qint64 offset = QDateTime::currentDateTime().secsTo(set);
    const HandsetState clock = *HandsetState::load(statePath);
    QVERIFY2(qAbs(clock.clockOffsetSeconds - offset) <= 5,
             qPrintable(QString::number(clock.clockOffsetSeconds - offset)));
    QCOMPARE(clock.clockZone, 0);
    // The measured offset is copied into the expected state, so the exact comparisons that follow
    // do not depend on timing.
    expected.clockOffsetSeconds = clock.clockOffsetSeconds;

    // A message stored as the program stores it.
    exchange(client, "AT+CMGF=1");
    exchange(client, "AT+CSCS=\"HEX\"");
    // The CR after the command ends it and brings the prompt; the lone LF is not treated as text.
    // Then the hex text and Ctrl-Z end the message, all sent in one write without waiting for the
    // "> ".
    client.write("AT+CMGW=\"+12345\"\r\n00480069\x1A\r");
    QVERIFY(client.readUntil("OK\r\n").contains("\r\n+CMGW: 1\r\n"));
    // In HEX mode the message is kept as its hex bytes with the charset named, and a new written
    // message gets status "STO UNSENT".
    expected.messages.insert(1, {u"STO UNSENT"_s, u"+12345"_s, 145, u"HEX"_s, "00480069"});
    QCOMPARE(*HandsetState::load(statePath), expected);
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Checks the file's own text, so the JSON keys, string values and the ": " spacing are part of
    // what the state file must look like.
    for (const char* field :
         {"\"index\": 1", "\"status\": \"STO UNSENT\"", "\"number\": \"+12345\"", "\"type\": 145",
          "\"charset\": \"HEX\"", "\"data\": \"00480069\""})
        QVERIFY2(text.contains(field), field);
    client.close();
    QCOMPARE(handset.stop(), 0);
}

void TestHandsetProgram::damagedStateFileIsRefused() {
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    const QString statePath = dir.filePath(u"phone.json"_s);
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"battery": {"level": 140}})");
    file.close();
    HandsetProcess handset({u"--link"_s, link, u"--state"_s, statePath});
    // A state file that does not load ends the program with exit code 1; a bad command line gives
    // 2.
    QCOMPARE(handset.waitForExit(), 1);
    const QString errors = handset.errors();
    // The message names the file and the JSON path of the bad field.
    QVERIFY2(errors.contains(statePath + u": battery.level: must be between 0 and 100"_s),
             qPrintable(errors));
    QVERIFY(!QFileInfo(link).isSymLink());
    // The file is left as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The program must not overwrite a file it could not load.
    QCOMPARE(file.readAll(), QByteArray(R"({"battery": {"level": 140}})"));
}

void TestHandsetProgram::optionsReachThePhone() {
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    HandsetProcess handset({u"--link"_s, link, u"--no-echo"_s, u"--line-end"_s, u"lf"_s,
                            u"--error-for"_s, u"AT+CGMM=>+CME ERROR: 3"_s, u"--refuse-memory"_s,
                            u"RC"_s, u"--call-time-shape"_s, u"one-field"_s,
                            u"--blank-after-comma"_s});
    QVERIFY(!handset.devicePath().isEmpty());
    PtyClient client(link);
    // --no-echo removes the echo and --line-end lf makes every line end a lone LF, so the markers
    // here end in "\n".
    QCOMPARE(exchange(client, "AT", "OK\n"), "\nOK\n");
    QCOMPARE(exchange(client, "at+cgmi", "OK\n"), "\nMTK1\n\nOK\n");
    // The configured error text replaces the answer to AT+CGMM. The marker is the line's last
    // characters, since no OK follows.
    QCOMPARE(exchange(client, "AT+CGMM", "3\n"), "\n+CME ERROR: 3\n");
    // Refusing a memory gives a plain ERROR, because CMEE was never turned on in this run.
    QCOMPARE(exchange(client, "AT+CPBS=\"RC\"", "ERROR\n"), "\nERROR\n");
    exchange(client, "AT+CSCS=\"UCS2\"", "OK\n");
    exchange(client, "AT+CPBS=\"LD\"", "OK\n");
    // With the one-field call time shape and blanks after commas, every field follows ", ", and
    // date and time share one quoted field without seconds. The name comes as hex because UCS2 was
    // selected.
    QCOMPARE(exchange(client, "AT+CPBR=1", "OK\n"),
             "\n+CPBR: 1, \"4957654321\", 129, \"041C0430043C0430\", \"2024/05/17,10:01\"\n\nOK\n");
}

QTEST_GUILESS_MAIN(TestHandsetProgram)
#include "test_handsetprogram.moc"
