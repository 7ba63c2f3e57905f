#pragma once

#include "platform/MemTable.h"

#include <QString>

class ProgressSink;
class TCOMPort;

// One of the handset's three call lists, read into the table CallBook. The
// handset keeps each list as a phone-book memory of its own: received calls
// "RC", dialled calls "LD", missed calls "MC". The table is never saved; it
// holds the last list read until the next read or a clearing.
class CallList {
public:
    // Field indexes of CallBook, in table order.
    enum Field { No, Name, Phone, Flags, CallTime };
    // The lists, by the item index of the page's list selector.
    enum Kind { NoList = -1, Received = 0, Dialled = 1, Missed = 2 };

    CallList();
    CallList(const CallList&) = delete;
    CallList& operator=(const CallList&) = delete;

    MemTable CallBook;
    // The list whose entries CallBook holds; clearing deletes from this one,
    // whatever the selector shows by then. NoList before the first read.
    int FilledFrom = NoList;

    // The text of "Phone": the number rule of the address books.
    QString CallBookPhoneGetText(const MemRecord& record) const;

    static bool isList(int kind) { return kind >= Received && kind <= Missed; }
    // AT+CPBS="RC" and so on.
    static QString selectCommand(int kind);
    // What the user is told when the handset does not select the list.
    static QString notSupportedMessage(int kind);
};

// Takes one entry line of a call list (the text after "+CPBR:") into the
// table: index, number, type of address, name and the call time as the
// handset wrote it. An index that is not a whole number throws EConvertError
// and leaves the table as it was before this entry.
void AddCallEntry(MemTable& callBook, const QString& entry);

// Empties the table and reads the list `kind` into it, in the handset's
// order. Names are asked for in UCS2 first; a handset that refuses that
// character set is read in the one it uses. A list the handset does not
// select throws EATException with the list's message and leaves the table
// empty; a read that breaks off keeps the entries that came. The sink gets
// SetMax(2), the message "Чтение списка вызовов" and one step once the list is
// selected. Nothing is sent for a kind that is no list.
void ReadCallList(TCOMPort& port, CallList& list, int kind, ProgressSink& progress);

// Deletes every entry of the table on the handset, from the list that filled
// it, one AT+CPBW=<No> each, in table order. An entry the handset deletes
// leaves the table; one it refuses stays, and the clearing goes on with the
// next. A handset that stops answering ends the clearing at that entry. When
// entries stay, the clearing ends with EKelvorError "Не удалось удалить
// записей из списка вызовов: N", N being the entries left. A list the handset
// does not select throws EATException and changes nothing.
void ClearCallList(TCOMPort& port, CallList& list);
