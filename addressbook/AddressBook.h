#pragma once

#include "platform/MemTable.h"

#include <functional>
#include <limits>
#include <optional>

// One phone book: the table of records and the counters that number them.
// An address-book panel holds one; reading, writing, files and copying work
// on it without any widget.
//
// A record is one entry of a handset memory: `No` is its slot and the key of
// every look-up. An international number (Flags 145) is stored without its "+"
// and shown with it.
class AddressBook {
public:
    // Field indexes of PhoneBook, in table order.
    enum Field {
        No,
        Name,
        Phone,
        PhoneHome,
        PhoneWork,
        EMail,
        Group,
        Picture,
        Melody,
        Changed,
        Deleted,
        Flags,
    };
    static constexpr int NoLimit = std::numeric_limits<int>::max();
    static constexpr int InternationalType = 145;
    static constexpr int LocalType = 129;

    AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    MemTable PhoneBook;
    // True while records are taken in from a source: new records get no
    // number and posted records no change mark.
    bool Loading = false;
    // The highest record number given out; a new record takes MaxNo + 1.
    int MaxNo = 0;
    // Slots of the handset memory, learnt by a synchronisation.
    int Capacity = NoLimit;

    // Whether a table has a phone book's fields in their places: records are
    // read from it by these field indexes.
    static bool hasLayout(const MemTable& table);

    // Closes and reopens the table: every record is gone.
    void empty();
    // Stores a record under the number `no`: the first shown record with that
    // number is edited, else a new one is appended; `No` := `no` (empty when
    // none is given), `fill` sets the other values, and the record is posted.
    // Should anything fail, the edit is dropped and the table is as it was.
    void storeRecord(std::optional<int> no, const std::function<void(MemTable&)>& fill);
    // Whether the book holds something not yet written: a record marked
    // changed or deleted (hidden ones too), or an edit in progress.
    bool hasUnwrittenChanges();
    // The highest `No` among the shown records, 0 when none is shown.
    int highestShownNo() const;
    // After records came in from elsewhere (copied, merged from a file): a
    // later new record must not take a number a shown record already has.
    void raiseMaxNoToShown();

    // The table's events.
    void PhoneBookNewRecord(MemTable& table);
    void PhoneBookBeforePost(MemTable& table);
    void PhoneBookAfterCancel(MemTable& table, bool wasInsert);
    bool PhoneBookFilterRecord(const MemRecord& record) const;
    QString PhoneBookPhoneGetText(const MemRecord& record) const;
    void PhoneBookPhoneSetText(MemTable& table, const QString& text);

    // Sets Loading for the life of the object, also when an error ends the work.
    class LoadingScope {
    public:
        explicit LoadingScope(AddressBook& book)
            : m_book(book) {
            m_book.Loading = true;
        }
        ~LoadingScope() { m_book.Loading = false; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        AddressBook& m_book;
    };

private:
    // The pending new record took a number that a cancel gives back.
    bool m_pendingNumbered = false;
};
