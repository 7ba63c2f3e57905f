#include "addressbook/PhoneBookTransfer.h"

#include "addressbook/AddressBook.h"
#include "addressbook/BookText.h"
#include "link/EntryRange.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The read's bar always counts to this, whatever the memory holds.
constexpr int ReadProgressTotal = 300;
// A SIM name is sent as its first 9 characters, four hex digits each.
constexpr int SimNameDigits = 36;

const QString entryRefused = u"Ошибка при записи книги"_s;

bool isSim(int memoryIndex) {
    return memoryIndex != 0;
}

QString send(TCOMPort& port, const QString& command) {
    return port.SendCommand(command, TCOMPort::CommandTimeout);
}

// UCS2 names, then the memory; the read and the write word the second failure
// differently.
void selectMemory(TCOMPort& port, int memoryIndex, const QString& memoryRefused) {
    if (!IsOK(send(port, u"AT+CSCS=\"UCS2\""_s)))
        throw EKelvorError(u"Не могу установить кодировку UCS2 для чтения записной книжки"_s);
    if (!IsOK(send(port, isSim(memoryIndex) ? u"AT+CPBS=\"SM\""_s : u"AT+CPBS=\"ME\""_s)))
        throw EKelvorError(memoryRefused);
}

int toNumber(QStringView text) {
    return toInteger(trimBlanks(text).toString());
}

// ,"<number>",<type>,"<name in UCS2 hex>" for AT+CPBW=<slot>.
QString entryFields(const MemRecord& record, int memoryIndex) {
    QString name = UCS2HexEncode(record.asText(AddressBook::Name));
    if (isSim(memoryIndex))
        name.truncate(SimNameDigits);
    return u",\""_s + record.asText(AddressBook::Phone) + u"\","_s +
           QString::number(record.asInteger(AddressBook::Flags)) + u",\""_s + name + u"\""_s;
}

// One AT+CPBW transaction. A line that is gone (or goes during the command),
// or a handset that stopped answering, ends the write: whether this command
// arrived is unknown, so its record keeps its marks, and the slots after it
// would each wait for the full timeout.
QString writeCommand(TCOMPort& port, const QString& command) {
    QString reply;
    if (!port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout))
        throw EKelvorError(entryRefused);
    return reply;
}

// Sends the current record into `slot`; only a taken entry loses its change
// mark (the post does that while Loading).
void writeCurrent(TCOMPort& port, MemTable& table, int slot, int memoryIndex) {
    const QString command =
        u"AT+CPBW="_s + QString::number(slot) + entryFields(table.current(), memoryIndex);
    if (!IsOK(writeCommand(port, command)))
        throw EKelvorError(entryRefused);
    table.edit();
    table.post();
}

// Erases `slot` and drops the current record, which is marked deleted. The
// handset's answer does not matter, only that it got the command.
void eraseCurrent(TCOMPort& port, MemTable& table, int slot) {
    writeCommand(port, u"AT+CPBW="_s + QString::number(slot));
    table.remove();
}

void eraseSlot(TCOMPort& port, int slot) {
    writeCommand(port, u"AT+CPBW="_s + QString::number(slot));
}

// Whether a record not marked deleted has the number `slot`.
bool shownRecordHolds(MemTable& table, int slot) {
    const QList<MemBookmark> records = table.lookup(AddressBook::No, slot);
    return std::any_of(records.cbegin(), records.cend(), [&](MemBookmark record) {
        return !table.record(record).asBoolean(AddressBook::Deleted);
    });
}

// Makes `slot` hold what the book shows for it: the first shown record with
// that number, else nothing. Records marked deleted with that number leave
// the table once the slot is written or erased: a deleted record 5 must not
// hide a new record 5 that took its number.
void synchroniseSlot(TCOMPort& port, AddressBook& book, int slot, int memoryIndex) {
    MemTable& table = book.PhoneBook;
    QList<MemBookmark> deleted;
    MemBookmark shown = 0;
    for (MemBookmark record : table.lookup(AddressBook::No, slot)) {
        if (table.record(record).asBoolean(AddressBook::Deleted))
            deleted << record;
        else if (!shown)
            shown = record;
    }
    if (shown) {
        table.gotoBookmark(shown);
        writeCurrent(port, table, slot, memoryIndex);
    } else {
        eraseSlot(port, slot);
    }
    for (MemBookmark record : std::as_const(deleted)) {
        table.gotoBookmark(record);
        table.remove();
    }
}

// For the length of a write: every record takes part (the filter is off),
// posts clear change marks, views wait; afterwards the deleted records are
// hidden again and the cursor is back where it was.
class WriteScope {
public:
    explicit WriteScope(AddressBook& book)
        : m_book(book)
        , m_table(book.PhoneBook)
        , m_bookmark(endEditAndMark(book.PhoneBook))
        , m_updates(book.PhoneBook) {
        m_table.detachFilter();
        m_table.first();
        m_table.refresh();
        m_book.Loading = true;
    }
    ~WriteScope() {
        m_table.cancel();
        m_book.Loading = false;
        m_table.attachFilter();
        m_table.refresh();
        m_table.gotoBookmark(m_bookmark);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    // An edit in progress is posted as the user's change, so it is written too.
    static MemBookmark endEditAndMark(MemTable& table) {
        table.checkBrowseMode();
        return table.bookmark();
    }

    AddressBook& m_book;
    MemTable& m_table;
    MemBookmark m_bookmark;
    MemTable::UpdateGuard m_updates;
};

void synchronise(TCOMPort& port, AddressBook& book, int memoryIndex, ProgressSink& progress) {
    QStringList lines;
    QString reply;
    port.SendCommand(u"AT+CPBR=?"_s, &lines, reply, TCOMPort::CommandTimeout);
    if (!IsOK(reply))
        throw EKelvorError(u"Телефон не поддерживает чтение адресной книги"_s);
    // Without a range no slot may be touched: the walk would erase the memory
    // up to whatever limit the book still has.
    book.Capacity = ParseEntryRange(lines).lastIndex;
    progress.SetMax(book.Capacity);

    for (int slot = 1; slot <= book.Capacity; ++slot) {
        synchroniseSlot(port, book, slot, memoryIndex);
        progress.StepIt();
    }
}

void writeChanged(TCOMPort& port, AddressBook& book, int memoryIndex, ProgressSink& progress) {
    MemTable& table = book.PhoneBook;
    progress.SetMax(table.storedCount());
    table.first();
    while (!table.eof()) {
        bool removed = false;
        if (table.asBoolean(AddressBook::Changed)) {
            const int slot = table.asInteger(AddressBook::No);
            if (table.asBoolean(AddressBook::Deleted)) {
                // The cursor moves on to the record that followed. A slot that
                // a shown record holds is not erased: that record is on the
                // handset, or is written there in its turn.
                if (shownRecordHolds(table, slot))
                    table.remove();
                else
                    eraseCurrent(port, table, slot);
                removed = true;
            } else {
                writeCurrent(port, table, slot, memoryIndex);
            }
        }
        progress.StepIt();
        if (!removed)
            table.next();
    }
}

} // namespace

void ReadPhoneBook(TCOMPort& port, AddressBook& book, int memoryIndex, ProgressSink& progress) {
    const TCOMPort::Hold hold(port);
    book.MaxNo = 0;
    try {
        selectMemory(port, memoryIndex, u"Ошибка при выборе адресной книги"_s);
    } catch (...) {
        // The table keeps its records ("Дополнить"); new ones must not take their numbers.
        book.raiseMaxNoToShown();
        throw;
    }

    MemTable& table = book.PhoneBook;
    MemTable::UpdateGuard updates(table);
    book.empty();
    AddressBook::LoadingScope loading(book);
    progress.SetMax(ReadProgressTotal);
    progress.SetMessage(u"Чтение адресной книги"_s);
    // A part of the book, when the reply did not come whole, ends in an error.
    port.ReadEntries([&](const QString& entry) { ParseBookEntry(book, entry, progress); });
    table.first();
}

void ParseBookEntry(AddressBook& book, const QString& entry, ProgressSink& progress) {
    QString text = entry;
    text.remove(u'"');

    const CommaSplit part = splitAtComma(text);
    const int number = toNumber(part.head);
    const int maxNoBefore = book.MaxNo;
    book.MaxNo = std::max(book.MaxNo, number);
    try {
        book.storeRecord(number, [&](MemTable& table) {
            QStringView rest = part.rest;
            if (const CommaSplit p = splitAtComma(rest); p.found) {
                table.setText(AddressBook::Phone, trimBlanks(p.head).toString());
                rest = p.rest;
            }
            if (const CommaSplit p = splitAtComma(rest); p.found) {
                table.setInteger(AddressBook::Flags, toNumber(p.head));
                rest = p.rest;
            }
            table.setText(AddressBook::Name, UCS2HexDecode(trimBlanks(rest)));
        });
    } catch (...) {
        book.MaxNo = maxNoBefore;
        throw;
    }
    progress.StepIt();
}

void WritePhoneBook(TCOMPort& port, AddressBook& book, int memoryIndex, bool wholeRange,
                    ProgressSink& progress) {
    const TCOMPort::Hold hold(port);
    WriteScope scope(book);
    progress.SetMessage(u"Запись адресной книги"_s);
    selectMemory(port, memoryIndex, u"Ошибка при выборе записной книжки"_s);
    if (wholeRange)
        synchronise(port, book, memoryIndex, progress);
    else
        writeChanged(port, book, memoryIndex, progress);
}
