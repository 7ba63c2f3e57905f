// The snapshot loader, on a file of the input's bytes, into a phone book's
// table that holds records and into a table of every field type. A file
// that loads saves and loads again to the same bytes; a damaged one leaves
// the table exactly as it was and is set aside whole under a new name, the
// kept file never lost. Each input is loaded as it is and once more with its
// last four bytes made the checksum of the rest, so that mutated files get
// past the checksum to the fields and records behind it.

#include "addressbook/AddressBook.h"
#include "app/Snapshot.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SnapshotCheck.h"
#include "platform/MemTable.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void makeGeneric(MemTable& t) {
    t.addField(u"Id"_s, MemFieldType::Integer);
    t.addField(u"Flag"_s, MemFieldType::Boolean);
    t.addField(u"Short"_s, MemFieldType::Text, 5);
    t.addField(u"Note"_s, MemFieldType::Memo);
    t.addField(u"Name"_s, MemFieldType::Text, 40);
    t.open();
    t.append();
    t.setInteger(0, 7);
    t.setText(2, u"абвгд"_s);
    t.setText(3, u"длинная заметка"_s);
    t.post();
}

void checkBothTables(QByteArrayView bytes) {
    // A phone book's table, with a record it must keep should the file be damaged.
    AddressBook book;
    {
        AddressBook::LoadingScope loading(book);
        book.PhoneBook.append();
        book.PhoneBook.setInteger(AddressBook::No, 1);
        book.PhoneBook.setText(AddressBook::Name, u"Анна"_s);
        book.PhoneBook.post();
    }
    Fuzz::checkLoad(
        book.PhoneBook, u"ab.bin"_s,
        [] {
            const auto other = std::make_shared<AddressBook>();
            return std::shared_ptr<MemTable>(other, &other->PhoneBook);
        },
        bytes);

    MemTable generic;
    makeGeneric(generic);
    Fuzz::checkLoad(
        generic, u"table.bin"_s,
        [] {
            auto other = std::make_shared<MemTable>();
            makeGeneric(*other);
            return other;
        },
        bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = Fuzz::input(data, size);
    checkBothTables(bytes);
    const QByteArray checked = Fuzz::withChecksum(bytes);
    if (checked != bytes)
        checkBothTables(checked);
    return 0;
}
