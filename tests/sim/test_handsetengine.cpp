// The command engine alone, where the host clock must stand still or the bytes must
// come in pieces no pty would promise.
#include "sim/HandsetEngine.h"
#include "tests/sim/TestPhone.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A fixed host time, so that clock readings and offsets in the clock tests come out as exact
// values.
const QDateTime hostNow(QDate(2024, 5, 17), QTime(12, 34, 56));

// Each command gets its CR added. All replies the engine returns for that one line are joined,
// including the echo and the final result.
QByteArray run(HandsetEngine& engine, const QByteArray& command) {
    QByteArray out;
    for (const HandsetReply& r : engine.feed(QByteArray(command + '\r')))
        out += r.bytes();
    return out;
}

} // namespace

class TestHandsetEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clock_data();
    void clock();
    void clockRefused_data();
    void clockRefused();
    void bytesInPieces();
    void overlongLineThenResync();
    void overlongMessageText();
    void forwardingNeedsANumber_data();
    void forwardingNeedsANumber();
    void fuzzFindingsKeepAStateThatLoads_data();
    void fuzzFindingsKeepAStateThatLoads();
};

void TestHandsetEngine::clock_data() {
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QDateTime>("phoneTime");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QByteArray>("read");
    // In every row the host clock moves on by 61 seconds, so the seconds and minutes of the
    // reading both advance. For example, 14:03:09 becomes 14:04:10.
    QTest::addColumn<QByteArray>("readLater"); // a minute and a second later
    // As the program sends it: two-digit fields, no zone (the zone stays).
    QTest::newRow("no zone") << QByteArray("at+cclk=\"06/05/20,14:03:09\"")
                             << QDateTime(QDate(2006, 5, 20), QTime(14, 3, 9)) << 0
                             << QByteArray("06/05/20,14:03:09+00")
                             << QByteArray("06/05/20,14:04:10+00");
    // As gammu sends it, with a zone.
    QTest::newRow("zone") << QByteArray("AT+CCLK=\"25/01/02,10:20:30+02\"")
                          << QDateTime(QDate(2025, 1, 2), QTime(10, 20, 30)) << 2
                          << QByteArray("25/01/02,10:20:30+02")
                          << QByteArray("25/01/02,10:21:31+02");
    // The phone time equals the host time, so the offset stays 0. Only the zone changes, and that
    // change alone still counts as one revision.
    QTest::newRow("negative zone")
        << QByteArray("AT+CCLK=\"24/05/17,12:34:56-16\"") << hostNow << -16
        << QByteArray("24/05/17,12:34:56-16") << QByteArray("24/05/17,12:35:57-16");
}

void TestHandsetEngine::clock() {
    QFETCH(QByteArray, set);
    QFETCH(QDateTime, phoneTime);
    QFETCH(int, zone);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, readLater);
    HandsetEngine engine(testPhone());
    engine.setHostClock([] { return hostNow; });
    // Echo is on until ATE0 has run, so ATE0 itself comes back echoed with its CR. All later
    // replies carry no echo.
    QCOMPARE(run(engine, "ATE0"), QByteArray("ATE0\r\r\nOK\r\n"));
    // Before any set, the phone reads the host clock with zone +00.
    QCOMPARE(run(engine, "at+cclk?"),
             QByteArray("\r\n+CCLK: \"24/05/17,12:34:56+00\"\r\n\r\nOK\r\n"));
    QCOMPARE(run(engine, set), QByteArray("\r\nOK\r\n"));
    // The phone keeps its time as seconds from the host clock. For the "no zone" row that is the
    // number of seconds from 2024-05-17 12:34:56 back to 2006-05-20 14:03:09, which is negative.
    QCOMPARE(engine.state().clockOffsetSeconds, hostNow.secsTo(phoneTime));
    QCOMPARE(engine.state().clockZone, zone);
    // The revision stays at 0 after ATE0 and the read, then becomes 1 for the set. Only changes to
    // the state move it.
    QCOMPARE(engine.revision(), quint64(1));
    QCOMPARE(run(engine, "AT+CCLK?"), "\r\n+CCLK: \"" + read + "\"\r\n\r\nOK\r\n");
    // The phone's clock runs on with the host's.
    engine.setHostClock([] { return hostNow.addSecs(61); });
    QCOMPARE(run(engine, "AT+CCLK?"), "\r\n+CCLK: \"" + readLater + "\"\r\n\r\nOK\r\n");
}

void TestHandsetEngine::clockRefused_data() {
    QTest::addColumn<QByteArray>("set");
    QTest::newRow("no such day") << QByteArray("AT+CCLK=\"24/02/30,10:00:00\"");
    QTest::newRow("no such hour") << QByteArray("AT+CCLK=\"24/02/03,25:00:00\"");
    QTest::newRow("not a clock") << QByteArray("AT+CCLK=\"tomorrow\"");
    QTest::newRow("zone too far") << QByteArray("AT+CCLK=\"24/02/03,10:00:00+99\"");
    // Centuries away: the state file could not keep the difference.
    QTest::newRow("year 4048") << QByteArray("AT+CCLK=\"4048/05/17,09:12:42\"");
    QTest::newRow("year 1900") << QByteArray("AT+CCLK=\"1900/05/17,09:12:42+04\"");
}

void TestHandsetEngine::clockRefused() {
    QFETCH(QByteArray, set);
    HandsetEngine engine(testPhone());
    engine.setHostClock([] { return hostNow; });
    run(engine, "ATE0");
    run(engine, "AT+CMEE=1");
    // AT+CMEE=1 turns refusals into numbered +CME ERROR lines, so each rejected form must give the
    // same code.
    QCOMPARE(run(engine, set), QByteArray("\r\n+CME ERROR: 3\r\n"));
    // A refusal must not touch the state, and the revision shows that no change was even counted.
    QCOMPARE(engine.state(), testPhone());
    QCOMPARE(engine.revision(), quint64(0));
}

void TestHandsetEngine::bytesInPieces() {
    HandsetEngine engine(testPhone());
    QByteArray out;
    // A command split anywhere, CR and LF in separate pieces, two commands in one piece.
    for (const QByteArray& piece : {QByteArray("A"), QByteArray("T+CG"), QByteArray("MI\r"),
                                    QByteArray("\n"), QByteArray("AT\rA"), QByteArray("T\r")})
        for (const HandsetReply& r : engine.feed(piece))
            out += r.bytes();
    // Echo is on, so each command comes back with its CR before its answer. The lone LF after the
    // first CR produces no reply, and the two commands that share the piece "AT\rA" are both
    // answered.
    QCOMPARE(out, QByteArray("AT+CGMI\r\r\nMTK1\r\n\r\nOK\r\nAT\r\r\nOK\r\nAT\r\r\nOK\r\n"));
}

void TestHandsetEngine::overlongLineThenResync() {
    HandsetEngine engine(testPhone());
    QList<HandsetReply> replies;
    for (int i = 0; i < 10; ++i)
        replies += engine.feed(QByteArray(HandsetEngine::maxLineLength / 4, 'x'));
    QVERIFY(replies.isEmpty());
    replies = engine.feed("AT+CGMI\rAT\r");
    QCOMPARE(replies.size(), 2);
    // The CR after AT+CGMI ends the over-long line, so AT+CGMI is swallowed as part of it and
    // answered with a plain ERROR. Only the following AT is parsed on its own.
    QCOMPARE(replies[0].bytes(), QByteArray("\r\nERROR\r\n")); // the over-long line, not echoed
    QCOMPARE(replies[1].bytes(), QByteArray("AT\r\r\nOK\r\n"));
}

void TestHandsetEngine::overlongMessageText() {
    HandsetEngine engine(testPhone());
    run(engine, "ATE0");
    run(engine, "AT+CMEE=1");
    run(engine, "AT+CMGF=1");
    // In text mode the write command answers with the "> " prompt instead of a final result, and
    // the engine then takes bytes as message text.
    QCOMPARE(run(engine, "AT+CMGW=\"+1\""), QByteArray("\r\n> "));
    QVERIFY(engine.inTextEntry());
    const QByteArray text(HandsetEngine::maxLineLength * 2, 'a');
    // The Ctrl-Z byte ends text entry. The text is twice the line limit, so it must be refused as
    // a whole rather than cut short.
    const auto replies = engine.feed(QByteArray(text + '\x1A'));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].final, QByteArray("+CMS ERROR: 305"));
    QVERIFY(engine.state().messages.isEmpty());
    // The engine must leave text entry after the refusal, or the next AT would be taken as message
    // text.
    QVERIFY(!engine.inTextEntry());
    QCOMPARE(run(engine, "AT"), QByteArray("\r\nOK\r\n"));
}

void TestHandsetEngine::forwardingNeedsANumber_data() {
    QTest::addColumn<QByteArray>("set");
    QTest::newRow("no number") << QByteArray("at+ccfc=0,3");
    QTest::newRow("an empty one in quotes") << QByteArray("at+ccfc=0,3,\"\"");
    QTest::newRow("an empty one for every reason") << QByteArray("AT+CCFC=4,3,\"\",145");
}

// Registering forwarding without a number is refused: an active forwarding
// to nowhere is no state the phone keeps.
void TestHandsetEngine::forwardingNeedsANumber() {
    QFETCH(QByteArray, set);
    HandsetEngine engine(testPhone());
    run(engine, "ATE0");
    run(engine, "AT+CMEE=1");
    // Each form lacks a usable number: none at all, empty quotes, or empty quotes with a type
    // given.
    QCOMPARE(run(engine, set), QByteArray("\r\n+CME ERROR: 3\r\n"));
    // Comparing against a fresh testPhone() proves that nothing, not even part of a forwarding
    // entry, was stored.
    QCOMPARE(engine.state(), testPhone());
    QCOMPARE(engine.revision(), quint64(0));
}

void TestHandsetEngine::fuzzFindingsKeepAStateThatLoads_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("clock beyond the state") << u"fuzz-handsetengine-clock-beyond-state.bin"_s;
    QTest::newRow("forwarding without a number")
        << u"fuzz-handsetengine-forwarding-without-number.bin"_s;
}

// Inputs that once left the phone in a state its own state file could not
// load (the engine's fuzz target: two option bytes, then what a client sent).
void TestHandsetEngine::fuzzFindingsKeepAStateThatLoads() {
    QFETCH(QString, file);
    // The fixture directory comes from an environment variable. A missing variable or file fails
    // at the open check.
    QFile fixture(QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(file));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // mid(2) drops the two option bytes, so only the client's bytes reach the engine.
    const QByteArray input = fixture.readAll().mid(2);
    // The demo phone is the starting state, unlike the other tests, which start from testPhone().
    HandsetEngine engine(HandsetState::demo());
    engine.setHostClock([] { return hostNow; });
    engine.feed(input);
    // The state goes through the same JSON text a state file would hold. It must load without
    // error and compare equal to what the engine kept.
    const QByteArray kept = QJsonDocument(engine.state().toJson()).toJson();
    QString error;
    const auto loaded = HandsetState::fromJson(QJsonDocument::fromJson(kept).object(), &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(*loaded, engine.state());
}

QTEST_GUILESS_MAIN(TestHandsetEngine)
#include "test_handsetengine.moc"
