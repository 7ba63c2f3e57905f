/*
 * Tests SerialLine on bare pseudo-terminals (BarePty) and on the SimulatedHandset. The tests cover
 * open and close with the reasons sent to the status handler, and the refusal of a second open of
 * the same device, even under another name. They also check the termios flags configure sets, and
 * how exchange ends on a closed line, a stalled write, an endless reply or a late answer. After
 * each call, the tests read lastError to see which case was taken.
 */
#include "link/SerialLine.h"
#include "tests/link/BarePty.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A serial line that records what it reports (its destructor reports too).
struct RecordingLine {
    QList<int> reports;
    SerialLine line;
    RecordingLine() {
        // Keeps only the reason code. The text passed alongside it is ignored.
        line.setStatusHandler([this](int reason, const QString&) { reports.append(reason); });
    }
};

} // namespace

class TestSerialLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openFailureReportsNothing_data();
    void openFailureReportsNothing();
    void openAndCloseReport();
    void secondOpenRefusedWhileOpen();
    void oneDeviceUnderTwoNames();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void closedLineKeepsNoSettings();
    void exchangeOnClosedLineSendsNothing();
    void stalledWriteIsGivenUp();
    void endlessReplyIsBounded_data();
    void endlessReplyIsBounded();
    void openDiscardsWhatWaited();

private:
    TestProfile m_profile;
};

void TestSerialLine::openFailureReportsNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing device") << u"missing"_s;
    QTest::newRow("regular file") << u"file"_s;
    QTest::newRow("dangling link") << u"dangling"_s;
}

void TestSerialLine::openFailureReportsNothing() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString name = dir.filePath(u"tty"_s);
    if (kind == u"file") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(dir.filePath(u"gone"_s), name));
    }
    RecordingLine r;
    // Each kind of path fails to open with OpenFailed and a non-empty error text. No status is
    // reported, and the line stays closed.
    QVERIFY(!r.line.open(name));
    QCOMPARE(r.line.lastError(), int(SerialLine::OpenFailed));
    QVERIFY(!r.line.lastErrorText().isEmpty());
    QVERIFY(!r.line.isOpen());
    QVERIFY(r.reports.isEmpty());
}

void TestSerialLine::openAndCloseReport() {
    BarePty pty;
    QVERIFY(pty.isValid());
    RecordingLine r;
    r.line.close(); // reported even when nothing is open
    QCOMPARE(r.reports, QList<int>{SerialLine::Closed});
    QVERIFY(r.line.open(pty.device()));
    QCOMPARE(r.line.lastError(), int(SerialLine::NoError));
    QVERIFY(r.line.isOpen());
    r.line.close();
    QVERIFY(!r.line.isOpen());
    // Each close reports Closed, whether or not anything was open, and a successful open reports
    // Opened.
    QCOMPARE(r.reports, (QList<int>{SerialLine::Closed, SerialLine::Opened, SerialLine::Closed}));
}

void TestSerialLine::secondOpenRefusedWhileOpen() {
    BarePty first, second;
    RecordingLine r;
    QVERIFY(r.line.open(first.device()));
    // While one device is open, opening another fails with AlreadyInUse. The first stays open
    // under its name and no further status is reported.
    QVERIFY(!r.line.open(second.device()));
    QCOMPARE(r.line.lastError(), int(SerialLine::AlreadyInUse));
    QVERIFY(r.line.isOpen());
    QCOMPARE(r.line.deviceName(), first.device());
    QCOMPARE(r.reports, QList<int>{SerialLine::Opened});
}

void TestSerialLine::oneDeviceUnderTwoNames() {
    BarePty pty;
    QTemporaryDir dir;
    const QString link = dir.filePath(u"phone"_s);
    QVERIFY(QFile::link(pty.device(), link));
    // resolveDevice follows the link to the device it names, and deviceName reports that resolved
    // path.
    QCOMPARE(SerialLine::resolveDevice(link), pty.device());

    RecordingLine viaLink, direct, again;
    QVERIFY(viaLink.line.open(link));
    QCOMPARE(viaLink.line.deviceName(), pty.device());
    // Another SerialLine cannot open the same device while it is held, whether by its own path or
    // by the link. After the close it can.
    QVERIFY(!direct.line.open(pty.device()));
    QCOMPARE(direct.line.lastError(), int(SerialLine::OpenFailed));
    QVERIFY(!again.line.open(link));
    viaLink.line.close();
    QVERIFY(direct.line.open(pty.device()));
}

void TestSerialLine::lineSettingsReachTheDevice_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("speed");
    // Each baud rate must map to its termios speed constant.
    QTest::newRow("9600") << 9600 << int(B9600);
    QTest::newRow("19200") << 19200 << int(B19200);
    QTest::newRow("57600") << 57600 << int(B57600);
    QTest::newRow("115200") << 115200 << int(B115200);
}

void TestSerialLine::lineSettingsReachTheDevice() {
    QFETCH(int, baud);
    QFETCH(int, speed);
    BarePty pty;
    SerialLine line;
    QVERIFY(line.open(pty.device()));
    SerialLine::Settings s;
    s.baud = baud;
    QVERIFY(line.configure(s));
    QCOMPARE(line.lastError(), int(SerialLine::NoError));
    const termios t = pty.settings();
    QCOMPARE(int(pty.speed()), speed);
    // configure must set 8 data bits, no parity, one stop bit and RTS/CTS handshake, with XON/XOFF
    // turned off.
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(CRTSCTS));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void TestSerialLine::closedLineKeepsNoSettings() {
    BarePty pty;
    SerialLine line;
    SerialLine::Settings s;
    s.baud = 57600;
    QVERIFY(!line.open(u"/nonexistent/tty"_s));
    // configure fails on a closed line, and lastError still reports the failed open. The later
    // successful open must not pick up the 57600 setting.
    QVERIFY(!line.configure(s));
    QCOMPARE(line.lastError(), int(SerialLine::OpenFailed));
    QVERIFY(line.open(pty.device()));
    QVERIFY(pty.speed() != B57600);
}

void TestSerialLine::exchangeOnClosedLineSendsNothing() {
    SerialLine line;
    // A closed line gives an empty string with NotOpen. A timed-out exchange gives CR LF instead.
    QCOMPARE(line.exchange(u"AT"_s), QString());
    QCOMPARE(line.lastError(), int(SerialLine::NotOpen));
}

void TestSerialLine::stalledWriteIsGivenUp() {
    // Nobody reads the device, so once its buffer is full the output is held
    // back, as a handshake line would hold it.
    BarePty pty;
    SerialLine line;
    QVERIFY(line.open(pty.device()));
    line.setWriteLimit(300);
    line.setExchangeTimeout(50);
    // About a million characters, far more than the unread device buffer can take.
    const QString command = u"AT"_s + QString(1 << 20, u'X');
    // The exchange returns CR LF with WriteTimedOut, keeps the line open, and leaves only the
    // start of the command written.
    QCOMPARE(line.exchange(command), u"\r\n"_s);
    QCOMPARE(line.lastError(), int(SerialLine::WriteTimedOut));
    QVERIFY(line.isOpen());
    const QByteArray sent = pty.drain();
    QVERIFY(!sent.isEmpty());
    QVERIFY(sent.size() < command.size());
    QVERIFY(sent.startsWith("ATXXX"));
    // The dropped rest does not follow the next command.
    line.exchange(u"AT"_s);
    // The next command goes out alone with its CR terminator.
    QCOMPARE(pty.drain(), QByteArray("AT\r"));
}

void TestSerialLine::endlessReplyIsBounded_data() {
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxMs");
    // One row bounds the reply by size with a long time limit, and the other by time with a size
    // bound that is never reached.
    QTest::newRow("bytes") << qint64(20000) << 60000;
    QTest::newRow("time") << qint64(1'000'000'000) << 400;
}

void TestSerialLine::endlessReplyIsBounded() {
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxMs);
    // After AT+CGMI the device talks without end, and AT+CGMM gets no answer:
    // without a bound the exchange would never end.
    HandsetOptions o;
    o.babbleAfter = u"AT+CGMI"_s;
    o.babbleIntervalMs = 2;
    o.silentFor = {u"AT+CGMM"_s};
    SimulatedHandset handset(HandsetState::empty(), o);
    START_HANDSET(handset);
    SerialLine line;
    QVERIFY(line.open(handset.port()));
    // The timeout is set high so the size or time bound, not the timeout, ends the exchange.
    line.setExchangeTimeout(25000);
    line.setExchangeLimits(maxBytes, maxMs);
    // The first command still gets its whole reply before the babble begins.
    QCOMPARE(line.exchange(u"AT+CGMI"_s), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
    const QString reply = line.exchange(u"AT+CGMM"_s);
    QCOMPARE(line.lastError(), int(SerialLine::ReplyTooLong));
    // The cut reply ends on a line boundary and holds the babble lines.
    QVERIFY(reply.endsWith(u"+CREG: 1\r\n\r\n"_s) || reply.endsWith(u"\r\n\r\n"_s));
    QVERIFY(reply.contains(u"+CREG: 1\r\n"_s));
    QVERIFY(reply.size() <= 2 * maxBytes + 2);
    QVERIFY(line.isOpen());
}

void TestSerialLine::openDiscardsWhatWaited() {
    HandsetOptions o;
    o.logPath = m_profile.root() + u"/handset.log"_s;
    SimulatedHandset handset(HandsetState::empty(), o);
    START_HANDSET(handset);
    SerialLine line;
    QVERIFY(line.open(handset.port()));
    handset.setOptions([](HandsetOptions& opts) { opts.delayMs = 200; });
    // The answer is delayed 200 ms against a 20 ms timeout, so the exchange ends with just CR LF
    // and the real answer arrives after it.
    line.setExchangeTimeout(20);
    QCOMPARE(line.exchange(u"AT+CGMI"_s), u"\r\n"_s);
    line.close();
    // The late answer now waits in the device for whoever opens it next.
    const auto sent = [&](const QByteArray& what) {
        QFile log(o.logPath);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(what);
    };
    QTRY_VERIFY(sent("MTK1\\r\\n\\r\\nOK")); // as the log writes CR and LF
    handset.setOptions([](HandsetOptions& opts) { opts.delayMs = 0; });
    // Opening must discard the waiting late answer, so "AT" gets its own OK.
    QVERIFY(line.open(handset.port()));
    line.setExchangeTimeout(25000);
    QCOMPARE(line.exchange(u"AT"_s), u"\r\nOK\r\n"_s);
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "test_serialline.moc"
