// The call-list entry parser, fed the entry texts of a read (the text after
// "+CPBR:") one after the other into one table, as a read does, and the whole
// input as one entry into a table of its own. Each entry is held against a
// model of the parser's steps: the index before the first comma, then the
// number, the type of address (129 when it is no whole number), the name (one
// leading blank dropped, "Неизвестный" when nothing is left) and the call time
// as the rest; every text cut to its field's width. An entry whose index does
// not convert leaves the table exactly as it was and throws only the
// conversion error.

#include "addressbook/NumberText.h"
#include "calls/CallList.h"
#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/HandsetText.h"
#include "platform/Errors.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Call {
    std::optional<int> no;
    QString phone;
    int flags = 0;
    QString name;
    QString callTime;
    bool operator==(const Call&) const = default;
};

QString trimmed(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text.toString();
}

// Takes the text up to the first comma off `rest`; nothing when it has none.
std::optional<QString> field(QString& rest) {
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString head = rest.left(comma);
    rest = rest.mid(comma + 1);
    return head;
}

// The parser's steps; nothing when the index does not convert.
std::optional<Call> model(const QString& entry) {
    QString rest = entry;
    rest.remove(u'"');
    Call call;
    if (const auto index = field(rest)) {
        try {
            call.no = toInteger(trimmed(*index));
        } catch (const EConvertError&) {
            return std::nullopt;
        }
    }
    call.phone = trimmed(field(rest).value_or(QString())).left(20);
    const std::optional<QString> type = field(rest);
    try {
        call.flags = toInteger(trimmed(type.value_or(QString())));
    } catch (const EConvertError&) {
        call.flags = 129;
    }
    QString name;
    if (const auto head = field(rest)) {
        name = *head;
        call.callTime = rest;
    } else if (type) {
        name = rest; // the entry ends with the name: no call time
    } else {
        call.callTime = rest;
    }
    if (name.startsWith(u' '))
        name.remove(0, 1);
    call.name = (name.isEmpty() ? u"Неизвестный"_s : DecodeHandsetText(name)).left(40);
    call.callTime = call.callTime.left(20);
    return call;
}

Call stored(const MemRecord& r) {
    return {r.isNull(CallList::No) ? std::nullopt : std::optional<int>(r.asInteger(CallList::No)),
            r.asText(CallList::Phone), r.asInteger(CallList::Flags), r.asText(CallList::Name),
            r.asText(CallList::CallTime)};
}

QString describe(const Call& c) {
    return u"%1|%2|%3|%4|%5"_s.arg(c.no ? QString::number(*c.no) : u"-"_s, c.phone)
        .arg(c.flags)
        .arg(c.name, c.callTime);
}

QList<Call> contents(const MemTable& table) {
    QList<Call> calls;
    for (int row = 0; row < table.recordCount(); ++row)
        calls << stored(table.recordAt(row));
    return calls;
}

// One entry into the list: the table grows by the model's record, or stays
// as it was. `expected` is the model of the whole table.
void take(CallList& list, QList<Call>& expected, const QString& entry) {
    MemTable& table = list.CallBook;
    const std::optional<Call> call = model(entry);
    const MemRecord lastBefore =
        table.isEmpty() ? MemRecord() : table.recordAt(table.recordCount() - 1);
    const MemBookmark lastBookmark = lastBefore.isValid() ? lastBefore.bookmark() : 0;
    bool taken = true;
    try {
        AddCallEntry(table, entry);
    } catch (const EConvertError& e) {
        taken = false;
        FUZZ_CHECK(e.message().endsWith(u"' is not a valid integer value"_s), e.message());
    }
    FUZZ_CHECK(table.state() == MemTable::State::Browse, entry);
    FUZZ_CHECK(taken == call.has_value(), entry);
    if (taken)
        expected << *call;
    FUZZ_CHECK(table.recordCount() == expected.size(), entry);
    if (expected.isEmpty())
        return;
    const MemRecord last = table.recordAt(table.recordCount() - 1);
    if (!taken)
        FUZZ_CHECK(last.bookmark() == lastBookmark, entry);
    const Call got = stored(last);
    FUZZ_CHECK(got == expected.last(),
               entry + u" -> "_s + describe(got) + u" / "_s + describe(expected.last()));
    FUZZ_CHECK(last.displayText(CallList::Phone) == NumberText(got.phone, got.flags), entry);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = CodePage::fromBytes(Fuzz::input(data, size));
    {
        CallList list;
        QList<Call> expected;
        take(list, expected, text);
    }
    // A read: every entry line into one table, its view updates suspended.
    CallList list;
    QList<Call> expected;
    {
        MemTable::UpdateGuard updates(list.CallBook);
        for (const QString& entry : text.split(u'\n'))
            take(list, expected, entry);
    }
    FUZZ_CHECK(contents(list.CallBook) == expected, text);
    return 0;
}
