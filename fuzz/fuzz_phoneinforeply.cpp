// The information poll's reading of a reply: LastReplyValue on the reply's
// lines, then each of the four value rules (battery, operator with the
// operator table, signal, message centre) on the value. The lines are the
// input split at LF as they stand (empty ones included) and as the channel
// hands them over (splitReplyLines). LastReplyValue empties its list and
// gives the model's value: the last line that is neither empty nor exactly
// "OK", after its first ":", trimmed, without double quotes. Each rule gives
// the model's result; only the signal rule may throw, and only the
// conversion error when its first field is no whole number.

#include "app/IniFileReader.h"
#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/ReplyLines.h"
#include "phoneinfo/PhoneInfoPoll.h"
#include "platform/Errors.h"

#include <QHash>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The operator table of the run: codes and names as handsets report them,
// in another letter case than some handsets send.
const QList<std::pair<QString, QString>> operators = {
    {u"25001"_s, u"МТС"_s},           {u"25099"_s, u"Билайн"_s},
    {u"20815"_s, u"Free"_s},          {u"t-mobile cz"_s, u"T-Mobile Czech Republic"_s},
    {u"MegaFon RUS"_s, u"МегаФон"_s},
};

const IniFileReader& operatorTable() {
    static const std::unique_ptr<IniFileReader> table = [] {
        QString text = u"; the fuzz run's own table\r\n[NetworkOperators]\r\n"_s;
        for (const auto& [key, name] : operators)
            text += key + u'=' + name + u"\r\n"_s;
        const QString path = Fuzz::scratchFile(u"operators.ini"_s);
        Fuzz::writeFile(path, CodePage::toBytes(text));
        return std::make_unique<IniFileReader>(path);
    }();
    return *table;
}

QString trimmed(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text.toString();
}

QString modelValue(const QStringList& lines) {
    QString value;
    for (const QString& line : lines) {
        if (line.isEmpty() || line == u"OK"_s)
            continue;
        const qsizetype colon = line.indexOf(u':');
        value = trimmed(colon < 0 ? QStringView(line) : QStringView(line).sliced(colon + 1));
        value.remove(u'"');
    }
    return value;
}

std::optional<int> wholeNumber(const QString& text) {
    try {
        return toInteger(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

int modelBattery(const QString& value) {
    const QStringList fields = value.split(u',');
    const QString level = fields.size() > 1 ? fields[1] : fields[0];
    return wholeNumber(trimmed(level)).value_or(-1);
}

QString modelOperator(const QString& value, bool withTable) {
    const QStringList fields = value.split(u',');
    const QString key = trimmed(fields.size() > 3 ? fields[2] : fields.last());
    if (withTable) {
        for (const auto& [code, name] : operators) {
            if (code.toCaseFolded() == key.toCaseFolded())
                return name;
        }
    }
    return key;
}

// Nothing when the first field is no whole number.
std::optional<QString> modelSignal(const QString& value) {
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return u"Неизвестно"_s;
    const std::optional<int> rssi = wholeNumber(trimmed(value.left(comma)));
    if (!rssi)
        return std::nullopt;
    if (*rssi == 99)
        return u"Неизвестно"_s;
    return u"-"_s + QString::number(113 - 2 * qint64(*rssi)) + u"db"_s;
}

// The number before the first comma (none without a comma); the type is what
// follows it, or the whole value without a comma.
QString modelCentre(const QString& value) {
    const qsizetype comma = value.indexOf(u',');
    const QString number = comma < 0 ? QString() : value.left(comma);
    const bool international = trimmed(value.mid(comma + 1)) == u"145"_s;
    return international && !number.startsWith(u'+') ? u'+' + number : number;
}

void checkReply(const QStringList& replyLines) {
    QStringList lines = replyLines;
    const QString value = LastReplyValue(lines);
    FUZZ_CHECK(lines.isEmpty(), replyLines.join(u'\n'));
    FUZZ_CHECK(value == modelValue(replyLines), value + u" / "_s + modelValue(replyLines));

    const int level = BatteryLevelOf(value);
    FUZZ_CHECK(level == modelBattery(value), value + u" -> "_s + QString::number(level));

    const QString withTable = OperatorName(value, &operatorTable());
    FUZZ_CHECK(withTable == modelOperator(value, true), value + u" -> "_s + withTable);
    const QString withoutTable = OperatorName(value, nullptr);
    FUZZ_CHECK(withoutTable == modelOperator(value, false), value + u" -> "_s + withoutTable);

    const std::optional<QString> signal = modelSignal(value);
    try {
        const QString shown = SignalLevelText(value);
        FUZZ_CHECK(signal.has_value() && shown == *signal, value + u" -> "_s + shown);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(!signal.has_value(), value + u" -> "_s + e.message());
        FUZZ_CHECK(e.message().endsWith(u"' is not a valid integer value"_s), e.message());
    }

    const QString centre = MessageCentreText(value);
    FUZZ_CHECK(centre == modelCentre(value), value + u" -> "_s + centre);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    operatorTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = CodePage::fromBytes(Fuzz::input(data, size));
    checkReply(text.split(u'\n'));
    checkReply(splitReplyLines(text));
    return 0;
}
