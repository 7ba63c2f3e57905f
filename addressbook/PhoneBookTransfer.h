#pragma once

#include <QString>

class AddressBook;
class ProgressSink;
class TCOMPort;

// Reading a handset phone book into an address book and writing it back.
// The memory index is the panel's source: 0 the handset's own memory "ME",
// 1 the SIM card "SM". Failures throw EKelvorError (EConvertError for an index
// or type that is not a number) with the message the user is shown; the book
// is left consistent on every path: Loading false, view updates resumed, no
// edit pending.

// Empties the book and fills it with every entry of the memory; MaxNo becomes
// the highest index read. The sink gets SetMax(300), a message and one step
// per entry. A handset that hangs up or falls silent during the read leaves
// the entries that arrived and the error "Не удалось прочитать адресную
// книгу", so a part never passes for the whole book. When the selections
// fail, the book keeps its records and MaxNo is the highest No shown.
void ReadPhoneBook(TCOMPort& port, AddressBook& book, int memoryIndex, ProgressSink& progress);

// Takes one entry line of the handset (the text after "+CPBR:") into the book:
// the record with that No is overwritten, or a new one is appended. Meant to
// run while the book is Loading. An entry that does not convert throws and
// leaves the book as it was before it.
void ParseBookEntry(AddressBook& book, const QString& entry, ProgressSink& progress);

// Writes the book to the memory: the changed records only, erasing those
// marked deleted unless a shown record has the same number (wholeRange false),
// or every slot from 1 to the memory's last index from the first shown record
// with that number, erasing the slots the book shows no record for (wholeRange
// true; the book's Capacity becomes that index; a range query without a range
// stops before any slot is touched). Records sent leave the change mark behind,
// deleted ones leave the table; the record whose entry the handset refuses,
// and every record not reached, keep their marks. A line lost or a handset
// gone silent stops the write at that command, erasing ones included.
void WritePhoneBook(TCOMPort& port, AddressBook& book, int memoryIndex, bool wholeRange,
                    ProgressSink& progress);
