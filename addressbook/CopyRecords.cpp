/*
 * Copies chosen rows into a book in two steps per row. First `valuesOf` takes the four values into
 * variants, then `storeRecord` writes them, with `No` as its key and the remaining three set by
 * the fill. Views of the target wait for the whole loop under an update guard, and an edit in
 * progress is ended first. MaxNo is raised once at the end.
 */
#include "addressbook/CopyRecords.h"

#include "addressbook/AddressBook.h"

#include <QVariant>
#include <array>

namespace {

// `No` must come first: index 0 is the key passed to `storeRecord`, and the fill writes only
// indexes 1 to 3. The size 4 matches the value arrays.
constexpr std::array<int, 4> copiedFields{AddressBook::No, AddressBook::Phone, AddressBook::Flags,
                                          AddressBook::Name};

// A row's copied values, taken before the target changes (the source may be
// the target's own table).
std::array<QVariant, 4> valuesOf(const MemRecord& row) {
    std::array<QVariant, 4> values;
    for (size_t i = 0; i < copiedFields.size(); ++i) {
        const int field = copiedFields[i];
        // An empty field leaves an invalid variant, which the fill turns back into `setNull`.
        if (row.isNull(field))
            continue;
        // Text fields are carried as QString and the rest as int; the fill picks `setText` or
        // `setInteger` by that type.
        if (row.table()->field(field).isString())
            values[i] = row.asText(field);
        else
            values[i] = row.asInteger(field);
    }
    return values;
}

} // namespace

void CopyRecords(const MemTable& source, const QList<MemBookmark>& rows, AddressBook& target) {
    MemTable::UpdateGuard updates(target.PhoneBook);
    target.PhoneBook.checkBrowseMode();
    for (const MemBookmark bookmark : rows) {
        const MemRecord row = source.record(bookmark);
        // Bookmarks that no longer give a record are skipped.
        if (!row.isValid())
            continue;
        const std::array<QVariant, 4> values = valuesOf(row);
        const QVariant& number = values[0];
        // An empty source `No` becomes no number, so the row is appended rather than matched.
        target.storeRecord(number.isNull() ? std::nullopt : std::optional<int>(number.toInt()),
                           [&](MemTable& table) {
                               for (size_t i = 1; i < copiedFields.size(); ++i) {
                                   const int field = copiedFields[i];
                                   if (values[i].isNull())
                                       table.setNull(field);
                                   else if (values[i].typeId() == QMetaType::QString)
                                       table.setText(field, values[i].toString());
                                   else
                                       table.setInteger(field, values[i].toInt());
                               }
                           });
    }
    target.raiseMaxNoToShown();
}
