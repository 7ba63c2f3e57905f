#pragma once

#include <QString>

class ProgressSink;
class TCOMPort;

// The forwarding reasons of GSM 07.07 that the information page sets.
enum class ForwardingReason { Always = 0, IfBusy = 1 };

// "at+ccfc=<reason>,3,\"<number>\"" registers the number and turns forwarding
// on; without a number "at+ccfc=<reason>,4" erases it.
QString CallForwardingCommand(ForwardingReason reason, const QString& number);

// Sets forwarding to `number`, or cancels it when the number is empty. The
// sink gets "Устанавливается переадресация", SetMax(2) and a step before and
// after the command. A refusal, or an answer that does not come whole, throws
// EATException "Ошибка установки переадресации" with the command. A number
// with a double quote or a control character (which would end the number, or
// the command, early) is refused with EKelvorError before anything is sent.
void SetCallForwarding(TCOMPort& port, ForwardingReason reason, const QString& number,
                       ProgressSink& progress);
