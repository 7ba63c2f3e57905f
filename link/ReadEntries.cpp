#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

namespace {

QString stripBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

} // namespace

int TCOMPort::ReadEntries(const EntryCallback& callback) {
    static const QString tag = u"+CPBR:"_s;
    const Hold hold(*this);

    QStringList lines;
    QString reply;
    SendCommand(u"AT+CPBR=?"_s, &lines, reply, CommandTimeout);
    if (!IsOK(reply))
        throw EKelvorError(u"Телефон не поддерживает чтение адресной книги"_s);

    // The range line looks like "+CPBR: (1-250),40,14"; keep what is between
    // the parentheses.
    QString range;
    for (const QString& line : std::as_const(lines)) {
        if (line.contains(tag)) {
            range = line;
            break;
        }
    }
    if (range.isEmpty())
        throw EKelvorError(u"Телефон не вернул параметры для чтения адресной книги"_s);
    if (const qsizetype open = range.indexOf(u'('); open >= 0)
        range.remove(0, open + 1);
    if (const qsizetype close = range.indexOf(u')'); close >= 0)
        range.truncate(close);
    const qsizetype dash = range.indexOf(u'-');
    const int lastIndex = toInteger(stripBlanks(dash >= 0 ? range.mid(dash + 1) : range));
    range.replace(u'-', u',');

    // A refusing handset's "ERROR" line ends the exchange whole and simply
    // yields no entries. A closed port, silence, a lost line or a cut reply
    // leave a part, which must not pass for the whole memory: a later
    // synchronisation would erase the rest on the handset.
    const bool whole = SendCommand(u"AT+CPBR="_s + range, &lines, reply, CommandTimeout);
    if (reply == u"ERROR"_s)
        throw EKelvorError(u"Не удалось прочитать адресную книгу"_s);

    for (const QString& line : std::as_const(lines)) {
        if (line.contains(tag) && callback)
            callback(line.mid(6));
    }
    if (!whole)
        throw EKelvorError(u"Не удалось прочитать адресную книгу"_s);
    return lastIndex;
}
