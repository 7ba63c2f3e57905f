#pragma once

#include "addressbook/AddressBook.h"
#include "platform/ProgressSink.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a long operation told its busy window, in order.
class ProgressRecorder final : public ProgressSink {
public:
    void SetMax(int count) override { maxima.append(count); }
    void SetMessage(const QString& text) override { messages.append(text); }
    void StepIt() override { ++steps; }

    QList<int> maxima;
    QStringList messages;
    int steps = 0;
};

// One record as a source (the handset, a file) hands it over.
struct BookRecord {
    int no = 0;
    QString name;
    QString phone; // stored form, without "+"
    int flags = AddressBook::LocalType;
};

// Takes records in as a read does: numbered by the caller, no change mark.
inline void takeIn(AddressBook& book, const QList<BookRecord>& records) {
    AddressBook::LoadingScope loading(book);
    MemTable& t = book.PhoneBook;
    for (const BookRecord& r : records) {
        t.append();
        t.setInteger(AddressBook::No, r.no);
        t.setText(AddressBook::Name, r.name);
        t.setText(AddressBook::Phone, r.phone);
        t.setInteger(AddressBook::Flags, r.flags);
        t.post();
        book.MaxNo = std::max(book.MaxNo, r.no);
    }
    t.first();
}

inline QList<BookRecord> numbered(int from, int to,
                                  const QString& prefix = QStringLiteral("Имя ")) {
    QList<BookRecord> records;
    for (int i = from; i <= to; ++i)
        records.append({i, prefix + QString::number(i), QString::number(1000 + i)});
    return records;
}

// The user's edit of the shown record numbered `no` (marks it changed).
template <typename Change> void userEdit(AddressBook& book, int no, Change change) {
    MemTable& t = book.PhoneBook;
    if (!t.locate(AddressBook::No, no))
        qFatal("no shown record %d", no);
    t.edit();
    change(t);
    t.post();
}

inline void userDelete(AddressBook& book, int no) {
    userEdit(book, no, [](MemTable& t) { t.setBoolean(AddressBook::Deleted, true); });
}

// A stored record's values, copied out of the table.
struct StoredRecord {
    int no = 0;
    QString name;
    QString phone;
    int flags = 0;
    bool changed = false;
    bool deleted = false;

    bool operator==(const StoredRecord&) const = default;
};

// Every stored record, hidden ones included, in table order.
inline QList<StoredRecord> storedRecords(AddressBook& book) {
    MemTable& t = book.PhoneBook;
    QList<StoredRecord> records;
    const bool filtered = t.isFilterAttached();
    if (filtered)
        t.detachFilter();
    for (int row = 0; row < t.recordCount(); ++row) {
        const MemRecord r = t.recordAt(row);
        records.append({r.asInteger(AddressBook::No), r.asText(AddressBook::Name),
                        r.asText(AddressBook::Phone), r.asInteger(AddressBook::Flags),
                        r.asBoolean(AddressBook::Changed), r.asBoolean(AddressBook::Deleted)});
    }
    if (filtered)
        t.attachFilter();
    return records;
}

inline QList<int> storedNumbers(AddressBook& book) {
    QList<int> numbers;
    for (const StoredRecord& r : storedRecords(book))
        numbers.append(r.no);
    return numbers;
}
