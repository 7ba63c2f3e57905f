/*
 * Turns a moment of the computer's clock into the handset's clock text and sends it with at+cclk.
 * SetPhoneClock returns the text so the caller can show exactly what the handset was given.
 */
#include "phoneinfo/PhoneClock.h"

#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

namespace {

// "%2d/%2d/%2d" with the blanks made zeros.
QString twoDigitFields(QChar separator, int a, int b, int c) {
    // %2d pads a one-digit value with a space, and replace turns that space into a zero: 5 gives "
    // 5", then "05".
    return QString::asprintf("%2d%c%2d%c%2d", a, separator.toLatin1(), b, separator.toLatin1(), c)
        .replace(u' ', u'0');
}

} // namespace

QString PhoneClockText(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    int year = date.year();
    // For example, 2006 gives 1006 and then 6, which the fields print as "06".
    while (year > 1000)
        year -= 1000;
    return twoDigitFields(u'/', year, date.month(), date.day()) + u',' +
           twoDigitFields(u':', time.hour(), time.minute(), time.second());
}

QString SetPhoneClock(TCOMPort& port, const QDateTime& moment) {
    const QString clock = PhoneClockText(moment);
    const QString command = u"at+cclk=\""_s + clock + u'"';
    QString reply;
    const bool whole = port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout);
    if (!whole || !IsOK(reply))
        throw EATException(u"Ошибка при установке даты"_s, command);
    return clock;
}
