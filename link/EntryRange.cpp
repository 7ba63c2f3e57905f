/*
 * Turns the handset's answer to a range query into the arguments for reading the whole range and
 * the last index of that range, throwing when no reply line carries the tag.
 */
#include "link/EntryRange.h"

#include "platform/Errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QStringView stripBlanks(QStringView text) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

} // namespace

EntryRange ParseEntryRange(const QStringList& replyLines) {
    static const QString tag = u"+CPBR:"_s;
    const auto line = std::find_if(replyLines.cbegin(), replyLines.cend(),
                                   [](const QString& l) { return l.contains(tag); });
    if (line == replyLines.cend())
        throw EKelvorError(u"Телефон не вернул параметры для чтения адресной книги"_s);

    QString range = *line;
    if (const qsizetype open = range.indexOf(u'('); open >= 0)
        range.remove(0, open + 1);
    if (const qsizetype close = range.indexOf(u')'); close >= 0)
        range.truncate(close);
    const qsizetype dash = range.indexOf(u'-');
    EntryRange result;
    // With "+CPBR: (1-250),40,14" the cut leaves "1-250", dash is 1, and the text from index 2,
    // "250", gives 250; without a dash, dash + 1 is 0 and the whole range text is read.
    result.lastIndex = toInteger(stripBlanks(QStringView(range).sliced(dash + 1)).toString());
    // This comes after the last index is read, because replace changes range itself, which the
    // view above points into.
    result.readArguments = range.replace(u'-', u',');
    return result;
}
