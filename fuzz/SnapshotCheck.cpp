/*
 * Forges a valid trailing CRC-32 so mutated bytes reach the snapshot loader's field and record
 * checks, and checks what a load does to a table. checkLoad snapshots the table's saved bytes,
 * then calls LoadSnapshot. A damaged result must leave those bytes unchanged and the file set
 * aside intact. A loaded one must survive a save and a reload into a table from sameLayout.
 */
#include "fuzz/SnapshotCheck.h"

#include "fuzz/FuzzSupport.h"
#include "platform/MemTable.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Fuzz {

QByteArray withChecksum(QByteArrayView bytes) {
    QByteArray out = bytes.toByteArray();
    if (out.size() < 4)
        return out;
    // Standard reflected CRC-32 (polynomial 0xEDB88320, all-ones start, final inversion) over
    // every byte but the last four; a four-byte input runs the loop zero times, giving 0.
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < out.size() - 4; ++i) {
        crc ^= uchar(out[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    // The checksum is written low byte first.
    for (int k = 0; k < 4; ++k)
        out[out.size() - 4 + k] = char(crc >> (8 * k));
    return out;
}

QByteArray saved(const MemTable& table) {
    const QString path = scratchFile(u"saved.bin"_s);
    table.save(path);
    return readFile(path);
}

SnapshotLoad checkLoad(MemTable& table, const QString& fileName,
                       const std::function<std::shared_ptr<MemTable>()>& sameLayout,
                       QByteArrayView bytes) {
    const QString path = scratchFile(fileName);
    writeFile(path, bytes);
    // Taken before loading so that a damaged load can be shown to leave the table untouched.
    const QByteArray before = saved(table);

    const SnapshotLoad result = LoadSnapshot(table, path);
    FUZZ_CHECK(result.result == SnapshotLoad::Loaded || result.result == SnapshotLoad::Damaged,
               result.message);
    if (result.result == SnapshotLoad::Damaged) {
        FUZZ_CHECK(saved(table) == before, result.message);
        FUZZ_CHECK(!QFileInfo::exists(path), result.message);
        FUZZ_CHECK(result.setAsidePath == path + u".damaged"_s, result.setAsidePath);
        FUZZ_CHECK(readFile(result.setAsidePath) == bytes, result.message);
        QFile::remove(result.setAsidePath);
        return result;
    }
    FUZZ_CHECK(table.state() == MemTable::State::Browse, QString());
    FUZZ_CHECK(readFile(path) == bytes, QString());
    for (int row = 0; row < table.recordCount(); ++row) {
        const MemRecord r = table.recordAt(row);
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (table.field(f).type == MemFieldType::Text)
                FUZZ_CHECK(r.asText(f).size() <= table.field(f).size, r.asText(f));
        }
    }
    // What loaded is kept whole by the next save.
    const QByteArray once = saved(table);
    // The reload reads a copy because the next saved call overwrites saved.bin while comparing.
    const QString copy = scratchFile(u"copy.bin"_s);
    writeFile(copy, once);
    const std::shared_ptr<MemTable> other = sameLayout();
    FUZZ_CHECK(LoadSnapshot(*other, copy).result == SnapshotLoad::Loaded, QString());
    FUZZ_CHECK(saved(*other) == once, QString());
    FUZZ_CHECK(other->recordCount() == table.recordCount(), QString());
    FUZZ_CHECK(other->storedCount() == table.storedCount(), QString());
    return result;
}

} // namespace Fuzz
