/*
 * Checks PhoneClockText, which writes a moment as year/month/day,hour:minute:second, padding each
 * field to two digits and dropping milliseconds, and SetPhoneClock, which sends at+cclk with that
 * text in quotes and returns the text. The simulated handset keeps its clock as an offset from the
 * current time. An accepted command moves the offset, while a refusal or a closed port leaves it
 * and raises an EATException naming the command.
 */
#include "link/TCOMPort.h"
#include "phoneinfo/PhoneClock.h"
#include "platform/Errors.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The milliseconds are set so the rows can show they are dropped, not rounded.
const QDateTime fixedMoment(QDate(2006, 5, 20), QTime(14, 3, 9, 500));

QStringList commands(SimulatedHandset& handset) {
    QStringList list = handset.server().commandsReceived();
    list.removeAll(u"AT"_s);
    return list;
}

} // namespace

class TestPhoneClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clockText_data();
    void clockText();
    void setsTheHandsetClock();
    void refusedOrUnreachable_data();
    void refusedOrUnreachable();

private:
    TestProfile m_profile;
};

void TestPhoneClock::clockText_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    QTest::newRow("20 May 2006, milliseconds dropped") << fixedMoment << u"06/05/20,14:03:09"_s;
    QTest::newRow("single digits get zeros")
        << QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5)) << u"10/01/02,03:04:05"_s;
    // 999 milliseconds are dropped too, so the second stays 59 and nothing rolls over into the
    // next year.
    QTest::newRow("end of a year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)) << u"24/12/31,23:59:59"_s;
    // The year loses whole thousands only.
    QTest::newRow("a year below 2000")
        << QDateTime(QDate(1999, 7, 8), QTime(9, 10, 11)) << u"999/07/08,09:10:11"_s;
}

void TestPhoneClock::clockText() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(PhoneClockText(moment), text);
}

void TestPhoneClock::setsTheHandsetClock() {
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    QCOMPARE(SetPhoneClock(port, fixedMoment), u"06/05/20,14:03:09"_s);
    QCOMPARE(commands(handset), QStringList{u"at+cclk=\"06/05/20,14:03:09\""_s});
    // The handset's clock now runs from there.
    const qint64 expected = QDateTime::currentDateTime().secsTo(fixedMoment);
    QVERIFY(qAbs(handset.server().state().clockOffsetSeconds - expected) <= 5);
    // Only the minute is compared; the seconds may have moved on since the clock was set.
    QVERIFY(port.SendCommand(u"at+cclk?"_s).contains(u"+CCLK: \"06/05/20,14:03:"_s));
}

void TestPhoneClock::refusedOrUnreachable_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("closed");
    QTest::newRow("error") << u"ERROR"_s << false;
    // An extra line comes before the final ERROR, and it must still count as a refusal.
    QTest::newRow("not supported") << u"COMMAND NOT SUPPORT\r\n\r\nERROR"_s << false;
    QTest::newRow("channel closed") << QString() << true;
}

void TestPhoneClock::refusedOrUnreachable() {
    QFETCH(QString, refusal);
    QFETCH(bool, closed);
    SimulatedHandset handset(HandsetState::empty(), quirks([&](HandsetOptions& o) {
                                 if (!refusal.isEmpty())
                                     o.errorFor = {{u"at+cclk="_s, refusal}};
                             }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    if (closed)
        port.ClosePort();
    // Read before the attempt, so the check below shows the failed call left the handset clock as
    // it was.
    const qint64 offset = handset.server().state().clockOffsetSeconds;
    try {
        SetPhoneClock(port, fixedMoment);
        QFAIL("the clock was taken");
    } catch (const EATException& e) {
        QCOMPARE(e.message(), u"Ошибка при установке даты"_s);
        QCOMPARE(e.Command(), u"at+cclk=\"06/05/20,14:03:09\""_s);
    }
    QCOMPARE(handset.server().state().clockOffsetSeconds, offset);
}

QTEST_MAIN(TestPhoneClock)
#include "test_phoneclock.moc"
