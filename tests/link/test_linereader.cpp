/*
 * Tests the two line splitters. LineReader takes raw bytes piece by piece through append and hands
 * back finished lines through takeLine. splitReplyLines splits a whole reply string in one call.
 * readLines cuts the input at chosen offsets and drains takeLine after every append, so a chunked
 * feed can be compared with the unsplit result. The rows fix when CR, LF, CR LF and LF CR count as
 * one line end or as two, and require every byte, NUL included, to pass through unchanged.
 */
#include "link/LineReader.h"
#include "link/ReplyLines.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Feeds `input` in pieces cut after the given offsets and collects the lines.
QList<QByteArray> readLines(const QByteArray& input, const QList<int>& cuts,
                            qsizetype* pending = nullptr) {
    LineReader reader;
    QList<QByteArray> lines;
    QByteArray line;
    int from = 0;
    // The input size is added as the last end so the final piece runs to the end. For an 8-byte
    // input with cuts {3}, the pieces are [0,3) and [3,8). Cuts must rise and stay inside the
    // input.
    QList<int> ends = cuts;
    ends.append(int(input.size()));
    for (const int end : std::as_const(ends)) {
        reader.append(input.mid(from, end - from));
        from = end;
        // One piece can complete several lines, so takeLine is called until it reports none. A
        // partly received line stays inside the reader.
        while (reader.takeLine(line))
            lines.append(line);
    }
    if (pending)
        *pending = reader.pending();
    return lines;
}

} // namespace

class TestLineReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void everySplitGivesTheSameLines_data();
    void everySplitGivesTheSameLines();
    void endHalvesAcrossTakes();
    void replyLines_data();
    void replyLines();
};

void TestLineReader::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("pending");
    // CR LF and LF CR each make a single end, while a doubled CR or doubled LF makes two ends with
    // an empty line between them.
    QTest::newRow("cr lf") << QByteArray("OK\r\n") << QList<QByteArray>{"OK"} << 0;
    QTest::newRow("lf cr") << QByteArray("OK\n\r") << QList<QByteArray>{"OK"} << 0;
    QTest::newRow("lone cr") << QByteArray("A\rB\r") << QList<QByteArray>{"A", "B"} << 0;
    QTest::newRow("lone lf") << QByteArray("A\nB\n") << QList<QByteArray>{"A", "B"} << 0;
    // The first CR ends "AT". The following CR LF then ends an empty line, which gives "AT", "",
    // "OK".
    QTest::newRow("echo then reply")
        << QByteArray("AT\r\r\nOK\r\n") << QList<QByteArray>{"AT", "", "OK"} << 0;
    QTest::newRow("cr lf cr lf is two ends")
        << QByteArray("A\r\n\r\nB\r\n") << QList<QByteArray>{"A", "", "B"} << 0;
    QTest::newRow("lf lf is two ends")
        << QByteArray("A\n\nB\n") << QList<QByteArray>{"A", "", "B"} << 0;
    QTest::newRow("cr cr is two ends")
        << QByteArray("A\r\rB\r") << QList<QByteArray>{"A", "", "B"} << 0;
    // "+CPB" has no end yet, so its four bytes are reported as pending.
    QTest::newRow("partial line waits") << QByteArray("OK\r\n+CPB") << QList<QByteArray>{"OK"} << 4;
    QTest::newRow("bytes kept as they are")
        << QByteArray("\x04\x1F\xE0\x00z\r\n", 7)
        << QList<QByteArray>{QByteArray("\x04\x1F\xE0\x00z", 5)} << 0;
}

void TestLineReader::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, pending);
    // Starts at -1 so that a pending count readLines failed to write would not match any row.
    qsizetype left = -1;
    QCOMPARE(readLines(input, {}, &left), expected);
    QCOMPARE(left, qsizetype(pending));
}

void TestLineReader::everySplitGivesTheSameLines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("echo and entries") << QByteArray(
        "AT+CPBR=1,3\r\r\n+CPBR: 1,\"123\",129,\"0041\"\r\n+CPBR: 3,\"+7\",145,\"\"\r\n\r\nOK\r\n");
    QTest::newRow("mixed ends") << QByteArray("A\n\rB\rC\nD\r\n\r\nE\n\n");
}

void TestLineReader::everySplitGivesTheSameLines() {
    QFETCH(QByteArray, input);
    const QList<QByteArray> whole = readLines(input, {});
    // Every single cut must yield the same lines, and so must a feed of one byte at a time.
    for (int cut = 1; cut < input.size(); ++cut)
        QCOMPARE(readLines(input, {cut}), whole);
    QList<int> everyByte;
    for (int cut = 1; cut < input.size(); ++cut)
        everyByte.append(cut);
    QCOMPARE(readLines(input, everyByte), whole);
}

void TestLineReader::endHalvesAcrossTakes() {
    // An exchange stops after "OK" ended by CR; its LF arrives later and must
    // not start the next reply with an empty line.
    LineReader reader;
    QByteArray line;
    reader.append("OK\r");
    QVERIFY(reader.takeLine(line));
    QCOMPARE(line, QByteArray("OK"));
    QVERIFY(!reader.takeLine(line));
    // The LF completes the CR LF that ended "OK" and is swallowed even though "OK" was already
    // taken.
    reader.append("\n");
    QVERIFY(!reader.takeLine(line));
    reader.append("NEXT\r\n");
    QVERIFY(reader.takeLine(line));
    QCOMPARE(line, QByteArray("NEXT"));
    // clear forgets the half-seen end, so the next LF counts as its own end and yields an empty
    // line.
    reader.clear();
    reader.append("\nX\r");
    QVERIFY(reader.takeLine(line));
    QCOMPARE(line, QByteArray(""));
}

void TestLineReader::replyLines_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    // Blank lines and lines made only of blanks or control characters are dropped. Other lines
    // keep their surrounding spaces.
    QTest::newRow("ok") << u"\r\nOK\r\n"_s << QStringList{u"OK"_s};
    QTest::newRow("entries kept untrimmed") << u"\r\n +CPBR: 1,\"1\",129,\"\" \r\n\r\nOK\r\n"_s
                                            << QStringList{u" +CPBR: 1,\"1\",129,\"\" "_s, u"OK"_s};
    QTest::newRow("blank and control lines dropped")
        << u"  \r\n\t\x01\r\nA\r\n"_s << QStringList{u"A"_s};
    QTest::newRow("lone cr and lone lf") << u"A\rB\nC"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("lf cr") << u"A\n\rB\r\n"_s << QStringList{u"A"_s, u"B"_s};
    // A last segment with no line end still counts as a line.
    QTest::newRow("error literal") << u"ERROR"_s << QStringList{u"ERROR"_s};
    // A reply of only CR LF yields no lines at all.
    QTest::newRow("timed out") << u"\r\n"_s << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestLineReader::replyLines() {
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QCOMPARE(splitReplyLines(reply), lines);
}

QTEST_APPLESS_MAIN(TestLineReader)
#include "test_linereader.moc"
