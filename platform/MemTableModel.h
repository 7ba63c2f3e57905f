#pragma once

#include "platform/MemTable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QLocale;
class QMimeData;
class QTableView;

// One column of a MemTableModel.
struct MemTableColumn {
    QString name = QString();   // the column's own name, for look-ups (e.g. "TableViewNo")
    QString field = QString();  // the field shown
    QString header = QString(); // heading; the field's display label when null
    int width = 0;              // initial width in a QTableView; 0 leaves the view's default
    bool editable = true;
    bool hidden = false;
    MemTable::GetText text = {}; // when set: a computed, read-only text instead of the field's
};

// What a row-style callback decides for a row; unset parts keep the view's defaults.
struct MemRowStyle {
    std::optional<QFont> font = {};
    std::optional<QColor> foreground = {};
    std::optional<QColor> background = {};
};

// Shows a MemTable in Qt views: one row per shown record, plus the pending
// row while a record is being appended. The table stays the one truth: the
// model reads through it and turns its signals into model signals.
//
// The rows are in table order, or sorted by a column (sort()). Sorted, a row
// of the model is not the table's row of the same number: rows, bookmarks and
// the table's cursor are mapped through the record's bookmark (viewRow(),
// tableRow(), bookmarkAt(), rowOf()), and everything below holds for the
// model's own rows. The pending row stays the last row; a record takes its
// sorted place when it is posted, never while it is being typed.
//
// A view given to attachView() is kept in step with the table:
//   - the view's current row follows the table's cursor and the other way
//     round; moving the current index to another row (or clearing it) leaves
//     the row, which ends its edit (MemTable::checkBrowseMode: posted when
//     something was typed, cancelled otherwise);
//   - an edited cell puts the record into edit state and enters the text
//     through the field's set-text hook;
//   - Esc (outside a cell editor) cancels the record's edit or the pending row;
//   - a QTableView gets the columns' widths and hidden flags.
// Errors of these view-driven operations (e.g. a number that does not
// convert) are shown in the program's error box.
class MemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The record's bookmark (MemBookmark as qulonglong; 0 for the pending row),
    // for proxies and delegates.
    static constexpr int BookmarkRole = Qt::UserRole + 1;
    using RowStyle = std::function<MemRowStyle(const MemRecord&)>;
    // Compares two texts of the sort column, neither of them empty: < 0, 0, > 0.
    using TextCompare = std::function<int(const QString&, const QString&)>;

    // Text order of a locale's collation (QCollator), e.g. QLocale(u"ru_RU"_s).
    static TextCompare collation(const QLocale& locale);

    explicit MemTableModel(MemTable* table, QObject* parent = nullptr);
    ~MemTableModel() override;

    MemTable* table() const { return m_table; }

    // Every field in its own column when never set.
    void setColumns(QList<MemTableColumn> columns);
    const QList<MemTableColumn>& columns() const { return m_columns; }
    // The column with this name, else the first showing this field; -1 when none.
    int columnOf(QStringView nameOrField) const;

    void setRowStyle(RowStyle style);

    // --- sorting ---
    // Sorts the rows by a column: a field's column by the field's posted value
    // (integers and booleans as numbers, text by the text compare), a computed
    // column by its text. Empty values come first (last when descending);
    // records of equal value stay in table order. Column -1: table order.
    // The current row and the selection stay on their records.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The collation of the default locale (QLocale()) when never set.
    void setSortCompare(TextCompare compare);
    // Sorts again after values the model cannot see changed (a computed
    // column that looks its text up in another table). Posts, cancels,
    // deletions, filters and reloads keep the sort by themselves.
    void resort();
    bool isSorted() const { return m_sortColumn >= 0; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The model's row of a table row (MemTable::row(), the pending row
    // included) and back; -1 when the row is not shown.
    int viewRow(int tableRow) const;
    int tableRow(int viewRow) const;

    // Sets this model on the view (when it is not its model yet) and keeps
    // the view in step as described above. Attach after any setModel of the
    // view's own. The view may be destroyed before the model.
    void attachView(QAbstractItemView* view);
    // Widths and hidden flags of the columns onto a table view.
    void applyColumns(QTableView* view) const;

    bool isPendingRow(int row) const;
    MemBookmark bookmarkAt(int row) const; // 0 for the pending row and outside
    int rowOf(MemBookmark bookmark) const; // the model's row; -1 when not shown
    // The bookmarks of the rows of these indexes, each row once, in the given
    // order; the pending row is left out.
    QList<MemBookmark> bookmarksOf(const QModelIndexList& indexes) const;
    // The rows selected in a view, as bookmarks, in selection order.
    QList<MemBookmark> selectedBookmarks(const QAbstractItemView* view) const;

    // Dragging rows out of the model's views (off until enabled). A drop in
    // this program learns from the dragged data which model the rows came
    // from and which records they are, in the order they were selected.
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    struct DraggedRows {
        MemTableModel* model = nullptr; // null: not rows of a live model of this program
        QList<MemBookmark> rows;
    };
    static DraggedRows draggedRows(const QMimeData* data);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A record's value in the sort column, kept from the last time it was read.
    struct SortKey {
        bool empty = true;
        qint64 number = 0;
        QString text;
    };
    struct SortedRow {
        MemBookmark bookmark = 0;
        SortKey key;
    };

    int fieldOf(int column) const;
    int recordRows() const { return int(m_records.size()); }
    qsizetype recordIndex(MemBookmark bookmark) const; // into m_records; -1 when not there
    void rebuild();
    void rebuildSorted();
    int sortedPlace(const SortedRow& row) const;
    void shiftViewRows(int removed, int inserted);
    SortKey sortKey(MemBookmark bookmark) const;
    int compareKeys(const SortKey& a, const SortKey& b) const;
    bool sortsBefore(const SortedRow& a, const SortedRow& b) const;
    void reorder(const std::function<void()>& change, MemBookmark pendingBecomes = 0);
    void placeRecord(int row, MemBookmark bookmark);
    void showSortIndicator(QTableView* view) const;
    void rowChanged(int row);
    void onInserted(int row);
    void onRemoved(int row);
    void onChanged(int row);
    void onReset();
    void syncViews(int tableRow);
    void syncView(QAbstractItemView* view, int row);
    void viewRowChanged(QAbstractItemView* view, const QModelIndex& current);
    bool guarded(QAbstractItemView* view, const std::function<void()>& action);

    QPointer<MemTable> m_table;
    QList<MemTableColumn> m_columns;
    QList<int> m_fieldOf; // column → field index, -1 for computed columns
    RowStyle m_rowStyle;
    // Raw pointers: each view leaves the list in its own destroyed() signal,
    // compared by address only, never cast while it is half destroyed.
    QList<QAbstractItemView*> m_views;
    // The shown records as the model last learnt them from the table, in
    // table order, and whether the pending row is shown after them. The model
    // answers from these, so it stays whole while the table has already moved
    // on and the views are about to be told.
    std::vector<MemBookmark> m_records;
    bool m_pending = false;
    // Sorted: the records in the model's order with their keys, and the
    // model's row of each entry of m_records.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sortByNumber = false; // an integer or boolean field: compared as numbers
    TextCompare m_compare;
    std::vector<SortedRow> m_sorted;
    std::vector<int> m_viewRowOf;
    int m_syncing = 0; // > 0 while the model itself moves the views' current index
    bool m_dragEnabled = false;
};
