/*
 * Loads a kept table and sorts the outcome into missing, unopenable, loaded or damaged. A file
 * that fails to load is moved to an unused name, and the caller gets a message saying where it
 * went.
 */
#include "app/Snapshot.h"

#include "platform/Errors.h"
#include "platform/MemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString freeName(const QString& base) {
    QString candidate = base;
    // Tries base, then base-2, base-3 and so on. With x.damaged and x.damaged-2 present,
    // x.damaged-3 is chosen.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + u'-' + QString::number(n);
    return candidate;
}

} // namespace

SnapshotLoad LoadSnapshot(MemTable& table, const QString& path) {
    if (!QFileInfo::exists(path))
        return {SnapshotLoad::Missing, {}, {}};
    // The probe file closes when the if statement ends, before load opens the file on its own.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        return {SnapshotLoad::Unreadable, {}, {}};
    try {
        table.load(path);
        return {SnapshotLoad::Loaded, {}, {}};
    } catch (const EKelvorError& error) {
        const QString aside = freeName(path + u".damaged"_s);
        if (!QFile::rename(path, aside)) {
            return {SnapshotLoad::Damaged,
                    error.message() + u"\nФайл не удалось переименовать; он остался на месте"_s,
                    {}};
        }
        return {SnapshotLoad::Damaged,
                error.message() + u"\nФайл сохранён под именем «%1», таблица открыта пустой"_s.arg(
                                      QDir::toNativeSeparators(aside)),
                aside};
    }
}
