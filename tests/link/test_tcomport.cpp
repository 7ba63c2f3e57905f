#include "link/HandsetText.h"
#include "link/SerialLine.h"
#include "link/TCOMPort.h"
#include "tests/link/BarePty.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HandsetOptions)

class TestTCOMPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exchange_data();
    void exchange();
    void lateBytesStartTheNextReply();
    void closedPortSendsNothing();
    void missingPortStaysClosed();
    void firstKeepAliveOnOpen();
    void firstKeepAliveGoesOutBeforeTheSpeed();
    void keepAliveFlags();
    void keepAliveTimerTicks();
    void reconnectKeepsLineSettings();
    void setPortWhileOpenKeepsTheOldDevice();
    void hangUpDuringAnExchange();
    void hangUpWhileIdle();
    void babblingDeviceIsBounded();
    void keepAliveSkipsWhileHeld();

private:
    TestProfile m_profile;
};

void TestTCOMPort::exchange_data() {
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("atLeastMs"); // a lower bound only

    const QString ok = u"\r\nOK\r\n"_s;
    const QString maker = u"\r\nMTK1\r\n\r\nOK\r\n"_s;
    const QStringList makerLines{u"MTK1"_s, u"OK"_s};

    QTest::newRow("echo") << HandsetOptions{} << u"AT"_s << 25000 << ok << QStringList{u"OK"_s}
                          << 0;
    QTest::newRow("no echo") << quirks([](auto& o) { o.echo = false; }) << u"AT"_s << 25000 << ok
                             << QStringList{u"OK"_s} << 0;
    QTest::newRow("echo in the other case stays")
        << quirks([](auto& o) { o.echoOtherCase = true; }) << u"at+cgmi"_s << 25000
        << u"AT+CGMI\r\n"_s + maker << QStringList{u"AT+CGMI"_s, u"MTK1"_s, u"OK"_s} << 0;
    QTest::newRow("information line")
        << HandsetOptions{} << u"at+cgmi"_s << 25000 << maker << makerLines << 0;
    QTest::newRow("ERROR ends at once") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CGMI"_s, u"ERROR"_s}};
    }) << u"AT+CGMI"_s << 25000 << u"\r\nERROR\r\n"_s
                                        << QStringList{u"ERROR"_s} << 0;
    QTest::newRow("+CME ERROR then silence") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CGMI"_s, u"+CME ERROR: 10"_s}};
    }) << u"AT+CGMI"_s << 400 << u"\r\n+CME ERROR: 10\r\n\r\n"_s
                                             << QStringList{u"+CME ERROR: 10"_s} << 400;
    QTest::newRow("NO CARRIER then silence") << quirks([](auto& o) {
        o.errorFor = {{u"ATD"_s, u"NO CARRIER"_s}};
    }) << u"ATD123;"_s << 300 << u"\r\nNO CARRIER\r\n\r\n"_s
                                             << QStringList{u"NO CARRIER"_s} << 300;
    QTest::newRow("silent handset") << quirks([](auto& o) { o.silentFor = {u"AT+CGMI"_s}; })
                                    << u"AT+CGMI"_s << 300 << u"\r\n"_s << QStringList{} << 300;
    for (const int chunk : {1, 2, 3, 5}) {
        // Pieces of one and three bytes also cut every CR LF in the middle.
        QTest::addRow("pieces of %d bytes", chunk) << quirks([chunk](auto& o) {
            o.chunkBytes = chunk;
            o.chunkGapMs = 1;
        }) << u"AT+CGMI"_s << 25000 << maker << makerLines
                                                   << 0;
    }
    // Other line ends of the handset: each ends a line, a pair counts once, also
    // when its halves come in separate reads.
    QTest::newRow("LF CR line ends") << quirks([](auto& o) { o.lineEnd = LineEnd::LfCr; })
                                     << u"AT+CGMI"_s << 25000 << maker << makerLines << 0;
    QTest::newRow("LF CR line ends in pieces of one byte") << quirks([](auto& o) {
        o.lineEnd = LineEnd::LfCr;
        o.chunkBytes = 1;
        o.chunkGapMs = 1;
    }) << u"AT+CGMI"_s << 25000 << maker << makerLines << 0;
    QTest::newRow("lone CR line ends") << quirks([](auto& o) { o.lineEnd = LineEnd::Cr; })
                                       << u"AT+CGMI"_s << 25000 << maker << makerLines << 0;
    // The echo's CR and the first LF make one end; the blank line before the
    // first answer line is gone.
    QTest::newRow("lone LF line ends")
        << quirks([](auto& o) { o.lineEnd = LineEnd::Lf; }) << u"AT+CGMI"_s << 25000
        << u"MTK1\r\n\r\nOK\r\n"_s << makerLines << 0;
    QTest::newRow("lone LF line ends, no echo") << quirks([](auto& o) {
        o.lineEnd = LineEnd::Lf;
        o.echo = false;
    }) << u"AT+CGMI"_s << 25000 << u"\r\nMTK1\r\n\r\nOK\r\n"_s
                                                << makerLines << 0;
    QTest::newRow("slow line") << quirks([](auto& o) { o.bytesPerSecond = 960; }) << u"AT+CGMI"_s
                               << 25000 << maker << makerLines << 0;
    QTest::newRow("answer later than the timeout but trickling") << quirks([](auto& o) {
        o.chunkBytes = 1;
        o.chunkGapMs = 60;
    }) << u"AT+CGMI"_s << 150 << maker << makerLines << 0;
    QTest::newRow("unsolicited lines")
        << quirks([](auto& o) { o.unsolicitedEvery = 1; }) << u"AT+CGMI"_s << 25000
        << u"\r\nRING\r\n\r\nMTK1\r\n\r\n+CMTI: \"SM\",1\r\n\r\nOK\r\n"_s
        << QStringList{u"RING"_s, u"MTK1"_s, u"+CMTI: \"SM\",1"_s, u"OK"_s} << 0;
}

void TestTCOMPort::exchange() {
    QFETCH(HandsetOptions, options);
    QFETCH(QString, command);
    QFETCH(int, timeout);
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QFETCH(int, atLeastMs);

    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Opened());
    QVERIFY(port.Connected());
    handset.applyOptions(options);
    if (!options.echo)
        QVERIFY(IsOK(port.SendCommand(u"ATE0"_s)));

    QStringList got{u"left over"_s};
    QString text;
    QElapsedTimer clock;
    clock.start();
    const bool whole = port.SendCommand(command, &got, text, timeout);
    const qint64 took = clock.elapsed();
    QCOMPARE(text, reply);
    QCOMPARE(got, lines);
    // Whole exactly when the reply ended with its final line.
    QCOMPARE(whole, !lines.isEmpty() && (lines.last() == u"OK" || lines.last() == u"ERROR"));
    QVERIFY2(took >= atLeastMs, qPrintable(u"%1 ms"_s.arg(took)));
    QVERIFY(port.Opened());
}

void TestTCOMPort::lateBytesStartTheNextReply() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.setOptions([](HandsetOptions& o) { o.delayMs = 400; });
    // The echo comes at once, the answer after the exchange has given up.
    QCOMPARE(port.SendCommand(u"AT+CGMI"_s, 100), u"\r\n"_s);
    QCOMPARE(port.SendCommand(u"AT+CGMM"_s, 25000), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
}

void TestTCOMPort::closedPortSendsNothing() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Opened());
    port.ClosePort();
    QVERIFY(!port.Opened());
    handset.server().clearCommandsReceived();

    QStringList lines{u"kept"_s, u"as it was"_s};
    QString reply = u"something"_s;
    QVERIFY(!port.SendCommand(u"AT+CGMI"_s, &lines, reply, 25000));
    QCOMPARE(reply, u"ERROR"_s);
    QCOMPARE(lines, (QStringList{u"kept"_s, u"as it was"_s}));
    port.KeepAlive();
    QCOMPARE(port.SendCommand(u"AT"_s), u"ERROR"_s);
    // A command that had gone out would have been echoed and answered by now.
    QVERIFY(port.OpenPort());
    QCOMPARE(handset.server().commandsReceived(), QStringList{u"AT"_s}); // the reopen's keep-alive
}

void TestTCOMPort::missingPortStaysClosed() {
    TCOMPort port(m_profile.runtimeDir() + u"/no-such-port"_s, 115200);
    QVERIFY(!port.Opened());
    QVERIFY(!port.Connected());
    QCOMPARE(port.LastError(), int(SerialLine::OpenFailed));
    QCOMPARE(port.PortName(), m_profile.runtimeDir() + u"/no-such-port"_s);
    QCOMPARE(port.Baud(), 115200);
    QVERIFY(!port.OpenPort());
    QCOMPARE(port.SendCommand(u"AT"_s), u"ERROR"_s);
}

void TestTCOMPort::firstKeepAliveOnOpen() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // No event loop has run: the open itself sent the keep-alive.
    QVERIFY(port.Opened());
    QVERIFY(port.Connected());
    QCOMPARE(handset.server().commandsReceived(), QStringList{u"AT"_s});
    QCOMPARE(port.Baud(), 115200);
    QCOMPARE(port.PortName(), handset.port());
}

void TestTCOMPort::firstKeepAliveGoesOutBeforeTheSpeed() {
    // Nobody answers on a bare device; it only shows what reached it and at
    // which line speed.
    BarePty pty;
    pty.watch();
    TCOMPort port(pty.device(), 115200);
    QVERIFY(port.Opened());
    QVERIFY(!port.Connected());
    QCOMPARE(pty.speed(), speed_t(B115200));
    QTRY_COMPARE(pty.arrivals().size(), 1);
    QCOMPARE(pty.arrivals()[0].bytes, QByteArray("AT\r"));
    QCOMPARE(pty.arrivals()[0].speed, speed_t(B9600)); // the line as the port opened it

    // A reconnect sets nothing: the line keeps the settings it was given.
    port.ClosePort();
    QVERIFY(port.OpenPort());
    QTRY_COMPARE(pty.arrivals().size(), 2);
    QCOMPARE(pty.arrivals()[1].bytes, QByteArray("AT\r"));
    QCOMPARE(pty.arrivals()[1].speed, speed_t(B115200));
    QCOMPARE(port.Baud(), 115200);
}

void TestTCOMPort::keepAliveFlags() {
    SimulatedHandset handset(HandsetState::empty(),
                             quirks([](auto& o) { o.silentFor = {u"AT"_s}; }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Opened());
    QVERIFY(!port.Connected()); // silent handset

    handset.setOptions([](HandsetOptions& o) { o.silentFor.clear(); });
    port.KeepAlive();
    QVERIFY(port.Connected());

    handset.setOptions([](HandsetOptions& o) { o.errorFor = {{u"AT"_s, u"ERROR"_s}}; });
    port.KeepAlive();
    QVERIFY(!port.Connected());

    handset.setOptions([](HandsetOptions& o) { o.errorFor.clear(); });
    port.KeepAlive();
    QVERIFY(port.Connected());

    // Closing keeps the last answer; only a keep-alive on an open port changes it.
    port.ClosePort();
    QVERIFY(!port.Opened());
    QVERIFY(port.Connected());
    handset.setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    port.KeepAlive();
    QVERIFY(port.Connected());
    QVERIFY(port.OpenPort()); // the reopen runs a keep-alive at once
    QVERIFY(port.Opened());
    QVERIFY(!port.Connected());
}

void TestTCOMPort::keepAliveTimerTicks() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QCOMPARE(handset.server().commandsReceived().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(handset.server().commandsReceived().size(), 2,
                              TCOMPort::KeepAliveInterval * 2);
    QCOMPARE(handset.server().commandsReceived(), (QStringList{u"AT"_s, u"AT"_s}));
    QVERIFY(port.Connected());
}

void TestTCOMPort::reconnectKeepsLineSettings() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 57600);
    port.ClosePort();
    QVERIFY(port.OpenPort());
    QVERIFY(port.Opened());
    QVERIFY(port.Connected());
    QCOMPARE(port.Baud(), 57600);
    QCOMPARE(port.SendCommand(u"AT+CGMI"_s), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
    // A second open while open is refused and changes nothing.
    QVERIFY(!port.OpenPort());
    QCOMPARE(port.LastError(), int(SerialLine::AlreadyInUse));
    QVERIFY(port.Opened());
}

void TestTCOMPort::setPortWhileOpenKeepsTheOldDevice() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    const QString other = m_profile.runtimeDir() + u"/other-port"_s;
    port.SetPort(other);
    QCOMPARE(port.PortName(), other);
    QVERIFY(port.Opened());
    QCOMPARE(port.SendCommand(u"AT+CGMI"_s), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
    port.ClosePort();
    QVERIFY(!port.OpenPort()); // now the new name is used, and it does not exist
    QVERIFY(!port.Opened());
}

void TestTCOMPort::hangUpDuringAnExchange() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Connected());
    // An unsolicited line comes before the echo; the line drops with the
    // answer, which comes a little later and may or may not make it across.
    handset.setOptions([](HandsetOptions& o) {
        o.unsolicitedEvery = 1;
        o.delayMs = 100;
        o.hangUpAfterLines = 2;
    });
    QStringList lines;
    QString reply;
    QVERIFY(!port.SendCommand(u"AT+CGMI"_s, &lines, reply, 25000));
    const QString before = u"\r\nRING\r\n"_s;
    QVERIFY2(reply == before + u"\r\n"_s || reply == before + u"\r\nMTK1\r\n\r\n"_s,
             qPrintable(reply));
    QCOMPARE(lines.first(), u"RING"_s);
    QVERIFY(!port.Opened());
    QCOMPARE(port.LastError(), int(SerialLine::LineLost));
    QCOMPARE(port.SendCommand(u"AT"_s), u"ERROR"_s);
    port.KeepAlive();
    QVERIFY(!port.Opened());
    QVERIFY(port.Connected()); // the last keep-alive's answer stays
}

void TestTCOMPort::hangUpWhileIdle() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Opened());
    handset.server().stop();
    // The port notices in the event loop, without any exchange.
    QTRY_VERIFY(!port.Opened());
    QCOMPARE(port.LastError(), int(SerialLine::LineLost));
    QCOMPARE(port.SendCommand(u"AT"_s), u"ERROR"_s);
}

void TestTCOMPort::babblingDeviceIsBounded() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.setOptions([](HandsetOptions& o) {
        o.babbleAfter = u"AT+CGMI"_s;
        o.babbleLine = QString(4000, u'X');
        o.babbleIntervalMs = 1;
        o.silentFor = {u"AT+CGMM"_s};
    });
    QCOMPARE(port.SendCommand(u"AT+CGMI"_s), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
    // From now on the device talks without end; the next command gets no answer.
    QStringList lines;
    QString reply;
    QVERIFY(!port.SendCommand(u"AT+CGMM"_s, &lines, reply, 25000));
    QCOMPARE(port.LastError(), int(SerialLine::ReplyTooLong));
    QVERIFY(reply.endsWith(u"\r\n\r\n"_s));
    // The bound is on bytes received; a lone CR or LF becomes a CR LF.
    QVERIFY(reply.size() <= 2 * SerialLine::DefaultReplyLimit + 2);
    QVERIFY(lines.size() > 1000);
    QVERIFY(!lines.contains(u"OK"_s));
    QVERIFY(port.Opened());
    QVERIFY(!IsOK(reply));
}

void TestTCOMPort::keepAliveSkipsWhileHeld() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    QVERIFY(port.Connected());
    handset.server().clearCommandsReceived();
    {
        const TCOMPort::Hold hold(port);
        const TCOMPort::Hold nested(port);
        QVERIFY(port.IsHeld());
        port.KeepAlive();
        // The operation's own commands go out as usual.
        QCOMPARE(port.SendCommand(u"AT+CGMI"_s), u"\r\nMTK1\r\n\r\nOK\r\n"_s);
    }
    QVERIFY(!port.IsHeld());
    QVERIFY(port.Connected());
    QCOMPARE(handset.server().commandsReceived(), QStringList{u"AT+CGMI"_s});
    port.KeepAlive();
    QCOMPARE(handset.server().commandsReceived(), (QStringList{u"AT+CGMI"_s, u"AT"_s}));
}

QTEST_GUILESS_MAIN(TestTCOMPort)
#include "test_tcomport.moc"
