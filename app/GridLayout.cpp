/*
 * Saves a table view's header layout to the key as numbered values next to ColumnCount, and puts
 * it back onto the header. Restoring checks the count first, then sets sizes and visibility, then
 * visual places.
 */
#include "app/GridLayout.h"

#include "app/SettingsStore.h"

#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Builds names such as Column2Width, where the number is the column's logical index rather than
// its visual place.
QString columnValue(int column, QLatin1StringView what) {
    return u"Column%1%2"_s.arg(column).arg(what);
}

} // namespace

void StoreGridLayout(SettingsStore& key, const QTableView& view) {
    key.clear();
    const QHeaderView* header = view.horizontalHeader();
    key.writeInteger(u"ColumnCount"_s, header->count());
    for (int column = 0; column < header->count(); ++column) {
        key.writeInteger(columnValue(column, "Width"_L1), header->sectionSize(column));
        key.writeInteger(columnValue(column, "Index"_L1), header->visualIndex(column));
        key.writeBool(columnValue(column, "Visible"_L1), !header->isSectionHidden(column));
    }
}

void RestoreGridLayout(const SettingsStore& key, QTableView& view) {
    QHeaderView* header = view.horizontalHeader();
    try {
        // When the count is missing or differs from the header's column count, the whole stored
        // layout is left unused.
        if (key.readInteger(u"ColumnCount"_s) != header->count())
            return;
    } catch (const ERegistryError&) {
        return;
    }
    for (int column = 0; column < header->count(); ++column) {
        try {
            const int width = key.readInteger(columnValue(column, "Width"_L1));
            // A zero or negative width is skipped, so the section keeps its current size.
            if (width > 0)
                header->resizeSection(column, width);
        } catch (const ERegistryError&) {
        }
        try {
            header->setSectionHidden(column, !key.readBool(columnValue(column, "Visible"_L1)));
        } catch (const ERegistryError&) {
        }
    }
    // Places last, once every column is back, from the first place on.
    for (int place = 0; place < header->count(); ++place) {
        for (int column = 0; column < header->count(); ++column) {
            try {
                // Filling places from 0 upward means a later move never shifts a place already
                // filled. For example, with stored Index values of 2, 0 and 1 for columns 0, 1 and
                // 2, place 0 brings column 1 to the front, which gives 1,0,2. Place 1 then moves
                // column 2 next to it, which gives 1,2,0.
                if (key.readInteger(columnValue(column, "Index"_L1)) == place)
                    header->moveSection(header->visualIndex(column), place);
            } catch (const ERegistryError&) {
            }
        }
    }
}
