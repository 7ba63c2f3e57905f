/*
 * Sets up a phone-book table from the `fields` list and routes the table's events to the book's
 * handlers, which number new records, mark posted ones changed, hide deleted ones and add or strip
 * a number's "+". `MaxNo` and `m_pendingNumbered` share the numbering. `PhoneBookNewRecord` takes
 * the next number, and `PhoneBookAfterCancel` gives it back only while the flag says that number
 * is still pending. `storeRecord` is the one write path used by loaders and copying. It edits or
 * appends, fills and posts, and cancels on any exception, so that the cancel handler can undo the
 * numbering.
 */
#include "addressbook/AddressBook.h"

#include "addressbook/NumberText.h"

using namespace Qt::StringLiterals;

namespace {

// One table field: its name, its type, a size that only text fields use (0 otherwise), and a
// column label, which is empty for fields the user never sees.
struct FieldDefinition {
    QStringView name;
    MemFieldType type;
    int size;
    QStringView label;
};

// In the order of AddressBook::Field.
constexpr FieldDefinition fields[] = {
    {u"No", MemFieldType::Integer, 0, u"№ записи"},
    {u"Name", MemFieldType::Text, 40, u"Имя"},
    {u"Phone", MemFieldType::Text, 20, u"Телефон"},
    {u"PhoneHome", MemFieldType::Text, 20, u"Домашний номер"},
    {u"PhoneWork", MemFieldType::Text, 20, u"Рабочий номер"},
    {u"EMail", MemFieldType::Text, 40, u"Адрес e-mail"},
    {u"Group", MemFieldType::Integer, 0, {}},
    {u"Picture", MemFieldType::Integer, 0, {}},
    {u"Melody", MemFieldType::Integer, 0, {}},
    {u"Changed", MemFieldType::Boolean, 0, {}},
    {u"Deleted", MemFieldType::Boolean, 0, {}},
    {u"Flags", MemFieldType::Integer, 0, {}},
};

} // namespace

AddressBook::AddressBook() {
    MemTable& t = PhoneBook;
    // Fields are added in array order, so each field's index equals its `Field` enumerator, and
    // every `setInteger(No, …)`-style call depends on that.
    for (const FieldDefinition& f : fields)
        t.addField(f.name.toString(), f.type, f.size, f.label.toString());

    t.setOnNewRecord([this](MemTable& table) { PhoneBookNewRecord(table); });
    t.setBeforePost([this](MemTable& table) { PhoneBookBeforePost(table); });
    // A posted record keeps its number: clearing the flag stops a later cancel, such as one of an
    // edit, from decrementing MaxNo.
    t.setAfterPost([this](MemTable&) { m_pendingNumbered = false; });
    t.setAfterCancel(
        [this](MemTable& table, bool wasInsert) { PhoneBookAfterCancel(table, wasInsert); });
    t.setFilter([this](const MemRecord& record) { return PhoneBookFilterRecord(record); });
    t.setGetText(Phone, [this](const MemRecord& record) { return PhoneBookPhoneGetText(record); });
    t.setSetText(Phone, [this](MemTable& table, const QString& text) {
        PhoneBookPhoneSetText(table, text);
    });
    t.open();
}

bool AddressBook::hasLayout(const MemTable& table) {
    // Extra fields after the known ones are allowed. Only name and type are compared, never size
    // or label.
    if (table.fieldCount() < int(std::size(fields)))
        return false;
    for (int i = 0; i < int(std::size(fields)); ++i) {
        if (table.field(i).name != fields[i].name || table.field(i).type != fields[i].type)
            return false;
    }
    return true;
}

void AddressBook::empty() {
    PhoneBook.close();
    PhoneBook.open();
    // The record that held a pending number is gone, so a cancel must not give that number back.
    m_pendingNumbered = false;
}

void AddressBook::storeRecord(std::optional<int> no, const std::function<void(MemTable&)>& fill) {
    MemTable& t = PhoneBook;
    // Without a number the record is always appended, even when shown records have an empty `No`.
    if (no && t.locate(No, *no))
        t.edit();
    else
        t.append();
    // If `fill` or `post` throws, the cancel undoes the append or edit and fires the cancel
    // handler, which returns an appended record's number. The error then goes on to the caller.
    try {
        if (no)
            t.setInteger(No, *no);
        else
            t.setNull(No);
        fill(t);
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

bool AddressBook::hasUnwrittenChanges() {
    if (!PhoneBook.isActive())
        return false;
    // `lookup` on value 1 finds records marked changed or deleted. Deleted records are hidden from
    // browsing, so they would be missed by a scan of the shown rows.
    return (PhoneBook.isEditing() && PhoneBook.isModified()) ||
           !PhoneBook.lookup(Changed, 1).isEmpty() || !PhoneBook.lookup(Deleted, 1).isEmpty();
}

int AddressBook::highestShownNo() const {
    int highest = 0;
    // Only the shown rows are scanned, and the result starts at 0, so an empty table or only
    // negative numbers give 0.
    for (int row = 0; row < PhoneBook.recordCount(); ++row)
        highest = std::max(highest, PhoneBook.recordAt(row).asInteger(No));
    return highest;
}

void AddressBook::raiseMaxNoToShown() {
    MaxNo = std::max(MaxNo, highestShownNo());
}

void AddressBook::PhoneBookNewRecord(MemTable& table) {
    table.setBoolean(Deleted, false);
    // Outside loading a new record takes the next number. With MaxNo 12 it gets 13, MaxNo becomes
    // 13, and the flag lets a cancel restore 12. While loading, `No` stays empty for the loader to
    // set.
    m_pendingNumbered = !Loading;
    if (!Loading) {
        ++MaxNo;
        table.setInteger(No, MaxNo);
    }
}

void AddressBook::PhoneBookBeforePost(MemTable& table) {
    // Loading posts clear the change mark rather than leave it; every other post sets it.
    table.setBoolean(Changed, !Loading);
}

void AddressBook::PhoneBookAfterCancel(MemTable&, bool wasInsert) {
    // Only a cancelled insert that took a number returns it. With MaxNo 13 it drops back to 12. A
    // cancelled edit leaves MaxNo alone.
    if (wasInsert && m_pendingNumbered)
        --MaxNo;
    m_pendingNumbered = false;
}

bool AddressBook::PhoneBookFilterRecord(const MemRecord& record) const {
    return !record.asBoolean(Deleted);
}

QString AddressBook::PhoneBookPhoneGetText(const MemRecord& record) const {
    return NumberText(record.asText(Phone), record.asInteger(Flags));
}

void AddressBook::PhoneBookPhoneSetText(MemTable& table, const QString& text) {
    // For example "++7123" gives plus = 2, Flags 145 and stored "7123", while "8123" is stored as
    // typed with Flags 129.
    if (text.startsWith(u'+')) {
        // A number has one "+"; a doubled one typed or loaded would be shown
        // as "+..." and come back from the next save as another number.
        qsizetype plus = 1;
        while (plus < text.size() && text[plus] == u'+')
            ++plus;
        table.setInteger(Flags, InternationalType);
        table.setText(Phone, text.mid(plus));
    } else {
        table.setInteger(Flags, LocalType);
        table.setText(Phone, text);
    }
}
