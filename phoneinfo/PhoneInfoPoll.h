#pragma once

#include <QString>
#include <QStringList>
#include <array>

class IniFileReader;
class ProgressSink;
class TCOMPort;

// What the handset tells about itself, row by row of the information page.
enum class PhoneInfoItem {
    Manufacturer,
    Model,
    Serial,
    Firmware,
    ModelFullName,
    Date,
    Battery,
    Operator,
    Signal,
    MessageCentre,
};

struct PhoneInfoQuery {
    const char16_t* command;
    PhoneInfoItem item;
};

// The ten questions of the poll, in the order they are asked.
inline constexpr std::array<PhoneInfoQuery, 10> PhoneInfoQueries{{
    {u"at+cgmi", PhoneInfoItem::Manufacturer},
    {u"at+cgmm", PhoneInfoItem::Model},
    {u"at+cgsn", PhoneInfoItem::Serial},
    {u"at+cgmr", PhoneInfoItem::Firmware},
    {u"ati3", PhoneInfoItem::ModelFullName},
    {u"at+cclk?", PhoneInfoItem::Date},
    {u"at+cbc", PhoneInfoItem::Battery},
    {u"at+cops?", PhoneInfoItem::Operator},
    {u"at+csq", PhoneInfoItem::Signal},
    {u"at+csca?", PhoneInfoItem::MessageCentre},
}};

// The poll's busy window counts to this; its ten steps end the bar at 10 of 16.
inline constexpr int PhoneInfoProgressTotal = 16;

// The value of a reply: the last line that is neither empty nor exactly "OK",
// cut after its first ":", trimmed, without double quotes; empty when there
// is none. Every line is taken out of the list.
QString LastReplyValue(QStringList& lines);

// The battery level in per cent: the field after the first comma
// ("+CBC: 0,85"), or the whole value when there is none ("85"); -1 when it is
// not a whole number. A third field (millivolts, "0,97,4165") is left out.
int BatteryLevelOf(const QString& value);

// The operator as the handset reports it in "+COPS: <mode>,<format>,<oper>":
// the text after the last comma, or the third field when an access
// technology follows it ("0,2,20815,2" gives 20815).
QString OperatorOf(const QString& value);
// The operator's name from the table's section "NetworkOperators" (no table,
// section or key: the operator as reported).
QString OperatorName(const QString& value, const IniFileReader* table);

// The signal level: "Неизвестно" for rssi 99 or a value without a comma,
// else "-<113 - 2 * rssi>db". An rssi that is not a whole number throws
// EConvertError.
QString SignalLevelText(const QString& value);

// The message centre: the number before the first comma, with a "+" in front
// when its type after the comma is 145 and it has none yet.
QString MessageCentreText(const QString& value);

// Where the poll puts what it learnt.
class PhoneInfoRows {
public:
    virtual ~PhoneInfoRows() = default;
    virtual void setText(PhoneInfoItem item, const QString& text) = 0;
    virtual void setBatteryLevel(int level) = 0;
};

// Asks the ten questions over the channel, held for the length of the poll,
// and hands each answered one to `rows`: the battery as its level, the
// others as the text to show. A question the handset refuses, or whose answer
// does not come whole, leaves its row alone. The sink gets the message
// "Чтение настроек", SetMax(16) and a step after every question. A signal
// level that is no number ends the poll there with EConvertError; the rows
// handed over before stay.
void PollPhoneInfo(TCOMPort& port, const IniFileReader* operators, ProgressSink& progress,
                   PhoneInfoRows& rows);
