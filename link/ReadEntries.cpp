#include "link/EntryRange.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

int TCOMPort::ReadEntries(const EntryCallback& callback) {
    static const QString tag = u"+CPBR:"_s;
    const Hold hold(*this);

    QStringList lines;
    QString reply;
    SendCommand(u"AT+CPBR=?"_s, &lines, reply, CommandTimeout);
    if (!IsOK(reply))
        throw EKelvorError(u"Телефон не поддерживает чтение адресной книги"_s);

    const EntryRange range = ParseEntryRange(lines);

    // A refusing handset's "ERROR" line ends the exchange whole and simply
    // yields no entries. A closed port, silence, a lost line or a cut reply
    // leave a part, which must not pass for the whole memory: a later
    // synchronisation would erase the rest on the handset.
    const bool whole =
        SendCommand(u"AT+CPBR="_s + range.readArguments, &lines, reply, CommandTimeout);
    if (reply == u"ERROR"_s)
        throw EKelvorError(u"Не удалось прочитать адресную книгу"_s);

    for (const QString& line : std::as_const(lines)) {
        if (line.contains(tag) && callback)
            callback(line.mid(6));
    }
    if (!whole)
        throw EKelvorError(u"Не удалось прочитать адресную книгу"_s);
    return range.lastIndex;
}
