// The range reply of the entry reader: the handset's answer to AT+CPBR=?,
// as the channel hands over its lines. It gives a read command and a last
// index, or one of the reader's two errors; nothing else. The reading is
// also held against the entry reader's steps written out one by one, as the
// reader had them before it shared one function with the synchronisation.

#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/EntryRange.h"
#include "link/ReplyLines.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    QString arguments;
    int last = 0;
    QString error;
    bool operator==(const Outcome&) const = default;
};

// The first line with "+CPBR:"; everything up to its first "(" goes, then
// everything from the first ")"; the last index is the text after the first
// "-" (all of it without one) without blanks around it; every "-" becomes ",".
Outcome stepByStep(const QStringList& lines) {
    Outcome o;
    QString range;
    for (const QString& line : lines) {
        if (line.contains(u"+CPBR:"_s)) {
            range = line;
            break;
        }
    }
    if (range.isEmpty()) {
        o.error = u"Телефон не вернул параметры для чтения адресной книги"_s;
        return o;
    }
    if (const qsizetype open = range.indexOf(u'('); open >= 0)
        range.remove(0, open + 1);
    if (const qsizetype close = range.indexOf(u')'); close >= 0)
        range.truncate(close);
    const qsizetype dash = range.indexOf(u'-');
    QString last = dash >= 0 ? range.mid(dash + 1) : range;
    while (!last.isEmpty() && (last.front() == u' ' || last.front() == u'\t'))
        last.remove(0, 1);
    while (!last.isEmpty() && (last.back() == u' ' || last.back() == u'\t'))
        last.chop(1);
    try {
        o.last = toInteger(last);
    } catch (const EConvertError& e) {
        o.error = e.message();
        return o;
    }
    o.arguments = range.replace(u'-', u',');
    return o;
}

QString describe(const Outcome& o) {
    return o.arguments + u'|' + QString::number(o.last) + u'|' + o.error;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines = splitReplyLines(CodePage::fromBytes(Fuzz::input(data, size)));
    const bool hasRange = std::any_of(lines.cbegin(), lines.cend(),
                                      [](const QString& l) { return l.contains(u"+CPBR:"_s); });
    Outcome outcome;
    try {
        const EntryRange range = ParseEntryRange(lines);
        outcome.arguments = range.readArguments;
        outcome.last = range.lastIndex;
        FUZZ_CHECK(hasRange, lines.join(u'|'));
        // The read command stays one line of the program's own.
        FUZZ_CHECK(!range.readArguments.contains(u'-'), range.readArguments);
        FUZZ_CHECK(!range.readArguments.contains(u'\r') && !range.readArguments.contains(u'\n'),
                   range.readArguments);
    } catch (const EConvertError& e) {
        outcome.error = e.message();
        FUZZ_CHECK(hasRange, e.message());
        FUZZ_CHECK(e.message().startsWith(u'\'') &&
                       e.message().endsWith(u"' is not a valid integer value"_s),
                   e.message());
    } catch (const EKelvorError& e) {
        outcome.error = e.message();
        FUZZ_CHECK(!hasRange, e.message());
    }
    const Outcome expected = stepByStep(lines);
    FUZZ_CHECK(outcome == expected, describe(outcome) + u" / "_s + describe(expected));
    return 0;
}
