#include "platform/MemTableModel.h"

#include "platform/HandlerGuard.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QSet>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Runs while the model changes its views' current index itself, so that the
// views' echo is not taken for the user leaving a row.
class Syncing {
public:
    explicit Syncing(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~Syncing() { --m_depth; }

private:
    int& m_depth;
};

const QString rowsMimeType = u"application/x-kelvor-rows"_s;

// The models alive now: dragged data names its model by address, and only a
// model of this list is ever taken for it.
QSet<const MemTableModel*>& liveModels() {
    static QSet<const MemTableModel*> models;
    return models;
}

} // namespace

MemTableModel::MemTableModel(MemTable* table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table) {
    Q_ASSERT(table);
    QList<MemTableColumn> columns;
    for (int f = 0; f < table->fieldCount(); ++f)
        columns.append(MemTableColumn{.field = table->field(f).name});
    setColumns(std::move(columns));
    m_rows = tableRows();
    connect(table, &MemTable::recordInserted, this, &MemTableModel::onInserted);
    connect(table, &MemTable::recordRemoved, this, &MemTableModel::onRemoved);
    connect(table, &MemTable::recordChanged, this, &MemTableModel::onChanged);
    connect(table, &MemTable::tableReset, this, &MemTableModel::onReset);
    connect(table, &MemTable::currentChanged, this, &MemTableModel::syncViews);
    liveModels().insert(this);
}

MemTableModel::~MemTableModel() {
    liveModels().remove(this);
}

void MemTableModel::setColumns(QList<MemTableColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldOf.clear();
    for (const MemTableColumn& c : std::as_const(m_columns))
        m_fieldOf.append(c.text ? -1 : m_table->fieldByName(c.field));
    endResetModel();
}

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

void MemTableModel::setRowStyle(RowStyle style) {
    m_rowStyle = std::move(style);
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int MemTableModel::fieldOf(int column) const {
    return column >= 0 && column < m_fieldOf.size() ? m_fieldOf[column] : -1;
}

int MemTableModel::tableRows() const {
    if (!m_table || !m_table->isActive())
        return 0;
    return m_table->recordCount() + (m_table->state() == MemTable::State::Insert ? 1 : 0);
}

// --- rows and bookmarks ---

bool MemTableModel::isPendingRow(int row) const {
    return m_table && m_table->state() == MemTable::State::Insert && row == m_table->recordCount();
}

MemBookmark MemTableModel::bookmarkAt(int row) const {
    return m_table ? m_table->bookmarkAt(row) : 0;
}

int MemTableModel::rowOf(MemBookmark bookmark) const {
    return m_table ? m_table->rowOf(bookmark) : -1;
}

QList<MemBookmark> MemTableModel::bookmarksOf(const QModelIndexList& indexes) const {
    QList<MemBookmark> out;
    QList<int> seen;
    for (const QModelIndex& i : indexes) {
        if (!i.isValid() || i.model() != this || seen.contains(i.row()))
            continue;
        seen.append(i.row());
        if (const MemBookmark b = bookmarkAt(i.row()))
            out.append(b);
    }
    return out;
}

QList<MemBookmark> MemTableModel::selectedBookmarks(const QAbstractItemView* view) const {
    if (!view || !view->selectionModel())
        return {};
    return bookmarksOf(view->selectionModel()->selectedIndexes());
}

// --- model ---

int MemTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || index.row() >= m_rows)
        return QVariant();
    const MemRecord record = m_table->recordAt(index.row());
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
    if (orientation == Qt::Vertical)
        return isPendingRow(section) ? QVariant(u"*"_s) : QVariant(section + 1);
    if (section < 0 || section >= m_columns.size())
        return QVariant();
    const MemTableColumn& column = m_columns[section];
    if (!column.header.isNull())
        return column.header;
    const int field = fieldOf(section);
    return field >= 0 ? m_table->field(field).label : QString();
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dragEnabled && !isPendingRow(index.row()))
        f |= Qt::ItemIsDragEnabled;
    if (m_columns[index.column()].editable && fieldOf(index.column()) >= 0 && m_table &&
        m_table->isActive())
        f |= Qt::ItemIsEditable;
    return f;
}

bool MemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    QAbstractItemView* view = m_views.isEmpty() ? nullptr : m_views.constFirst();
    return guarded(view, [&] {
        if (m_table->row() != index.row() && !m_table->gotoRow(index.row()))
            return;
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
    out << qint64(QCoreApplication::applicationPid()) << quint64(quintptr(this));
    const QList<MemBookmark> rows = bookmarksOf(indexes);
    out << qint32(rows.size());
    for (const MemBookmark b : rows)
        out << quint64(b);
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
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() || count < 0)
        return {};
    MemTableModel* model = nullptr;
    for (const MemTableModel* live : std::as_const(liveModels())) {
        if (quintptr(live) == address)
            model = const_cast<MemTableModel*>(live);
    }
    if (!model)
        return {};
    DraggedRows dragged{model, {}};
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

void MemTableModel::onInserted(int row) {
    Syncing s(m_syncing);
    beginInsertRows(QModelIndex(), row, row);
    ++m_rows;
    endInsertRows();
}

void MemTableModel::onRemoved(int row) {
    if (row < 0 || row >= m_rows)
        return onReset();
    Syncing s(m_syncing);
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
}

void MemTableModel::onChanged(int row) {
    if (row < 0 || row >= m_rows)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, row); // the pending row's mark goes
}

void MemTableModel::onReset() {
    Syncing s(m_syncing);
    beginResetModel();
    m_rows = tableRows();
    endResetModel();
}

// --- views ---

void MemTableModel::attachView(QAbstractItemView* view) {
    if (!view || m_views.contains(view))
        return;
    if (view->model() != this)
        view->setModel(this);
    m_views.append(view);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, view](const QModelIndex& current) { viewRowChanged(view, current); });
    connect(view, &QObject::destroyed, this, [this](QObject* gone) {
        m_views.removeIf([gone](QAbstractItemView* v) { return v == gone; });
    });
    view->installEventFilter(this);
    if (auto* table = qobject_cast<QTableView*>(view))
        applyColumns(table);
    syncView(view, m_table->row());
}

void MemTableModel::applyColumns(QTableView* view) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        view->setColumnHidden(c, m_columns[c].hidden);
        if (m_columns[c].width > 0)
            view->setColumnWidth(c, m_columns[c].width);
    }
}

void MemTableModel::syncViews(int row) {
    for (auto* view : std::as_const(m_views))
        syncView(view, row);
}

void MemTableModel::syncView(QAbstractItemView* view, int row) {
    if (!view || !view->selectionModel() || view->currentIndex().row() == row)
        return;
    Syncing s(m_syncing);
    if (row < 0 || row >= m_rows) {
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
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
    view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    view->scrollTo(target);
}

void MemTableModel::viewRowChanged(QAbstractItemView* view, const QModelIndex& current) {
    if (m_syncing || !m_table || !m_table->isActive())
        return;
    const bool ok = guarded(view, [&] {
        if (!current.isValid())
            m_table->checkBrowseMode(); // the view lost its row
        else if (current.row() != m_table->row())
            m_table->gotoRow(current.row());
    });
    // When the table stayed (a post that failed), the view goes back to it;
    // later, as the view is still busy with its own change of row.
    if (!ok || (current.isValid() && current.row() != m_table->row())) {
        QTimer::singleShot(0, this, [this, view = QPointer<QAbstractItemView>(view)] {
            if (m_table)
                syncView(view, m_table->row());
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
            guarded(view, [&] { m_table->cancel(); });
            return true;
        }
    }
    return QAbstractTableModel::eventFilter(watched, event);
}

bool MemTableModel::guarded(QAbstractItemView* view, const std::function<void()>& action) {
    return runGuarded(view ? view->window() : nullptr, action);
}
