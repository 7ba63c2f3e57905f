/*
 * Adapts a MemTable to Qt's item model. The model keeps its own list of record bookmarks in table
 * order (m_records), and, while sorted, a sorted copy with cached keys (m_sorted) plus a map from
 * table row to model row (m_viewRowOf). It answers every view query from these lists and reads
 * values through the table by bookmark. The table's insert, remove, change and reset signals reach
 * the on* slots, which update the lists inside the matching begin/end model calls; a sorted move
 * goes through reorder(), which carries persistent indexes over by bookmark. Attached views follow
 * the table's cursor through syncView, and a user's row change goes back to the table through
 * viewRowChanged, with the Syncing counter telling the two directions apart.
 */
#include "platform/MemTableModel.h"

#include "platform/HandlerGuard.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Runs while the model changes its views' current index itself, so that the
// views' echo is not taken for the user leaving a row.
class Syncing {
public:
    // Guards nest: the counter returns to zero only when the outermost guard ends, and
    // viewRowChanged ignores every row change until then.
    explicit Syncing(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~Syncing() { --m_depth; }

private:
    // A reference to the model's counter, so a guard must not outlive its model.
    int& m_depth;
};

// The only format mimeTypes() offers; draggedRows() refuses data that lacks it.
const QString rowsMimeType = u"application/x-kelvor-rows"_s;

// The models alive now: dragged data names its model by address, and only a
// model of this list is ever taken for it.
QSet<const MemTableModel*>& liveModels() {
    // A function-local static, built on first use; constructors add to it and destructors remove
    // from it.
    static QSet<const MemTableModel*> models;
    return models;
}

} // namespace

// m_table is set before setColumns because setColumns resolves field names and reads the table's
// rows. The signals are connected only after the lists are built.
MemTableModel::MemTableModel(MemTable* table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table) {
    Q_ASSERT(table);
    QList<MemTableColumn> columns;
    for (int f = 0; f < table->fieldCount(); ++f)
        columns.append(MemTableColumn{.field = table->field(f).name});
    setColumns(std::move(columns)); // reads the table's rows
    connect(table, &MemTable::recordInserted, this, &MemTableModel::onInserted);
    connect(table, &MemTable::recordRemoved, this, &MemTableModel::onRemoved);
    connect(table, &MemTable::recordChanged, this, &MemTableModel::onChanged);
    connect(table, &MemTable::tableReset, this, &MemTableModel::onReset);
    connect(table, &MemTable::currentChanged, this, &MemTableModel::syncViews);
    // Registered so that draggedRows() can turn this model's address back into a pointer.
    liveModels().insert(this);
}

MemTableModel::~MemTableModel() {
    // After this, drag data that still names this address finds no model.
    liveModels().remove(this);
}

// This is a full reset rather than a column insert because the sort keys depend on the columns, so
// the rows are rebuilt as well.
void MemTableModel::setColumns(QList<MemTableColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldOf.clear();
    for (const MemTableColumn& c : std::as_const(m_columns))
        m_fieldOf.append(c.text ? -1 : m_table->fieldByName(c.field));
    // The sort is kept by index, not by column. Example: sorted by column 4 and given 3 columns,
    // the model falls back to table order; sorted by column 1, it now sorts by whatever the new
    // column 1 is.
    if (m_sortColumn >= m_columns.size())
        m_sortColumn = -1;
    rebuild();
    endResetModel();
}

// A name match in any column wins over a field match. Example: columns {name "A"} and {field "A"}
// give 0 for "A".
int MemTableModel::columnOf(QStringView nameOrField) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name == nameOrField)
            return c;
    }
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].field == nameOrField)
            return c;
    }
    return -1;
}

// Repaints every cell so that views ask again for the font and colour roles. An empty model is
// skipped, since index(-1, …) would be invalid.
void MemTableModel::setRowStyle(RowStyle style) {
    m_rowStyle = std::move(style);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int MemTableModel::fieldOf(int column) const {
    // An out-of-range column answers -1, the same as a computed column.
    return column >= 0 && column < m_fieldOf.size() ? m_fieldOf[column] : -1;
}

// --- rows and bookmarks ---

void MemTableModel::rebuild() {
    // Refills from the table's current records. The pending record sits at index recordCount()
    // (see data()), so it is not among them; it only sets m_pending while the table is in insert
    // state. An inactive table gives an empty model.
    m_records.clear();
    m_pending = false;
    if (m_table && m_table->isActive()) {
        const int count = m_table->recordCount();
        m_records.reserve(count);
        for (int row = 0; row < count; ++row)
            m_records.push_back(m_table->bookmarkAt(row));
        m_pending = m_table->state() == MemTable::State::Insert;
    }
    rebuildSorted();
}

// Binary search, which needs m_records in ascending order. Example: [3, 7, 9] gives 1 for bookmark
// 7; for 8 it stops at 9, which differs, so the result is -1.
qsizetype MemTableModel::recordIndex(MemBookmark bookmark) const {
    // Table order is ascending bookmark order.
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), bookmark);
    return it != m_records.end() && *it == bookmark ? it - m_records.begin() : -1;
}

bool MemTableModel::isPendingRow(int row) const {
    // In both table and model numbering, the pending row is the row right after the last record.
    return m_pending && row == recordRows();
}

MemBookmark MemTableModel::bookmarkAt(int row) const {
    // Bookmark 0 means "no record" for every caller, so it stands for the pending row and for rows
    // outside the model.
    if (row < 0 || row >= recordRows())
        return 0;
    return isSorted() ? m_sorted[row].bookmark : m_records[row];
}

int MemTableModel::rowOf(MemBookmark bookmark) const {
    // Bookmark 0 is never searched for and always maps to -1.
    const qsizetype i = bookmark ? recordIndex(bookmark) : -1;
    if (i < 0)
        return -1;
    return isSorted() ? m_viewRowOf[i] : int(i);
}

int MemTableModel::viewRow(int tableRow) const {
    // Example: with m_viewRowOf [2, 0, 1], table row 0 shows at model row 2. The pending row at 3
    // stays at 3 in both numberings.
    if (tableRow >= 0 && tableRow < recordRows())
        return isSorted() ? m_viewRowOf[tableRow] : tableRow;
    return isPendingRow(tableRow) ? tableRow : -1;
}

int MemTableModel::tableRow(int viewRow) const {
    if (viewRow >= 0 && viewRow < recordRows())
        return isSorted() ? int(recordIndex(m_sorted[viewRow].bookmark)) : viewRow;
    return isPendingRow(viewRow) ? viewRow : -1;
}

// --- sorting ---

MemTableModel::TextCompare MemTableModel::collation(const QLocale& locale) {
    // The lambda owns its own collator, built from a copy of the locale.
    return [collator = QCollator(locale)](const QString& a, const QString& b) {
        return collator.compare(a, b);
    };
}

// When already sorted, the rows are re-sorted through reorder so that the current row and
// selection stay on their records.
void MemTableModel::setSortCompare(TextCompare compare) {
    m_compare = std::move(compare);
    if (isSorted())
        resort();
}

void MemTableModel::sort(int column, Qt::SortOrder order) {
    // A column past the end is ignored, and any negative column means table order.
    if (column >= columnCount())
        return;
    reorder([&] {
        m_sortColumn = column < 0 ? -1 : column;
        m_sortOrder = order;
        rebuildSorted();
    });
    // Only table views have a header to show the indicator on.
    for (QAbstractItemView* view : std::as_const(m_views)) {
        if (auto* table = qobject_cast<QTableView*>(view))
            showSortIndicator(table);
    }
}

void MemTableModel::resort() {
    if (isSorted())
        reorder([this] { rebuildSorted(); });
}

// The indicator is shown only while sorted, and it is set only when it differs from the model's
// column and order.
void MemTableModel::showSortIndicator(QTableView* view) const {
    QHeaderView* header = view->horizontalHeader();
    header->setSortIndicatorShown(isSorted());
    if (isSorted() && (header->sortIndicatorSection() != m_sortColumn ||
                       header->sortIndicatorOrder() != m_sortOrder))
        header->setSortIndicator(m_sortColumn, m_sortOrder);
}

// Reads the record by bookmark. A record the table no longer has keeps the default key, which is
// empty and so sorts first.
MemTableModel::SortKey MemTableModel::sortKey(MemBookmark bookmark) const {
    SortKey key;
    // Posted values: an edit in progress does not move its record.
    const MemRecord record = m_table->record(bookmark);
    if (!record.isValid())
        return key;
    const MemTableColumn& column = m_columns[m_sortColumn];
    const int field = fieldOf(m_sortColumn);
    // Text keys count an empty text as empty. Number keys count a null field as empty, whatever
    // its integer value.
    if (!m_sortByNumber) {
        key.text = column.text ? column.text(record) : record.asText(field);
        key.empty = key.text.isEmpty();
    } else {
        key.empty = record.isNull(field);
        key.number = record.asInteger(field);
    }
    return key;
}

// Example: a empty and b not gives 0 - 1 = -1, so a sorts first; two empty keys give 0, which
// leaves the order to the bookmark.
int MemTableModel::compareKeys(const SortKey& a, const SortKey& b) const {
    int c = 0;
    if (a.empty || b.empty)
        c = int(b.empty) - int(a.empty); // empty values first
    else if (m_sortByNumber)
        c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    else
        c = m_compare(a.text, b.text);
    // Descending negates the whole result, which puts empty values last.
    return m_sortOrder == Qt::DescendingOrder ? -c : c;
}

bool MemTableModel::sortsBefore(const SortedRow& a, const SortedRow& b) const {
    const int c = compareKeys(a.key, b.key);
    // The bookmark tie-break is never negated, so equal values keep table order even when
    // descending. It also makes the order strict and total, which std::sort and lower_bound need.
    return c != 0 ? c < 0 : a.bookmark < b.bookmark; // equal values in table order
}

// Sorts table indices rather than rows, so the same permutation fills both m_sorted and
// m_viewRowOf. Example: keys "c", "a", "b" give order [1, 2, 0], m_sorted holds rows 1, 2, 0, and
// m_viewRowOf is [2, 0, 1].
void MemTableModel::rebuildSorted() {
    m_sorted.clear();
    m_viewRowOf.clear();
    if (!isSorted())
        return;
    // Until a compare is set, the first sort installs the default locale's collation.
    if (!m_compare)
        m_compare = collation(QLocale());
    const int field = fieldOf(m_sortColumn);
    // Only a real, non-string field is compared as a number; computed columns (field -1) are
    // compared as text.
    m_sortByNumber = field >= 0 && !m_table->field(field).isString();
    std::vector<SortedRow> rows;
    rows.reserve(m_records.size());
    for (const MemBookmark b : m_records)
        rows.push_back({b, sortKey(b)});
    std::vector<int> order(rows.size()); // table rows in sorted order
    for (int row = 0; row < int(order.size()); ++row)
        order[row] = row;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return sortsBefore(rows[a], rows[b]); });
    m_sorted.reserve(rows.size());
    m_viewRowOf.resize(rows.size());
    for (int row = 0; row < int(order.size()); ++row) {
        m_sorted.push_back(std::move(rows[order[row]]));
        m_viewRowOf[order[row]] = row;
    }
}

// Returns the first model row whose entry does not sort before `row`, which is where `row` goes in
// m_sorted.
int MemTableModel::sortedPlace(const SortedRow& row) const {
    return int(std::lower_bound(
                   m_sorted.begin(), m_sorted.end(), row,
                   [this](const SortedRow& a, const SortedRow& b) { return sortsBefore(a, b); }) -
               m_sorted.begin());
}

// The model's rows of the table's records after one row left the model at
// `removed` and then one came in at `inserted` (-1: none).
void MemTableModel::shiftViewRows(int removed, int inserted) {
    // Example: removed 2 and inserted 5 turn 4 into 3 (not yet 5, so it stays 3) and 6 into 5 and
    // then 6. Every entry is shifted, so callers overwrite or erase the moved record's own entry.
    for (int& row : m_viewRowOf) {
        if (removed >= 0 && row > removed)
            --row;
        if (inserted >= 0 && row >= inserted)
            ++row;
    }
}

// Changes the order of the rows (not their number) and keeps every
// persistent index, so the views' current row and selection, on its record.
// The pending row may become the record `pendingBecomes` by the change.
void MemTableModel::reorder(const std::function<void()>& change, MemBookmark pendingBecomes) {
    // The views' echoes of the index moves during layoutChanged must not reach the table as the
    // user leaving a row.
    Syncing s(m_syncing);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is remembered by its record before the change, because row numbers
    // mean nothing afterwards.
    const QModelIndexList before = persistentIndexList();
    QList<MemBookmark> records;
    records.reserve(before.size());
    for (const QModelIndex& i : before)
        records.append(isPendingRow(i.row()) ? pendingBecomes : bookmarkAt(i.row()));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        // Found records go to their new row. A pending index with no record still points at the
        // pending row if that row still exists. Anything else becomes invalid.
        const int row = records[k]                      ? rowOf(records[k])
                        : isPendingRow(before[k].row()) ? before[k].row()
                                                        : -1;
        after.append(row >= 0 ? index(row, before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A posted record at m_records[row] takes its place among the others.
void MemTableModel::placeRecord(int row, MemBookmark bookmark) {
    // The key comes from the posted values now.
    const SortedRow placed{bookmark, sortKey(bookmark)};
    const int from = m_viewRowOf[row];
    const int last = int(m_sorted.size()) - 1;
    // If the record still sorts between its neighbours, only its cached key changes, with no
    // layout signals. Example: keys [a, c, e] with c becoming d stay in place; with c becoming f,
    // the entry is erased, lower_bound among [a, e] gives 2, and shiftViewRows(1, 2) follows.
    if ((from == 0 || sortsBefore(m_sorted[from - 1], placed)) &&
        (from == last || sortsBefore(placed, m_sorted[from + 1]))) {
        m_sorted[from] = placed; // its place stays
        return;
    }
    reorder([&] {
        m_sorted.erase(m_sorted.begin() + from);
        const int to = sortedPlace(placed);
        m_sorted.insert(m_sorted.begin() + to, placed);
        shiftViewRows(from, to);
        m_viewRowOf[row] = to;
    });
}

QList<MemBookmark> MemTableModel::bookmarksOf(const QModelIndexList& indexes) const {
    QList<MemBookmark> out;
    QList<int> seen;
    for (const QModelIndex& i : indexes) {
        // An index of another model or an invalid index is skipped. A row selected in several
        // columns counts once.
        if (!i.isValid() || i.model() != this || seen.contains(i.row()))
            continue;
        seen.append(i.row());
        // The pending row yields bookmark 0 and is dropped.
        if (const MemBookmark b = bookmarkAt(i.row()))
            out.append(b);
    }
    return out;
}

QList<MemBookmark> MemTableModel::selectedBookmarks(const QAbstractItemView* view) const {
    // Without a view or a selection model, the result is empty.
    if (!view || !view->selectionModel())
        return {};
    return bookmarksOf(view->selectionModel()->selectedIndexes());
}

// --- model ---

int MemTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : recordRows() + (m_pending ? 1 : 0);
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    // By the record, not by its row: the table may already have moved on
    // while the views are still being told.
    MemRecord record;
    // The pending row's values are read at index recordCount() while the table is still inserting;
    // otherwise the record stays invalid and the cell is empty.
    if (isPendingRow(index.row())) {
        if (m_table->state() == MemTable::State::Insert)
            record = m_table->recordAt(m_table->recordCount());
    } else {
        // The table's own row of the record, so a sorted model row reads the right record.
        record = m_table->recordAt(m_table->rowOf(bookmarkAt(index.row())));
    }
    if (!record.isValid())
        return QVariant(); // a row the table dropped before the views were told
    const MemTableColumn& column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column.text ? column.text(record) : record.displayText(fieldOf(index.column()));
    case BookmarkRole:
        return qulonglong(record.bookmark());
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        if (!m_rowStyle)
            return QVariant();
        // The callback runs anew for each of the three style roles of each cell.
        const MemRowStyle style = m_rowStyle(record);
        if (role == Qt::FontRole && style.font)
            return *style.font;
        if (role == Qt::ForegroundRole && style.foreground)
            return *style.foreground;
        if (role == Qt::BackgroundRole && style.background)
            return *style.background;
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Rows are numbered from 1 in model order, and the pending row shows "*".
    if (orientation == Qt::Vertical)
        return isPendingRow(section) ? QVariant(u"*"_s) : QVariant(section + 1);
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    const MemTableColumn& column = m_columns[section];
    // Only a null header falls back to the field's label, so an empty but non-null header stays
    // empty. A computed column without a header shows nothing.
    if (!column.header.isNull())
        return column.header;
    const int field = fieldOf(section);
    return field >= 0 ? m_table->field(field).label : QString();
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The pending row has no bookmark to drag.
    if (m_dragEnabled && !isPendingRow(index.row()))
        f |= Qt::ItemIsDragEnabled;
    // Editing needs the column's flag, a real field (a computed column never qualifies) and an
    // active table.
    if (m_columns[index.column()].editable && fieldOf(index.column()) >= 0 && m_table &&
        m_table->isActive())
        f |= Qt::ItemIsEditable;
    return f;
}

bool MemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Goes through flags(), so the same rules as for the views hold.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    // Errors are reported against the first attached view's window, or against no window when no
    // view is attached.
    QAbstractItemView* view = m_views.isEmpty() ? nullptr : m_views.constFirst();
    const MemBookmark bookmark = bookmarkAt(index.row());
    return guarded(view, [&] {
        // The table's cursor moves to the edited record first, unless it is already on that row.
        // If the move fails, nothing is entered.
        if (viewRow(m_table->row()) != index.row() && !m_table->gotoBookmark(bookmark))
            return;
        // edit() is called only when no edit is running, so typing in several cells stays within
        // one edit.
        if (!m_table->isEditing())
            m_table->edit();
        m_table->enterText(field, value.toString());
    });
}

// --- dragging ---

QStringList MemTableModel::mimeTypes() const {
    return {rowsMimeType};
}

QMimeData* MemTableModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The layout is process id, model address, row count, then one bookmark per row; draggedRows()
    // reads it in that order.
    out << qint64(QCoreApplication::applicationPid()) << quint64(quintptr(this));
    const QList<MemBookmark> rows = bookmarksOf(indexes);
    out << qint32(rows.size());
    for (const MemBookmark b : rows)
        out << quint64(b);
    // The caller, here Qt's drag machinery, takes ownership of the returned object.
    auto* data = new QMimeData;
    data->setData(rowsMimeType, bytes);
    return data;
}

MemTableModel::DraggedRows MemTableModel::draggedRows(const QMimeData* data) {
    if (!data || !data->hasFormat(rowsMimeType))
        return {};
    QDataStream in(data->data(rowsMimeType));
    qint64 pid = 0;
    quint64 address = 0;
    qint32 count = 0;
    in >> pid >> address >> count;
    // An address from another process means nothing here, so data from another process is refused,
    // as is a negative count.
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() || count < 0)
        return {};
    MemTableModel* model = nullptr;
    // The address is only compared with the live models, so a stale or foreign address never
    // becomes a pointer. The cast is there because the set stores const pointers.
    for (const MemTableModel* live : std::as_const(liveModels())) {
        if (quintptr(live) == address)
            model = const_cast<MemTableModel*>(live);
    }
    if (!model)
        return {};
    DraggedRows dragged{model, {}};
    // Reading stops at the first stream error, and a truncated list then gives an empty result
    // rather than a partial one.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint64 bookmark = 0;
        in >> bookmark;
        dragged.rows.append(bookmark);
    }
    if (in.status() != QDataStream::Ok)
        return {};
    return dragged;
}

// --- table signals ---

// The table only ever inserts the pending row; it goes after the records.
void MemTableModel::onInserted(int row) {
    // Anything but the expected pending append triggers a full reset: a second pending row, a row
    // other than just after the records, or a table not inserting. Example: with 5 records and
    // Insert state, row 5 appears.
    if (m_pending || row != recordRows() || m_table->state() != MemTable::State::Insert)
        return onReset();
    Syncing s(m_syncing);
    beginInsertRows(QModelIndex(), row, row);
    m_pending = true;
    endInsertRows();
}

void MemTableModel::onRemoved(int row) {
    if (isPendingRow(row)) { // cancelled, or posted where the filter hides it
        Syncing s(m_syncing);
        beginRemoveRows(QModelIndex(), row, row);
        m_pending = false;
        endRemoveRows();
        return;
    }
    // A row the model does not know triggers a full reset.
    if (row < 0 || row >= recordRows())
        return onReset();
    Syncing s(m_syncing);
    // The model row is taken before m_records changes, since viewRow reads the map.
    const int shown = viewRow(row);
    beginRemoveRows(QModelIndex(), shown, shown);
    m_records.erase(m_records.begin() + row);
    if (isSorted()) {
        // Example: with m_viewRowOf [2, 0, 1] and table row 1 removed (shown 0), m_sorted loses
        // entry 0, the map becomes [2, 1], and the shift makes it [1, 0].
        m_sorted.erase(m_sorted.begin() + shown);
        m_viewRowOf.erase(m_viewRowOf.begin() + row);
        shiftViewRows(shown, -1);
    }
    endRemoveRows();
}

void MemTableModel::onChanged(int row) {
    if (isPendingRow(row) && m_table->state() != MemTable::State::Insert) {
        // The pending record was posted: a record of the table now, in its
        // sorted place.
        const MemBookmark posted = m_table->bookmarkAt(row);
        // The posted record must be the table's last record; anything else triggers a reset.
        if (!posted || row != m_table->recordCount() - 1)
            return onReset();
        // As the last table record it has the largest bookmark, so push_back keeps m_records
        // ascending. The row count stays the same: the pending row turns into that record.
        if (!isSorted()) {
            m_records.push_back(posted);
            m_pending = false;
            return rowChanged(row);
        }
        const SortedRow placed{posted, sortKey(posted)};
        const int at = sortedPlace(placed);
        // If it sorts after every record, it stays at the last row and the layout does not change.
        if (at == int(m_sorted.size())) { // after the others, where the pending row was
            m_records.push_back(posted);
            m_pending = false;
            m_sorted.push_back(placed);
            m_viewRowOf.push_back(at);
            return rowChanged(row);
        }
        // The posted bookmark is passed as what the pending row becomes, so a current index on the
        // pending row follows the record to its sorted place.
        reorder(
            [&] {
                m_records.push_back(posted);
                m_pending = false;
                m_sorted.insert(m_sorted.begin() + at, placed);
                shiftViewRows(-1, at);
                m_viewRowOf.push_back(at);
            },
            posted);
        // The record's values (its post may have set some) and the last
        // row's heading, no longer the pending row's mark.
        Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
        // `row` is the old pending row's number, now the last record's row, whose "*" heading
        // changes back to a number.
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
        return;
    }
    // Still being typed: only a repaint, and the row does not move.
    if (isPendingRow(row))
        return rowChanged(row);
    if (row < 0 || row >= recordRows())
        return onReset();
    // A post or a cancel ended the edit: the record's value may have changed.
    if (isSorted() && m_table->state() == MemTable::State::Browse)
        placeRecord(row, m_records[row]);
    // The row is mapped after placeRecord, so the repaint hits the record's new model row.
    rowChanged(viewRow(row));
}

void MemTableModel::rowChanged(int row) {
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, row); // the pending row's mark goes
}

void MemTableModel::onReset() {
    // A reset clears the views' current index, and that must not reach the table as leaving a row.
    Syncing s(m_syncing);
    beginResetModel();
    rebuild();
    endResetModel();
}

// --- views ---

void MemTableModel::attachView(QAbstractItemView* view) {
    // A view already attached is not connected twice.
    if (!view || m_views.contains(view))
        return;
    // setModel() gives the view a new selection model, so the connection below comes after it.
    if (view->model() != this)
        view->setModel(this);
    m_views.append(view);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, view](const QModelIndex& current) { viewRowChanged(view, current); });
    // Views are compared by address only, since the view is already being destroyed.
    connect(view, &QObject::destroyed, this, [this](QObject* gone) {
        m_views.removeIf([gone](QAbstractItemView* v) { return v == gone; });
    });
    // Watches the view's key presses for Esc (see eventFilter).
    view->installEventFilter(this);
    if (auto* table = qobject_cast<QTableView*>(view)) {
        applyColumns(table);
        showSortIndicator(table);
    }
    // A new view starts on the table's current row.
    syncView(view, viewRow(m_table->row()));
}

void MemTableModel::applyColumns(QTableView* view) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        view->setColumnHidden(c, m_columns[c].hidden);
        // A width of 0 leaves the view's own width.
        if (m_columns[c].width > 0)
            view->setColumnWidth(c, m_columns[c].width);
    }
}

void MemTableModel::syncViews(int tableRow) {
    const int row = viewRow(tableRow);
    for (auto* view : std::as_const(m_views))
        syncView(view, row);
}

void MemTableModel::syncView(QAbstractItemView* view, int row) {
    // Nothing happens when the view is already on the row, which avoids a needless echo.
    if (!view || !view->selectionModel() || view->currentIndex().row() == row)
        return;
    Syncing s(m_syncing);
    // A row outside the model clears the current index without touching the selection.
    if (row < 0 || row >= rowCount()) {
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // The view keeps its current column. A list view uses its model column. A table view without a
    // current index takes the first visible column, or the last column if every column is hidden.
    // Example: with 3 columns and 0 and 1 hidden, it takes 2.
    int column = view->currentIndex().isValid() ? view->currentIndex().column() : -1;
    if (auto* list = qobject_cast<QListView*>(view)) {
        column = list->modelColumn();
    } else if (column < 0) {
        auto* table = qobject_cast<QTableView*>(view);
        column = 0;
        while (table && column + 1 < columnCount() && table->isColumnHidden(column))
            ++column;
    }
    const QModelIndex target = index(row, column);
    // Selects the whole row and clears any earlier selection.
    view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    view->scrollTo(target);
}

void MemTableModel::viewRowChanged(QAbstractItemView* view, const QModelIndex& current) {
    // Echoes of the model's own moves and changes on an inactive table are ignored.
    if (m_syncing || !m_table || !m_table->isActive())
        return;
    // Ending the edit may sort the rows anew: the row is followed as a record.
    const QPersistentModelIndex target(current);
    // The bookmark is taken before the table acts, because leaving the old row may post and
    // re-sort.
    const MemBookmark bookmark = bookmarkAt(current.row());
    const bool ok = guarded(view, [&] {
        // No current index means the row was left without a new one.
        if (!target.isValid())
            m_table->checkBrowseMode(); // the view lost its row
        else if (target.row() != viewRow(m_table->row()))
            m_table->gotoBookmark(bookmark);
    });
    // When the table stayed (a post that failed), the view goes back to it;
    // later, as the view is still busy with its own change of row.
    if (!ok ||
        (current.isValid() && (!target.isValid() || target.row() != viewRow(m_table->row())))) {
        // The view's pointer is kept in a QPointer, since the view may be gone when the timer
        // fires; syncView does nothing for a null view.
        QTimer::singleShot(0, this, [this, view = QPointer<QAbstractItemView>(view)] {
            if (m_table)
                syncView(view, viewRow(m_table->row()));
        });
    }
}

bool MemTableModel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_table &&
        m_table->isEditing()) {
        // An open cell editor takes its own Esc (it closes), so this one is
        // meant for the record.
        if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
            // The key is consumed, so the view does not handle it as well.
            guarded(view, [&] { m_table->cancel(); });
            return true;
        }
    }
    return QAbstractTableModel::eventFilter(watched, event);
}

bool MemTableModel::guarded(QAbstractItemView* view, const std::function<void()>& action) {
    // Hands the action to runGuarded with the view's window, or null without a view, and returns
    // its result.
    return runGuarded(view ? view->window() : nullptr, action);
}
