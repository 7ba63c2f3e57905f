#pragma once

#include "platform/MemTable.h"

// A phone book's table built from the platform alone, as the address book
// lays it out: the number rule on Phone (a leading "+" is type 145, shown
// back with its "+"), the change and deletion marks.
struct PhoneTable {
    MemTable t;
    int no, name, phone, changed, deleted, flags;

    PhoneTable() {
        using namespace Qt::StringLiterals;
        no = t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
        name = t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
        phone = t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
        changed = t.addField(u"Changed"_s, MemFieldType::Boolean);
        deleted = t.addField(u"Deleted"_s, MemFieldType::Boolean);
        flags = t.addField(u"Flags"_s, MemFieldType::Integer);
        t.setGetText(phone, [this](const MemRecord& r) {
            return r.asInteger(flags) == 145 ? u"+"_s + r.asText(phone) : r.asText(phone);
        });
        t.setSetText(phone, [this](MemTable& table, const QString& text) {
            const bool plus = text.startsWith(u'+');
            table.setInteger(flags, plus ? 145 : 129);
            table.setText(phone, plus ? text.mid(1) : text);
        });
        t.open();
    }
};
