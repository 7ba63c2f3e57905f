// The phone-book entry parser, fed the entry lines of a read (the text after
// "+CPBR:") one after the other into one book, as a read does. The book is
// held against a model built from the parser's steps: the number before the
// first comma, then the number text, the type and the UCS2 name, fields not
// given left as they were; an entry that does not convert changes nothing,
// and nothing but the conversion error comes out.

#include "addressbook/AddressBook.h"
#include "addressbook/PhoneBookTransfer.h"
#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/HandsetText.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <QMap>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Entry {
    QString name;
    QString phone;
    std::optional<int> flags;
    bool operator==(const Entry&) const = default;
};

struct Model {
    QMap<int, Entry> records;
    int maxNo = 0;
};

QString trimmed(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text.toString();
}

// The parser's steps, on the model; false when the entry does not convert.
bool take(Model& model, const QString& entry) {
    QString text = entry;
    text.remove(u'"');
    qsizetype comma = text.indexOf(u',');
    int number = 0;
    try {
        number = toInteger(trimmed(QStringView(text).first(qMax<qsizetype>(comma, 0))));
    } catch (const EConvertError&) {
        return false;
    }
    Entry e = model.records.value(number);
    QString rest = text.mid(comma + 1);
    if (comma = rest.indexOf(u','); comma >= 0) {
        e.phone = trimmed(QStringView(rest).first(comma)).left(20);
        rest = rest.mid(comma + 1);
    }
    if (comma = rest.indexOf(u','); comma >= 0) {
        try {
            e.flags = toInteger(trimmed(QStringView(rest).first(comma)));
        } catch (const EConvertError&) {
            return false;
        }
        rest = rest.mid(comma + 1);
    }
    e.name = UCS2HexDecode(trimmed(rest)).left(40);
    model.records.insert(number, e);
    model.maxNo = qMax(model.maxNo, number);
    return true;
}

QString describe(const QMap<int, Entry>& records) {
    QString out;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        out += u"%1:%2:%3:%4 "_s.arg(it.key())
                   .arg(it->name, it->phone)
                   .arg(it->flags ? QString::number(*it->flags) : u"-"_s);
    return out;
}

class StepCounter final : public ProgressSink {
public:
    void SetMax(int) override {}
    void SetMessage(const QString&) override {}
    void StepIt() override { ++steps; }
    int steps = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = CodePage::fromBytes(Fuzz::input(data, size));
    AddressBook book;
    Model model;
    StepCounter progress;
    MemTable& table = book.PhoneBook;
    {
        MemTable::UpdateGuard updates(table);
        AddressBook::LoadingScope loading(book);
        for (const QString& entry : text.split(u'\n')) {
            const int stepsBefore = progress.steps;
            bool taken = true;
            try {
                ParseBookEntry(book, entry, progress);
            } catch (const EConvertError& e) {
                taken = false;
                FUZZ_CHECK(e.message().endsWith(u"' is not a valid integer value"_s), e.message());
            }
            FUZZ_CHECK(taken == take(model, entry), entry);
            FUZZ_CHECK(progress.steps == stepsBefore + (taken ? 1 : 0), entry);
            FUZZ_CHECK(table.state() == MemTable::State::Browse, entry);
            FUZZ_CHECK(book.MaxNo == model.maxNo, entry);
            FUZZ_CHECK(table.recordCount() == model.records.size(), entry);
        }
    }

    QMap<int, Entry> shown;
    for (int row = 0; row < table.recordCount(); ++row) {
        const MemRecord r = table.recordAt(row);
        FUZZ_CHECK(!r.asBoolean(AddressBook::Changed) && !r.asBoolean(AddressBook::Deleted), text);
        FUZZ_CHECK(!shown.contains(r.asInteger(AddressBook::No)), text);
        shown.insert(r.asInteger(AddressBook::No),
                     {r.asText(AddressBook::Name), r.asText(AddressBook::Phone),
                      r.isNull(AddressBook::Flags)
                          ? std::nullopt
                          : std::optional<int>(r.asInteger(AddressBook::Flags))});
    }
    FUZZ_CHECK(shown == model.records, describe(shown) + u"/ "_s + describe(model.records));
    return 0;
}
