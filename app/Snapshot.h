#pragma once

#include <QString>

class MemTable;

// The tables kept from one run to the next in the folder "Last": the two
// address books ("ab.bin", "ab1.bin") and the message list ("msg.bin").
struct SnapshotLoad {
    enum Result {
        Loaded,
        Missing,    // no such file: nothing to load
        Unreadable, // the file cannot be opened: skipped without a word
        Damaged,    // the content is not a whole table: set aside, table left as it was
    };
    Result result = Missing;
    QString message;      // for Damaged: why, and where the file went
    QString setAsidePath; // for Damaged: the file's new name, empty when renaming failed
};

// Loads a kept table. A damaged file is renamed (".damaged", then
// ".damaged-2", … so no earlier copy is overwritten), so that the next exit
// does not write over what may still be rescued, and the table keeps what it
// held.
// Saving is MemTable::save, which replaces the file only once it is whole.
SnapshotLoad LoadSnapshot(MemTable& table, const QString& path);
