#pragma once

#include <QDateTime>
#include <QString>

class TCOMPort;

// The handset clock's text for a moment of the computer's clock:
// "yy/MM/dd,hh:mm:ss", the year reduced by thousands (2006 gives 06), no time
// zone, milliseconds dropped.
QString PhoneClockText(const QDateTime& moment);

// Sets the handset clock with "at+cclk=" and the clock text in double quotes;
// returns the clock text. A refusal, or an answer that does not come whole,
// throws EATException "Ошибка при установке даты" with the command.
QString SetPhoneClock(TCOMPort& port, const QDateTime& moment);
