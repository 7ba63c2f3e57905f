#pragma once

#include "platform/MemTable.h"

#include <QString>
#include <memory>

namespace MemTableDetail {

// One record's values. Integer and boolean fields share `numbers`, text and
// memo fields share `texts`; a field's slot in them is MemTable::m_slot.
struct Record {
    MemBookmark bookmark = 0;
    quint64 nulls = 0; // bit i set: field i holds no value
    std::unique_ptr<qint32[]> numbers;
    std::unique_ptr<QString[]> texts;

    bool isNull(int field) const { return (nulls >> field) & 1u; }
    void setNull(int field, bool null) {
        if (null)
            nulls |= quint64(1) << field;
        else
            nulls &= ~(quint64(1) << field);
    }
};

} // namespace MemTableDetail
