#pragma once

#include "addressbook/LookupPanel.h"
#include "platform/MemTableModel.h"

#include <QTableView>
#include <QTest>

// Double-clicks the record of the look-up panel's grid shown with `name`, as
// the user chooses one. Returns false when no row shows that name.
[[nodiscard]] inline bool doubleClickName(LookupPanel& lookup, const QString& name) {
    for (int r = 0; r < lookup.LookupDS->rowCount(); ++r) {
        const QModelIndex cell = lookup.LookupDS->index(r, 0);
        if (cell.data().toString() != name)
            continue;
        QTableView* grid = lookup.ViewLookup;
        grid->scrollTo(cell);
        const QPoint at = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    return false;
}
