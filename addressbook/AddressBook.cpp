#include "addressbook/AddressBook.h"

using namespace Qt::StringLiterals;

AddressBook::AddressBook() {
    MemTable& t = PhoneBook;
    t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
    t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
    t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
    t.addField(u"PhoneHome"_s, MemFieldType::Text, 20, u"Домашний номер"_s);
    t.addField(u"PhoneWork"_s, MemFieldType::Text, 20, u"Рабочий номер"_s);
    t.addField(u"EMail"_s, MemFieldType::Text, 40, u"Адрес e-mail"_s);
    t.addField(u"Group"_s, MemFieldType::Integer);
    t.addField(u"Picture"_s, MemFieldType::Integer);
    t.addField(u"Melody"_s, MemFieldType::Integer);
    t.addField(u"Changed"_s, MemFieldType::Boolean);
    t.addField(u"Deleted"_s, MemFieldType::Boolean);
    t.addField(u"Flags"_s, MemFieldType::Integer);

    t.setOnNewRecord([this](MemTable& table) { PhoneBookNewRecord(table); });
    t.setBeforePost([this](MemTable& table) { PhoneBookBeforePost(table); });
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

void AddressBook::empty() {
    PhoneBook.close();
    PhoneBook.open();
    m_pendingNumbered = false;
}

int AddressBook::highestShownNo() const {
    int highest = 0;
    for (int row = 0; row < PhoneBook.recordCount(); ++row)
        highest = std::max(highest, PhoneBook.recordAt(row).asInteger(No));
    return highest;
}

void AddressBook::raiseMaxNoToShown() {
    MaxNo = std::max(MaxNo, highestShownNo());
}

void AddressBook::PhoneBookNewRecord(MemTable& table) {
    table.setBoolean(Deleted, false);
    m_pendingNumbered = !Loading;
    if (!Loading) {
        ++MaxNo;
        table.setInteger(No, MaxNo);
    }
}

void AddressBook::PhoneBookBeforePost(MemTable& table) {
    table.setBoolean(Changed, !Loading);
}

void AddressBook::PhoneBookAfterCancel(MemTable&, bool wasInsert) {
    if (wasInsert && m_pendingNumbered)
        --MaxNo;
    m_pendingNumbered = false;
}

bool AddressBook::PhoneBookFilterRecord(const MemRecord& record) const {
    return !record.asBoolean(Deleted);
}

QString AddressBook::PhoneBookPhoneGetText(const MemRecord& record) const {
    const QString number = record.asText(Phone);
    return record.asInteger(Flags) == InternationalType ? u'+' + number : number;
}

void AddressBook::PhoneBookPhoneSetText(MemTable& table, const QString& text) {
    if (text.startsWith(u'+')) {
        table.setInteger(Flags, InternationalType);
        table.setText(Phone, text.mid(1));
    } else {
        table.setInteger(Flags, LocalType);
        table.setText(Phone, text);
    }
}
