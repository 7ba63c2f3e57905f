/*
 * Checks CallForwardingCommand and SetCallForwarding. The command is at+ccfc with the reason code
 * and mode 3 plus the quoted number to register, or mode 4 with no number to erase when the number
 * is empty. SetCallForwarding sends that one command, reporting a message, a maximum of 2 and two
 * steps, the second only after the handset accepts. The tests read back the simulated handset's
 * forwarding table and the exact commands it received. A refusal or a closed port raises an
 * EATException naming the command. A number with characters that would break the command is
 * rejected before anything is sent.
 */
#include "link/TCOMPort.h"
#include "phoneinfo/CallForwarding.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ForwardingReason)

namespace {

// Keeps every progress call as one line, so whole sequences can be compared.
class ProgressRecorder final : public ProgressSink {
public:
    void SetMax(int count) override { calls << u"max %1"_s.arg(count); }
    void SetMessage(const QString& text) override { calls << u"message "_s + text; }
    void StepIt() override { calls << u"step"_s; }
    QStringList calls;
};

QStringList commands(SimulatedHandset& handset) {
    // Plain AT lines are dropped, leaving only the operation's commands and the test's own
    // queries.
    QStringList list = handset.server().commandsReceived();
    list.removeAll(u"AT"_s);
    return list;
}

// What the handset has for a reason: "on <number> <type>", "off <number>", or
// "none".
QString forwardingOf(SimulatedHandset& handset, int reason) {
    const HandsetState s = handset.server().state();
    if (!s.forwarding.contains(reason))
        return u"none"_s;
    const Forwarding f = s.forwarding.value(reason);
    // An entry with no number that is not active counts as none, so an erased entry and a missing
    // one look the same.
    if (f.number.isEmpty() && !f.active)
        return u"none"_s;
    // An inactive entry shows its number without a type, so the old entry shows as off
    // 79160000000.
    return (f.active ? u"on "_s : u"off "_s) + f.number +
           (f.active ? u" "_s + QString::number(f.type) : QString());
}

// The progress sequence of one accepted call.
const QStringList fourSteps{u"message Устанавливается переадресация"_s, u"max 2"_s, u"step"_s,
                            u"step"_s};

} // namespace

class TestCallForwarding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void setAndCancel_data();
    void setAndCancel();
    void refused_data();
    void refused();
    void numberThatWouldBreakTheCommand_data();
    void numberThatWouldBreakTheCommand();

private:
    TestProfile m_profile;
};

void TestCallForwarding::command_data() {
    QTest::addColumn<ForwardingReason>("reason");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("command");
    // Registration (mode 3) with a number, erasure (mode 4) without.
    QTest::newRow("always, a number")
        << ForwardingReason::Always << u"+12345"_s << u"at+ccfc=0,3,\"+12345\""_s;
    QTest::newRow("always, none") << ForwardingReason::Always << QString() << u"at+ccfc=0,4"_s;
    QTest::newRow("if busy, a number")
        << ForwardingReason::IfBusy << u"+12345"_s << u"at+ccfc=1,3,\"+12345\""_s;
    QTest::newRow("if busy, none") << ForwardingReason::IfBusy << QString() << u"at+ccfc=1,4"_s;
    // The number goes into the command as it is, even a doubled plus.
    QTest::newRow("the number as it is")
        << ForwardingReason::Always << u"++12"_s << u"at+ccfc=0,3,\"++12\""_s;
}

void TestCallForwarding::command() {
    QFETCH(ForwardingReason, reason);
    QFETCH(QString, number);
    QFETCH(QString, command);
    QCOMPARE(CallForwardingCommand(reason, number), command);
}

void TestCallForwarding::setAndCancel_data() {
    QTest::addColumn<ForwardingReason>("reason");
    QTest::addColumn<int>("other");
    // other is the code of the reason not being set, so the test can check that it stays
    // untouched.
    QTest::newRow("always") << ForwardingReason::Always << 1;
    QTest::newRow("if busy") << ForwardingReason::IfBusy << 0;
}

void TestCallForwarding::setAndCancel() {
    QFETCH(ForwardingReason, reason);
    QFETCH(int, other);
    // The reason's value is its code in the command, 0 for Always and 1 for IfBusy, as the command
    // rows show.
    const int code = int(reason);
    HandsetState phone = HandsetState::empty();
    // An old number, registered but off: cancelling must not turn it on again.
    Forwarding old;
    old.number = u"79160000000"_s;
    phone.forwarding.insert(code, old);
    SimulatedHandset handset(phone);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    ProgressRecorder progress;
    SetCallForwarding(port, reason, u"+12345"_s, progress);
    QCOMPARE(progress.calls, fourSteps);
    // A number with a leading plus is stored with type 145; the next number, without one, gets
    // 129.
    QCOMPARE(forwardingOf(handset, code), u"on +12345 145"_s);
    QCOMPARE(forwardingOf(handset, other), u"none"_s);
    // The handset says so when asked.
    QVERIFY(port.SendCommand(u"at+ccfc=%1,2"_s.arg(code)).contains(u"+CCFC: 1,1,\"+12345\",145"_s));

    SetCallForwarding(port, reason, u"79161234567"_s, progress);
    QCOMPARE(forwardingOf(handset, code), u"on 79161234567 129"_s);

    progress.calls.clear();
    // An empty number erases: the entry, the old inactive number included, ends as none and the
    // query answers 0,7.
    SetCallForwarding(port, reason, QString(), progress);
    QCOMPARE(progress.calls, fourSteps);
    QCOMPARE(forwardingOf(handset, code), u"none"_s);
    QVERIFY(port.SendCommand(u"at+ccfc=%1,2"_s.arg(code)).contains(u"+CCFC: 0,7"_s));
    // Each call sent exactly one command; the mode-2 lines are the test's own queries.
    QCOMPARE(commands(handset),
             (QStringList{u"at+ccfc=%1,3,\"+12345\""_s.arg(code), u"at+ccfc=%1,2"_s.arg(code),
                          u"at+ccfc=%1,3,\"79161234567\""_s.arg(code), u"at+ccfc=%1,4"_s.arg(code),
                          u"at+ccfc=%1,2"_s.arg(code)}));
    QVERIFY(!port.IsHeld());
}

void TestCallForwarding::refused_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("closed");
    QTest::newRow("error") << u"ERROR"_s << false;
    QTest::newRow("+CME ERROR") << u"+CME ERROR: 3"_s << false;
    QTest::newRow("channel closed") << QString() << true;
}

void TestCallForwarding::refused() {
    QFETCH(QString, refusal);
    QFETCH(bool, closed);
    // The closed-channel row adds no quirk; its failure comes from the closed port.
    SimulatedHandset handset(HandsetState::empty(), quirks([&](HandsetOptions& o) {
                                 if (!refusal.isEmpty())
                                     o.errorFor = {{u"at+ccfc"_s, refusal}};
                             }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // A +CME ERROR line is no final result: the answer never comes whole.
    port.SetExchangeLimits(16 * 1024 * 1024, 500);
    if (closed)
        port.ClosePort();
    ProgressRecorder progress;
    try {
        SetCallForwarding(port, ForwardingReason::IfBusy, u"+12345"_s, progress);
        // Reached only if no exception was thrown.
        QFAIL("forwarding was taken");
    } catch (const EATException& e) {
        QCOMPARE(e.message(), u"Ошибка установки переадресации"_s);
        QCOMPARE(e.Command(), u"at+ccfc=1,3,\"+12345\""_s);
    }
    // Message, maximum and the first step happen before the command; the second step comes only
    // after acceptance.
    QCOMPARE(progress.calls, fourSteps.first(3));
    // Reason 1 is IfBusy, the reason that was refused.
    QCOMPARE(forwardingOf(handset, 1), u"none"_s);
    QVERIFY(!port.IsHeld());
}

void TestCallForwarding::numberThatWouldBreakTheCommand_data() {
    QTest::addColumn<QString>("number");
    // The quote would end the quoted number early and let the rest run as a second command.
    QTest::newRow("a double quote") << u"123\",129;+cpbw=1"_s;
    // The CR would end the command line early.
    QTest::newRow("a line end") << u"123\r+cpbw=1"_s;
}

void TestCallForwarding::numberThatWouldBreakTheCommand() {
    QFETCH(QString, number);
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();
    ProgressRecorder progress;
    QCOMPARE(
        failureOf([&] { SetCallForwarding(port, ForwardingReason::Always, number, progress); }),
        u"Недопустимые символы в номере «%1»"_s.arg(number));
    // The check comes before any command and before any progress call.
    QVERIFY(commands(handset).isEmpty());
    QVERIFY(progress.calls.isEmpty());
}

QTEST_MAIN(TestCallForwarding)
#include "test_callforwarding.moc"
