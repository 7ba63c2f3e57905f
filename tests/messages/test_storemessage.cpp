/*
 * Checks StoreMessage and its helpers MessageChunks, MessageHex and StoreCommand against a
 * SimulatedHandset reached through a TCOMPort. The text becomes hex pieces of at most 40
 * characters. The operation sends AT+CMGF=1, then AT+CSCS="HEX", then one AT+CMGW command per
 * piece, each with its piece and a Ctrl-Z. The tests compare the exact lines the handset received,
 * what it stored and the progress reported. For each kind of refusal they check the error message
 * and the command it names, and that nothing after that command went out. The store helper turns
 * the exceptions into an Outcome so rows can compare errors as values.
 */
#include "link/TCOMPort.h"
#include "messages/StoreMessage.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

// Lets HandsetOptions be a QTest data column.
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// Every failure in these tests carries this one message; the rows tell failures apart by the
// command named.
const QString storeFailed = u"Ошибка при сохранении сообщения в телефоне"_s;
// Ends the text of each piece in the command.
const QChar ctrlZ = QChar(26);

// Records what the operation reports; each call may also run `tick`, as the
// busy window lets the keep-alive's timer run.
class Progress final : public ProgressSink {
public:
    void SetMax(int count) override {
        maxima << count;
        run();
    }
    void SetMessage(const QString& text) override {
        messages << text;
        run();
    }
    void StepIt() override {
        ++steps;
        run();
    }
    // tick is empty unless a test sets it, so by default the sink only records.
    void run() {
        if (tick)
            tick();
    }

    // Each SetMax count in order, so one call with the piece count can be told apart from several
    // calls.
    QList<int> maxima;
    QStringList messages;
    int steps = 0;
    std::function<void()> tick;
};

struct Outcome {
    QString error;
    QString command; // of the EATException
};

Outcome store(TCOMPort& port, const QString& recipient, const QString& text, Progress& progress,
              int timeout = TCOMPort::CommandTimeout) {
    // An EATException yields its message and the command it names; any other EKelvorError gets the
    // marker <no command>, so a row that expects a command fails visibly; no error leaves both
    // fields empty.
    try {
        StoreMessage(port, recipient, text, progress, timeout);
    } catch (const EATException& e) {
        return {e.message(), e.Command()};
    } catch (const EKelvorError& e) {
        return {e.message(), u"<no command>"_s};
    }
    return {};
}

// The lines the handset received, keep-alives included.
QStringList received(SimulatedHandset& handset) {
    return handset.server().commandsReceived();
}

// The command lines and text lines one piece sends.
QStringList pieceLines(const QString& recipient, const QString& chunk) {
    // The received log splits a piece's command at its CR LF, so each piece shows as two lines:
    // the AT+CMGW line with the plus sign and recipient, and the hex text ending in Ctrl-Z.
    return {u"AT+CMGW=\"+"_s + recipient + u'"', chunk + ctrlZ};
}

QStringList storedData(SimulatedHandset& handset) {
    // The data of each message the handset kept, in order, as text to compare with the pieces.
    QStringList data;
    for (const StoredMessage& m : handset.server().state().messages)
        data << QString::fromLatin1(m.data);
    return data;
}

} // namespace

// Storing a message in the handset's memory: the pieces, the exact commands,
// what the simulated handset keeps, and every way the handset can refuse.
class TestStoreMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pieces_data();
    void pieces();
    void commandBytes();
    void storedInTheHandset_data();
    void storedInTheHandset();
    void noKeepAliveBetweenTheCommands();
    void refusals_data();
    void refusals();
    void closedPort();

private:
    TestProfile m_profile;
};

void TestStoreMessage::pieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chunks");
    // Each UTF-16 unit becomes four uppercase hex digits, so 40 letters a make 40 times 0061.
    const QString forty = QString(40, u'a');
    const QString fortyHex = QString(u"0061"_s).repeated(40);
    QTest::newRow("40 characters: one piece") << forty << QStringList{fortyHex};
    QTest::newRow("41 characters: a second piece of one")
        << forty + u'b' << QStringList{fortyHex, u"0062"_s};
    QTest::newRow("80 characters: two whole pieces")
        << forty + forty << QStringList{fortyHex, fortyHex};
    // CR LF becomes one space, 0020, between 0062 and 0063, so the two lines end up as a single
    // line.
    QTest::newRow("two lines become one")
        << u"ab\r\ncd"_s << QStringList{u"00610062002000630064"_s};
    QTest::newRow("a lone line feed stays") << u"a\nb"_s << QStringList{u"0061000A0062"_s};
    // A Cyrillic letter is one UTF-16 unit and so takes four hex digits, like a Latin one.
    QTest::newRow("Cyrillic") << u"Я"_s << QStringList{u"042F"_s};
    QTest::newRow("no text: no piece") << QString() << QStringList();
}

void TestStoreMessage::pieces() {
    QFETCH(QString, text);
    QFETCH(QStringList, chunks);
    QCOMPARE(MessageChunks(text), chunks);
    // The hex of the whole text is exactly the pieces joined with nothing between them.
    QCOMPARE(MessageHex(text), chunks.join(QString()));
}

void TestStoreMessage::commandBytes() {
    // For the recipient 12345 and the text Hi.
    const QString command = StoreCommand(u"12345"_s, MessageChunks(u"Hi"_s).value(0));
    QCOMPARE(command.toLatin1(), QByteArray("AT+CMGW=\"+12345\"\r\n00480069\x1A"));
    // A lone plus sign for no recipient.
    QCOMPARE(StoreCommand(QString(), u"0041"_s), u"AT+CMGW=\"+\"\r\n0041"_s + ctrlZ);
}

void TestStoreMessage::storedInTheHandset_data() {
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("text");
    QTest::addColumn<HandsetOptions>("options");
    // The Cyrillic word mixed in makes each character count as one unit, and the check below keeps
    // the rows on both sides of the 40-character limit.
    const QString forty = u"Привет! This text is 40 characters long."_s;
    QCOMPARE(forty.size(), 40);
    QTest::newRow("Hi") << u"12345"_s << u"Hi"_s << HandsetOptions{};
    QTest::newRow("40 characters") << u"79161234567"_s << forty << HandsetOptions{};
    QTest::newRow("41 characters") << u"79161234567"_s << forty + u'!' << HandsetOptions{};
    QTest::newRow("two lines") << u"12345"_s << u"ab\r\ncd"_s << HandsetOptions{};
    QTest::newRow("no recipient") << QString() << u"Hi"_s << HandsetOptions{};
    // 83 characters make three pieces of 40, 40 and 3, sent with no echo over a line at 2000 bytes
    // per second.
    QTest::newRow("no echo, slow line")
        << u"12345"_s << forty + forty + u"..."_s << quirks([](HandsetOptions& o) {
               o.echo = false;
               o.bytesPerSecond = 2000;
           });
    // 41 characters make two pieces while the handset adds unsolicited lines and sends its replies
    // three bytes at a time, so answers must be assembled from fragments.
    QTest::newRow("unsolicited lines, replies in bits")
        << u"12345"_s << forty + u"x"_s << quirks([](HandsetOptions& o) {
               o.unsolicitedEvery = 2;
               o.chunkBytes = 3;
               o.chunkGapMs = 1;
           });
}

void TestStoreMessage::storedInTheHandset() {
    QFETCH(QString, recipient);
    QFETCH(QString, text);
    QFETCH(HandsetOptions, options);
    SimulatedHandset handset(HandsetState::empty(), options);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The lines from opening the port are dropped, so the log holds only the operation's commands.
    handset.server().clearCommandsReceived();

    Progress progress;
    const Outcome outcome = store(port, recipient, text, progress);
    QCOMPARE(outcome.error, QString());

    const QStringList chunks = MessageChunks(text);
    QStringList expected{u"AT+CMGF=1"_s, u"AT+CSCS=\"HEX\""_s};
    for (const QString& chunk : chunks)
        expected << pieceLines(recipient, chunk);
    QStringList lines = received(handset);
    lines.removeAll(QString()); // the CR after each Ctrl-Z
    QCOMPARE(lines, expected);

    // Each piece is a message of its own, to "+" and the recipient.
    QCOMPARE(storedData(handset), chunks);
    for (const StoredMessage& m : handset.server().state().messages) {
        QCOMPARE(m.number, u"+"_s + recipient);
        // Type, character set and status are what the simulated handset records for a piece stored
        // by AT+CMGW with a plus-prefixed number after AT+CSCS="HEX".
        QCOMPARE(m.type, 145);
        QCOMPARE(m.charset, u"HEX"_s);
        QCOMPARE(m.status, u"STO UNSENT"_s);
    }
    // One SetMax with the piece count, then one step per stored piece.
    QCOMPARE(progress.maxima, QList<int>{int(chunks.size())});
    QCOMPARE(progress.steps, chunks.size());

    // The channel is in step afterwards: the next command gets its own answer.
    QString reply;
    QVERIFY(port.SendCommand(u"AT"_s, nullptr, reply, TCOMPort::CommandTimeout));
    QVERIFY(reply.endsWith(u"OK\r\n"_s));
}

void TestStoreMessage::noKeepAliveBetweenTheCommands() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();
    Progress progress;
    // Every progress call sends a keep-alive, as the busy window's timer would.
    progress.tick = [&] { port.KeepAlive(); };
    // 100 characters make three pieces of 40, 40 and 20.
    const QString text = QString(100, u'z');
    QCOMPARE(store(port, u"12345"_s, text, progress).error, QString());
    QStringList expected{u"AT+CMGF=1"_s, u"AT+CSCS=\"HEX\""_s};
    for (const QString& chunk : MessageChunks(text))
        expected << pieceLines(u"12345"_s, chunk);
    QStringList lines = received(handset);
    lines.removeAll(QString());
    // No keep-alive line slipped in between the operation's commands.
    QCOMPARE(lines, expected);
    // The port is free again afterwards, so keep-alives can run between operations.
    QVERIFY(!port.IsHeld());
}

void TestStoreMessage::refusals_data() {
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("refusedCommand"); // 0 AT+CMGF, 1 AT+CSCS, 2.. the pieces
    QTest::addColumn<int>("storedBefore");   // pieces kept before the refusal
    QTest::addColumn<int>("piecesSent");     // that reached the handset
    // Builds options under which any command starting with prefix is answered with reply.
    const auto errorFor = [](const QString& prefix, const QString& reply) {
        return quirks([=](HandsetOptions& o) { o.errorFor = {{prefix, reply}}; });
    };
    QTest::newRow("text mode refused") << errorFor(u"AT+CMGF"_s, u"ERROR"_s) << 50 << 0 << 0 << 0;
    QTest::newRow("HEX refused") << errorFor(u"AT+CSCS"_s, u"+CME ERROR: 4"_s) << 50 << 1 << 0 << 0;
    // The first piece's command goes out and is refused, so nothing is stored.
    QTest::newRow("piece refused") << errorFor(u"AT+CMGW"_s, u"ERROR"_s) << 50 << 2 << 0 << 1;
    // With room for one message, the first piece is kept and the second, index 3, is refused after
    // both were sent.
    QTest::newRow("memory full at the second piece") << HandsetOptions{} << 1 << 3 << 1 << 2;
    // The handset never answers the first piece, so the failure comes only when the short wait
    // runs out.
    QTest::newRow("silent handset")
        << quirks([](HandsetOptions& o) { o.silentFor = {u"AT+CMGW"_s}; }) << 50 << 2 << 0 << 1;
    // The line goes after the first piece's answer: the second never leaves.
    QTest::newRow("hang-up after the first piece")
        << quirks([](HandsetOptions& o) { o.hangUpAfterLines = 5; }) << 50 << 3 << 1 << 1;
}

void TestStoreMessage::refusals() {
    QFETCH(HandsetOptions, options);
    QFETCH(int, capacity);
    QFETCH(int, refusedCommand);
    QFETCH(int, storedBefore);
    QFETCH(int, piecesSent);
    HandsetState state = HandsetState::empty();
    // The capacity is set before the handset starts, so the memory-full row fills up after one
    // piece.
    state.messageCapacity = capacity;
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The quirks are applied only once the port is open, so they act on the operation's commands
    // and not on opening the port.
    handset.applyOptions(options);
    handset.server().clearCommandsReceived();

    // 70 characters make pieces of 40 and 30.
    const QString text = QString(70, u'w'); // two pieces
    const QStringList chunks = MessageChunks(text);
    // Indexed by refusedCommand; a piece's full command, text included, is what the exception must
    // name.
    const QStringList commands{u"AT+CMGF=1"_s, u"AT+CSCS=\"HEX\""_s,
                               StoreCommand(u"12345"_s, chunks[0]),
                               StoreCommand(u"12345"_s, chunks[1])};
    Progress progress;
    QElapsedTimer clock;
    clock.start();
    // A short wait for answers: a refusal that is no final "OK" or "ERROR"
    // line, or silence, ends only when the wait is over.
    const Outcome outcome = store(port, u"12345"_s, text, progress, 1500);
    QCOMPARE(outcome.error, storeFailed);
    QCOMPARE(outcome.command, commands[refusedCommand]);
    // The whole failure must stay within the short wait passed in, so no stage falls back to a
    // longer one.
    QVERIFY(clock.elapsed() < 10000);

    // Nothing after the refused command went out.
    const QStringList lines = received(handset);
    // AT+CMGF=1 goes out once, so the refusal is not retried.
    QCOMPARE(lines.count(u"AT+CMGF=1"_s), 1);
    QCOMPARE(lines.filter(u"AT+CMGW"_s).size(), piecesSent);
    QCOMPARE(storedData(handset).size(), storedBefore);
    // Progress steps only for pieces the handset kept.
    QCOMPARE(progress.steps, storedBefore);
    // The port is released even though the operation failed.
    QVERIFY(!port.IsHeld());
}

void TestStoreMessage::closedPort() {
    SimulatedHandset handset;
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The port is closed before the operation, so the failure names the first command and no line
    // reaches the handset.
    port.ClosePort();
    handset.server().clearCommandsReceived();
    Progress progress;
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = store(port, u"12345"_s, u"Hi"_s, progress);
    QCOMPARE(outcome.error, storeFailed);
    QCOMPARE(outcome.command, u"AT+CMGF=1"_s);
    QVERIFY(clock.elapsed() < 2000); // at once, not after a wait
    QVERIFY(received(handset).isEmpty());
}

QTEST_GUILESS_MAIN(TestStoreMessage)
#include "test_storemessage.moc"
