/*
 * Builds and sends the +CCFC command that sets or clears call forwarding for one reason: a number
 * registers forwarding to it, and no number erases it. The number is checked for quotes and
 * control characters before the command is sent under the port's hold.
 */
#include "phoneinfo/CallForwarding.h"

#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int Registration = 3;
constexpr int Erasure = 4;

bool fitsInQuotes(const QString& number) {
    return std::none_of(number.cbegin(), number.cend(),
                        [](QChar c) { return c == u'"' || c.unicode() < u' '; });
}

} // namespace

QString CallForwardingCommand(ForwardingReason reason, const QString& number) {
    const QString head = u"at+ccfc="_s + QString::number(int(reason)) + u',';
    if (number.isEmpty())
        return head + QString::number(Erasure);
    // Example: a reason with code 0 and number "+123" give at+ccfc=0,3,"+123"; an empty number
    // gives at+ccfc=0,4.
    return head + QString::number(Registration) + u",\""_s + number + u'"';
}

void SetCallForwarding(TCOMPort& port, ForwardingReason reason, const QString& number,
                       ProgressSink& progress) {
    if (!fitsInQuotes(number))
        throw EKelvorError(u"Недопустимые символы в номере «%1»"_s.arg(number));
    const QString command = CallForwardingCommand(reason, number);
    TCOMPort::Hold hold(port);
    progress.SetMessage(u"Устанавливается переадресация"_s);
    progress.SetMax(2);
    progress.StepIt();
    QString reply;
    const bool whole = port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout);
    if (!whole || !IsOK(reply))
        throw EATException(u"Ошибка установки переадресации"_s, command);
    progress.StepIt();
}
