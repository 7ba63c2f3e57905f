#pragma once

#include "app/Snapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class MemTable;

// The checks of the snapshot targets: a kept table loaded as the program
// loads it at start-up.
namespace Fuzz {

// The bytes with their last four made the CRC-32 of the rest, as the file
// keeps it: mutated files get past the checksum to the fields and records.
QByteArray withChecksum(QByteArrayView bytes);

// What the table saves to a file.
QByteArray saved(const MemTable& table);

// Loads `bytes`, written to the scratch file `fileName`, into `table` with
// LoadSnapshot. A file that loads leaves the table browsing, every text
// within its field's width, the file untouched, and saves and loads again
// (into a table `sameLayout` makes) to the same bytes and the same rows. A
// damaged one leaves the table exactly as it was and is set aside whole as
// "<file>.damaged". Returns what LoadSnapshot said.
SnapshotLoad checkLoad(MemTable& table, const QString& fileName,
                       const std::function<std::shared_ptr<MemTable>()>& sameLayout,
                       QByteArrayView bytes);

} // namespace Fuzz
