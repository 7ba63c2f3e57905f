#include "calls/CallList.h"

#include "addressbook/BookText.h"
#include "addressbook/NumberText.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int LocalType = 129;

const QString unknownName = u"Неизвестный"_s;

struct ListDefinition {
    QStringView memory;
    QStringView notSupported;
};

// By CallList::Kind.
constexpr ListDefinition lists[] = {
    {u"RC", u"Телефон не поддерживает список входящих вызовов"},
    {u"LD", u"Телефон не поддерживает список исходящих вызовов"},
    {u"MC", u"Телефон не поддерживает список пропущенных вызовов"},
};

int typeOfAddress(QStringView field) {
    try {
        return toInteger(trimBlanks(field).toString());
    } catch (const EConvertError&) {
        return LocalType;
    }
}

// Handsets that put a blank after every comma start the name with it.
QString decodeName(QStringView field) {
    if (field.startsWith(u' '))
        field = field.sliced(1);
    return field.isEmpty() ? unknownName : DecodeHandsetText(field);
}

// The selection's outcome is this command's own: a handset that stays silent
// or a line that is gone is no selection either.
void selectList(TCOMPort& port, int kind) {
    const QString command = CallList::selectCommand(kind);
    QString reply;
    if (!port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout) || !IsOK(reply))
        throw EATException(CallList::notSupportedMessage(kind), command);
}

// Names in UCS2, as the phone-book read asks for them: a phone still in its
// GSM set would lose Cyrillic names, and after a message was stored (the HEX
// set) names would come as hex digits. A handset that refuses the set is read
// in its own; one that does not answer at all would not select the list either.
void chooseCharacterSet(TCOMPort& port, int kind) {
    const QString command = u"AT+CSCS=\"UCS2\""_s;
    QString reply;
    if (!port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout))
        throw EATException(CallList::notSupportedMessage(kind), command);
}

} // namespace

CallList::CallList() {
    MemTable& t = CallBook;
    t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
    t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
    t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
    t.addField(u"Flags"_s, MemFieldType::Integer);
    t.addField(u"CallTime"_s, MemFieldType::Text, 20, u"Время звонка"_s);
    t.setGetText(Phone, [this](const MemRecord& record) { return CallBookPhoneGetText(record); });
    t.open();
}

QString CallList::CallBookPhoneGetText(const MemRecord& record) const {
    return NumberText(record.asText(Phone), record.asInteger(Flags));
}

QString CallList::selectCommand(int kind) {
    return u"AT+CPBS=\""_s + lists[kind].memory + u'"';
}

QString CallList::notSupportedMessage(int kind) {
    return lists[kind].notSupported.toString();
}

void AddCallEntry(MemTable& callBook, const QString& entry) {
    QString text = entry;
    text.remove(u'"');

    // The index first: an entry whose index does not convert adds nothing.
    // Each field ends at its comma; where a comma is missing the field is
    // empty and the rest stays as it is.
    CommaSplit part = splitAtComma(text);
    std::optional<int> no;
    if (part.found)
        no = toInteger(trimBlanks(part.head).toString());
    part = splitAtComma(part.rest);
    const QString phone = trimBlanks(part.head).toString();
    part = splitAtComma(part.rest);
    const int type = typeOfAddress(part.head);
    const bool hasName = part.found;
    const QStringView rest = part.rest;

    // The name, then the call time as it came (date and time in one field or
    // in two, or none at all). A phone that sends no time ends the entry with
    // the name: that is still the name, and the call has no time.
    QStringView name;
    QStringView callTime;
    if (const CommaSplit p = splitAtComma(rest); p.found) {
        name = p.head;
        callTime = p.rest;
    } else if (hasName) {
        name = rest;
    } else {
        callTime = rest;
    }

    callBook.append();
    try {
        if (no)
            callBook.setInteger(CallList::No, *no);
        callBook.setText(CallList::Phone, phone);
        callBook.setInteger(CallList::Flags, type);
        callBook.setText(CallList::Name, decodeName(name));
        callBook.setText(CallList::CallTime, callTime.toString());
        callBook.post();
    } catch (...) {
        callBook.cancel();
        throw;
    }
}

void ReadCallList(TCOMPort& port, CallList& list, int kind, ProgressSink& progress) {
    const TCOMPort::Hold hold(port);
    MemTable& table = list.CallBook;
    MemTable::UpdateGuard updates(table);
    table.close();
    table.open();
    list.FilledFrom = CallList::isList(kind) ? kind : CallList::NoList;
    progress.SetMax(2);
    progress.SetMessage(u"Чтение списка вызовов"_s);
    // Never whatever memory happens to be selected: that may be a phone book.
    if (!CallList::isList(kind))
        return;

    chooseCharacterSet(port, kind);
    selectList(port, kind);
    progress.StepIt();
    port.ReadEntries([&table](const QString& entry) { AddCallEntry(table, entry); });
    table.first();
}

void ClearCallList(TCOMPort& port, CallList& list) {
    MemTable& table = list.CallBook;
    if (table.isEmpty())
        return;
    const auto failed = [&table] {
        return EKelvorError(
            u"Не удалось удалить записей из списка вызовов: %1"_s.arg(table.recordCount()));
    };
    // Entries that came from no list of the handset have nowhere to be deleted.
    if (!CallList::isList(list.FilledFrom))
        throw failed();

    const TCOMPort::Hold hold(port);
    selectList(port, list.FilledFrom);
    MemTable::UpdateGuard updates(table);
    table.first();
    while (!table.eof()) {
        const QString command = u"AT+CPBW="_s + QString::number(table.asInteger(CallList::No));
        QString reply;
        // A handset that stopped answering would keep every later entry
        // waiting for the whole timeout; whether this one went is unknown.
        if (!port.SendCommand(command, nullptr, reply, TCOMPort::CommandTimeout))
            break;
        if (IsOK(reply))
            table.remove(); // the cursor moves on to the next entry
        else
            table.next();
    }
    table.first();
    if (!table.isEmpty())
        throw failed();
}
