#pragma once

#include "platform/MemTable.h"

#include <QList>

class AddressBook;

// Copies rows of one phone book into another, matching records by number:
// for each source row, in the order given, the first shown target record with
// the row's `No` is overwritten, or a new one is appended. `No`, `Phone` (as
// stored, without "+"), `Flags` and `Name` are taken over, an empty source
// field as empty; the target's other fields stay as they were. The target's
// posts mark the records changed. Afterwards the target's MaxNo is at least
// the highest number it shows, so a later new record never takes a number
// that a shown record already has.
void CopyRecords(const MemTable& source, const QList<MemBookmark>& rows, AddressBook& target);
