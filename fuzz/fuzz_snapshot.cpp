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
#include "platform/MemTable.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// CRC-32 as zlib computes it, as the file's last four bytes hold it.
QByteArray withChecksum(QByteArrayView bytes) {
    QByteArray out = bytes.toByteArray();
    if (out.size() < 4)
        return out;
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < out.size() - 4; ++i) {
        crc ^= uchar(out[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k)
        out[out.size() - 4 + k] = char(crc >> (8 * k));
    return out;
}

QByteArray saved(const MemTable& table) {
    const QString path = Fuzz::scratchFile(u"saved.bin"_s);
    table.save(path);
    return Fuzz::readFile(path);
}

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

void checkLoad(MemTable& table, const std::function<std::shared_ptr<MemTable>()>& sameLayout,
               QByteArrayView bytes) {
    const QString path = Fuzz::scratchFile(u"ab.bin"_s);
    Fuzz::writeFile(path, bytes);
    const QByteArray before = saved(table);

    const SnapshotLoad result = LoadSnapshot(table, path);
    FUZZ_CHECK(result.result == SnapshotLoad::Loaded || result.result == SnapshotLoad::Damaged,
               result.message);
    if (result.result == SnapshotLoad::Damaged) {
        FUZZ_CHECK(saved(table) == before, result.message);
        FUZZ_CHECK(!QFileInfo::exists(path), result.message);
        FUZZ_CHECK(result.setAsidePath == path + u".damaged"_s, result.setAsidePath);
        FUZZ_CHECK(Fuzz::readFile(result.setAsidePath) == bytes, result.message);
        QFile::remove(result.setAsidePath);
        return;
    }
    FUZZ_CHECK(table.state() == MemTable::State::Browse, QString());
    FUZZ_CHECK(Fuzz::readFile(path) == bytes, QString());
    for (int row = 0; row < table.recordCount(); ++row) {
        const MemRecord r = table.recordAt(row);
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (table.field(f).type == MemFieldType::Text)
                FUZZ_CHECK(r.asText(f).size() <= table.field(f).size, r.asText(f));
        }
    }
    // What loaded is kept whole by the next save.
    const QByteArray once = saved(table);
    const QString copy = Fuzz::scratchFile(u"copy.bin"_s);
    Fuzz::writeFile(copy, once);
    const std::shared_ptr<MemTable> other = sameLayout();
    FUZZ_CHECK(LoadSnapshot(*other, copy).result == SnapshotLoad::Loaded, QString());
    FUZZ_CHECK(saved(*other) == once, QString());
    FUZZ_CHECK(other->recordCount() == table.recordCount(), QString());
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
    checkLoad(
        book.PhoneBook,
        [] {
            const auto other = std::make_shared<AddressBook>();
            return std::shared_ptr<MemTable>(other, &other->PhoneBook);
        },
        bytes);

    MemTable generic;
    makeGeneric(generic);
    checkLoad(
        generic,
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
    const QByteArray checked = withChecksum(bytes);
    if (checked != bytes)
        checkBothTables(checked);
    return 0;
}
