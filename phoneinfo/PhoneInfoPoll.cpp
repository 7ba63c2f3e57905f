/*
 * Runs the information poll. PollPhoneInfo sends each query of PhoneInfoQueries in turn,
 * LastReplyValue reduces the answer's lines to one value, and take passes it through the parser
 * for its item before handing it to PhoneInfoRows. The parsers work on that reduced value, so
 * prefixes such as "+CBC:" and double quotes are already gone when they run.
 */
#include "phoneinfo/PhoneInfoPoll.h"

#include "addressbook/BookText.h"
#include "app/IniFileReader.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int UnknownSignal = 99;
constexpr QStringView InternationalType = u"145";

void take(PhoneInfoItem item, const QString& value, const IniFileReader* operators,
          PhoneInfoRows& rows) {
    switch (item) {
    case PhoneInfoItem::Battery:
        rows.setBatteryLevel(BatteryLevelOf(value));
        return;
    case PhoneInfoItem::Operator:
        rows.setText(item, OperatorName(value, operators));
        return;
    case PhoneInfoItem::Signal:
        rows.setText(item, SignalLevelText(value));
        return;
    case PhoneInfoItem::MessageCentre:
        rows.setText(item, MessageCentreText(value));
        return;
    // Manufacturer, model, serial, firmware, full name and date are shown as the handset sent
    // them.
    default:
        rows.setText(item, value);
        return;
    }
}

} // namespace

QString LastReplyValue(QStringList& lines) {
    QString value;
    while (!lines.isEmpty()) {
        // takeFirst empties the list as it goes. Each kept line overwrites value, so the last one
        // wins; for example, ["+CBC: 0,85", "OK"] gives "0,85".
        const QString line = lines.takeFirst();
        if (line.isEmpty() || line == u"OK")
            continue;
        QStringView rest = line;
        if (const qsizetype colon = rest.indexOf(u':'); colon >= 0)
            rest = rest.sliced(colon + 1);
        value = trimBlanks(rest).toString();
        value.remove(u'"');
    }
    return value;
}

int BatteryLevelOf(const QString& value) {
    QStringView level = value;
    if (const qsizetype comma = level.indexOf(u','); comma >= 0) {
        level = level.sliced(comma + 1);
        // Some handsets add the voltage as a third field.
        if (const qsizetype next = level.indexOf(u','); next >= 0)
            level = level.first(next);
    }
    try {
        // A value that is not a whole number gives -1 here instead of an error.
        return toInteger(trimBlanks(level).toString());
    } catch (const EConvertError&) {
        return -1;
    }
}

QString OperatorOf(const QString& value) {
    // The split always yields at least one field, so constLast is defined even for an empty value,
    // which gives an empty operator.
    const QList<QStringView> fields = QStringView(value).split(u',');
    // <mode>,<format>,<oper>,<AcT>: the access technology is no operator.
    if (fields.size() > 3)
        return trimBlanks(fields[2]).toString();
    return trimBlanks(fields.constLast()).toString();
}

QString OperatorName(const QString& value, const IniFileReader* table) {
    const QString key = OperatorOf(value);
    if (!table)
        return key;
    // The reported operator is both the key and the default, so an unknown code falls back to
    // itself.
    return table->ReadString(u"NetworkOperators"_s, key, key);
}

QString SignalLevelText(const QString& value) {
    int rssi = UnknownSignal;
    if (const qsizetype comma = value.indexOf(u','); comma >= 0)
        rssi = toInteger(trimBlanks(QStringView(value).first(comma)).toString());
    if (rssi == UnknownSignal)
        return u"Неизвестно"_s;
    // A handset may send any number here: reckoned in 64 bits it cannot overflow.
    return u"-"_s + QString::number(113 - 2 * qint64(rssi)) + u"db"_s;
}

QString MessageCentreText(const QString& value) {
    const qsizetype comma = value.indexOf(u',');
    // Without a comma the number is empty and the whole value is taken as the type.
    QString number = comma >= 0 ? value.first(comma) : QString();
    const QStringView type = trimBlanks(comma >= 0 ? QStringView(value).sliced(comma + 1) : value);
    // Handsets that send the number with its "+" already keep just that one.
    if (type == InternationalType && !number.startsWith(u'+'))
        number.prepend(u'+');
    // For example, "123,145" gives "+123", and "+123,145" stays "+123".
    return number;
}

void PollPhoneInfo(TCOMPort& port, const IniFileReader* operators, ProgressSink& progress,
                   PhoneInfoRows& rows) {
    // No keep-alive between the questions, nor inside a late answer.
    TCOMPort::Hold hold(port);
    progress.SetMessage(u"Чтение настроек"_s);
    progress.SetMax(PhoneInfoProgressTotal);
    QStringList lines;
    for (const PhoneInfoQuery& query : PhoneInfoQueries) {
        // The list is cleared before each query so one answer's lines never mix with the next.
        lines.clear();
        QString reply;
        // Each row is judged by its own question's answer, and only a whole one.
        const bool whole = port.SendCommand(QString::fromUtf16(query.command), &lines, reply,
                                            TCOMPort::CommandTimeout);
        if (whole && IsOK(reply))
            take(query.item, LastReplyValue(lines), operators, rows);
        // The bar steps for every question, answered or refused.
        progress.StepIt();
    }
}
