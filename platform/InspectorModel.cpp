/*
 * Keeps an inspector's rows as an item model over a tree in which hidden rows stay but are
 * skipped. Rows are owned by m_rows and listed in m_creation in the order they were added. m_top
 * and each row's m_children hold the tree. Every model index carries its row as the internal
 * pointer, and its row number is counted among shown siblings only. Structural changes call the
 * begin/end insert and remove pairs only for shown rows. Rows bound to a MemTable read their text
 * from its current record and cache it in m_boundText, and the table's signals connected in
 * setDataSource refresh them.
 */
#include "platform/InspectorModel.h"

#include "platform/Errors.h"
#include "platform/HandlerGuard.h"
#include "platform/MemTable.h"

using namespace Qt::StringLiterals;

InspectorModel::InspectorModel(QObject* parent)
    : QAbstractItemModel(parent) {
}

InspectorModel::~InspectorModel() = default;

// --- rows ---

InspectorRow* InspectorModel::addRow(const QString& name, const QString& caption,
                                     InspectorRow::Kind kind, InspectorRow* parent) {
    // All three checks run before anything is created, so a throw leaves the model unchanged. The
    // name lookup searches every row, hidden or not.
    if (name.isEmpty())
        throw EKelvorError(u"Строке инспектора не дано имя"_s);
    if (findRow(name))
        throw EKelvorError(u"Строка инспектора %1 уже есть"_s.arg(name));
    if (parent && parent->m_model != this)
        throw EKelvorError(u"Строка %1 из другого инспектора"_s.arg(parent->m_name));
    // m_rows takes ownership. m_creation keeps the order in which rows were added, and placeRow
    // never changes it.
    m_rows.push_back(std::unique_ptr<InspectorRow>(new InspectorRow(this, name, caption, kind)));
    InspectorRow* row = m_rows.back().get();
    m_creation.append(row);
    row->m_parent = parent;
    // A row under a hidden or unshown parent goes into the tree silently: views never saw that
    // parent's children, so there is nothing to tell them.
    const bool shown = !parent || parent->isShown();
    if (shown) {
        // Computed before the append, while the row is not yet among its siblings. The loop
        // therefore counts every shown sibling and gives the end; for example, two shown siblings
        // and one hidden one give position 2.
        const int position = shownPositionFor(row, parent);
        beginInsertRows(parent ? indexOf(parent) : QModelIndex(), position, position);
    }
    childList(parent).append(row);
    if (shown)
        endInsertRows();
    return row;
}

void InspectorModel::placeRow(InspectorRow* row, InspectorRow* parent, int position) {
    Q_ASSERT(row && row->m_model == this);
    if (parent && parent->m_model != this)
        throw EKelvorError(u"Строка %1 из другого инспектора"_s.arg(parent->m_name));
    // Walking up from the new parent catches both the row itself and any of its descendants. For
    // example, placing A under its grandchild C meets A two steps up from C.
    for (const InspectorRow* p = parent; p; p = p->m_parent) {
        if (p == row)
            throw EKelvorError(u"Строку %1 нельзя поместить под неё саму"_s.arg(row->m_name));
    }
    // Out of the tree first, then in at the new place: two plain steps the
    // views follow, whatever was shown before and after.
    if (const int from = shownPosition(row); from >= 0) {
        beginRemoveRows(parentIndex(row), from, from);
        childList(row->m_parent).removeOne(row);
        endRemoveRows();
    } else {
        // An unshown row still has to leave its old sibling list, but views must not hear of it.
        childList(row->m_parent).removeOne(row);
    }
    row->m_parent = parent;
    QList<InspectorRow*>& siblings = childList(parent);
    // Any out-of-range position, -1 included, means the end.
    if (position < 0 || position > siblings.size())
        position = int(siblings.size());
    // Asked after m_parent is set, so the answer follows the new parent's chain; the row's own
    // m_hidden is unchanged.
    const bool shown = row->isShown();
    if (shown) {
        // Shown rows before the new place.
        int at = 0;
        // position indexes the full sibling list, hidden rows included, while the view row counts
        // only shown siblings before it. For example, siblings [shown, hidden, shown] with
        // position 3 give 2.
        for (int i = 0; i < position; ++i)
            at += siblings[i]->m_hidden ? 0 : 1;
        beginInsertRows(parent ? indexOf(parent) : QModelIndex(), at, at);
    }
    siblings.insert(position, row);
    if (shown)
        endInsertRows();
}

// A linear search over the creation order. A name matches at most one row because addRow refuses
// duplicates.
InspectorRow* InspectorModel::findRow(QStringView name) const {
    for (InspectorRow* row : m_creation) {
        if (row->m_name == name)
            return row;
    }
    return nullptr;
}

InspectorRow* InspectorModel::rowOf(const QModelIndex& index) const {
    // Indexes of other models are refused, so the cast below only reads internal pointers that
    // this model created.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<InspectorRow*>(index.internalPointer());
}

QModelIndex InspectorModel::indexOf(const InspectorRow* row, int column) const {
    if (!row || row->m_model != this || column < 0 || column > TextColumn)
        return QModelIndex();
    const int position = shownPosition(row);
    if (position < 0)
        return QModelIndex();
    return createIndex(position, column, const_cast<InspectorRow*>(row));
}

// Recursive depth-first walk: each row comes before its children, and hidden rows and their
// subtrees are included.
QList<InspectorRow*> InspectorModel::treeOrder() const {
    QList<InspectorRow*> out;
    std::function<void(const QList<InspectorRow*>&)> walk = [&](const QList<InspectorRow*>& rows) {
        for (InspectorRow* r : rows) {
            out.append(r);
            walk(r->m_children);
        }
    };
    walk(m_top);
    return out;
}

const QList<InspectorRow*>& InspectorModel::childList(const InspectorRow* parent) const {
    return parent ? parent->m_children : m_top;
}

QList<InspectorRow*>& InspectorModel::childList(InspectorRow* parent) {
    return parent ? parent->m_children : m_top;
}

int InspectorModel::shownPosition(const InspectorRow* row) const {
    if (!row->isShown())
        return -1;
    return shownPositionFor(row, row->m_parent);
}

// Counts the shown siblings before the row. If the row is not in the list, the loop runs to the
// end and gives the count of all shown siblings, which is what addRow needs before appending.
int InspectorModel::shownPositionFor(const InspectorRow* row, const InspectorRow* parent) const {
    int position = 0;
    for (const InspectorRow* sibling : childList(parent)) {
        if (sibling == row)
            break;
        if (!sibling->m_hidden)
            ++position;
    }
    return position;
}

QModelIndex InspectorModel::parentIndex(const InspectorRow* row) const {
    return row->m_parent ? indexOf(row->m_parent) : QModelIndex();
}

void InspectorModel::rowChanged(InspectorRow* row) {
    // The cache is renewed first, so a later refreshBound compares against what views are being
    // told now.
    if (row->isBound())
        row->m_boundText = boundText(row);
    // Both columns are signalled because caption, text, read-only state and styles may all have
    // changed. An unshown row has an invalid index and signals nothing.
    const QModelIndex first = indexOf(row, CaptionColumn);
    if (first.isValid())
        Q_EMIT dataChanged(first, indexOf(row, TextColumn));
}

void InspectorModel::setRowHidden(InspectorRow* row, bool hidden) {
    // Under an unshown parent only the flag changes, because the row is absent from views either
    // way.
    const bool parentShown = !row->m_parent || row->m_parent->isShown();
    if (!parentShown) {
        row->m_hidden = hidden;
        return;
    }
    const QModelIndex parent = parentIndex(row);
    // One position serves both directions: shownPositionFor ignores the row's own flag, so it
    // gives where the row sits, or will sit, among its shown siblings.
    const int position = shownPositionFor(row, row->m_parent);
    if (hidden) {
        // The flag flips between begin and end, so views see the old state before the change and
        // the new state after it.
        beginRemoveRows(parent, position, position);
        row->m_hidden = true;
        endRemoveRows();
    } else {
        beginInsertRows(parent, position, position);
        row->m_hidden = false;
        endInsertRows();
    }
}

// --- the data source ---

void InspectorModel::setDataSource(MemTable* table) {
    // Setting the same table again does nothing: no reconnect and no full refresh.
    if (table == m_table)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_tableConnections))
        disconnect(c);
    m_tableConnections.clear();
    m_table = table;
    if (table) {
        // Each row bound to a field is checked against the new table, and fieldByName throws for a
        // field the table lacks.
        for (const InspectorRow* row : std::as_const(m_creation))
            checkBinding(row);
        // Cursor and record changes re-signal only rows whose text differs. State changes and the
        // table's destruction re-signal every bound row, since editability follows the table's
        // editing state.
        const auto values = [this] { refreshBound(false); };
        const auto everything = [this] { refreshBound(true); };
        m_tableConnections = {
            connect(table, &MemTable::currentChanged, this, values),
            connect(table, &MemTable::recordChanged, this, values),
            connect(table, &MemTable::recordInserted, this, values),
            connect(table, &MemTable::recordRemoved, this, values),
            connect(table, &MemTable::tableReset, this, values),
            connect(table, &MemTable::stateChanged, this, everything),
            connect(table, &QObject::destroyed, this, everything),
        };
    }
    // Also runs when the table is cleared, and bound rows then read empty text.
    refreshBound(true);
}

void InspectorModel::checkBinding(const InspectorRow* row) const {
    if (m_table && !row->m_field.isEmpty())
        m_table->fieldByName(row->m_field); // throws for an unknown field
}

QString InspectorModel::boundText(const InspectorRow* row) const {
    // Empty text with no table, an inactive table, or no valid current record.
    if (!m_table || !m_table->isActive())
        return QString();
    const MemRecord record = m_table->current();
    if (!record.isValid())
        return QString();
    // A getter set by bindText takes precedence. Otherwise the field is looked up by name, and a
    // field the table lacks reads as empty.
    if (row->m_getter)
        return row->m_getter(record);
    const int field = m_table->fieldIndex(row->m_field);
    return field >= 0 ? record.displayText(field) : QString();
}

bool InspectorModel::canWrite(const InspectorRow* row) const {
    // All five must hold: the row is writable, it is bound to a field rather than a getter, there
    // is a table, the table is editing, and the table has the field.
    return !row->m_readOnly && !row->m_field.isEmpty() && m_table && m_table->isEditing() &&
           m_table->fieldIndex(row->m_field) >= 0;
}

bool InspectorModel::writeBound(InspectorRow* row, const QString& text) {
    if (!canWrite(row))
        return false;
    // Text that is already there changes nothing, not even the record's mark.
    if (boundText(row) != text)
        m_table->enterText(m_table->fieldByName(row->m_field), text);
    // true means the text was accepted, even when nothing was written because it matched.
    return true;
}

void InspectorModel::refreshBound(bool stateToo) {
    for (InspectorRow* row : std::as_const(m_creation)) {
        if (!row->isBound())
            continue;
        const QString now = boundText(row);
        // With stateToo, every bound row is signalled even when its text is unchanged, so views
        // re-read its flags.
        if (now == row->m_boundText && !stateToo)
            continue;
        row->m_boundText = now;
        // Only the text column is signalled, because the caption does not come from the table.
        const QModelIndex cell = indexOf(row, TextColumn);
        if (cell.isValid())
            Q_EMIT dataChanged(cell, cell);
    }
}

// --- model ---

QModelIndex InspectorModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column > TextColumn)
        return QModelIndex();
    // Only column 0 indexes have children, so an index from another model or from column 1 gives
    // none.
    if (parent.isValid() && (parent.model() != this || parent.column() != CaptionColumn))
        return QModelIndex();
    int position = 0;
    // rowOf gives null for an invalid parent, which selects the top-level list.
    for (InspectorRow* r : childList(rowOf(parent))) {
        if (r->m_hidden)
            continue;
        // row counts only shown rows, so hidden siblings are skipped before counting. For example,
        // [A, hidden B, C] with row 1 returns C.
        if (position++ == row)
            return createIndex(row, column, r);
    }
    return QModelIndex();
}

QModelIndex InspectorModel::parent(const QModelIndex& child) const {
    const InspectorRow* row = rowOf(child);
    return row ? parentIndex(row) : QModelIndex();
}

int InspectorModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && (parent.model() != this || parent.column() != CaptionColumn))
        return 0;
    int count = 0;
    for (const InspectorRow* r : childList(rowOf(parent)))
        count += r->m_hidden ? 0 : 1;
    return count;
}

int InspectorModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant InspectorModel::data(const QModelIndex& index, int role) const {
    const InspectorRow* row = rowOf(index);
    if (!row)
        return QVariant();
    const bool caption = index.column() == CaptionColumn;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return caption ? row->m_caption : row->text();
    case Qt::AccessibleTextRole:
        if (caption)
            return row->m_caption;
        // A graphic row gives accessibility tools its picture text in place of its text, falling
        // back to the text when none is set.
        if (row->m_kind == InspectorRow::Kind::Graphic && !row->m_pictureText.isEmpty())
            return row->m_pictureText;
        return row->text();
    case Qt::AccessibleDescriptionRole:
        // The description is the other column's text, so a reader on either cell hears both.
        return caption ? row->text() : row->m_caption;
    case RowNameRole:
        return row->m_name;
    case RowKindRole:
        return int(row->m_kind);
    case ReadOnlyRole:
        return row->m_readOnly;
    case PictureRole:
        if (!caption && row->m_kind == InspectorRow::Kind::Graphic)
            return row->m_picture;
        return QVariant();
    case EditColorRole: {
        // An invalid colour (a non-category row without a background) yields no value, leaving the
        // editor its default look.
        const QColor colour = row->editColor();
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // cellStyle is asked per column, and only the members it set are returned; the view's
        // defaults cover the rest.
        const InspectorCellStyle style = row->cellStyle(index.column());
        if (role == Qt::FontRole && style.font)
            return *style.font;
        if (role == Qt::BackgroundRole && style.background)
            return *style.background;
        if (role == Qt::ForegroundRole && style.foreground)
            return *style.foreground;
        return QVariant();
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags InspectorModel::flags(const QModelIndex& index) const {
    const InspectorRow* row = rowOf(index);
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the text column can be editable. isEditable includes the table's state for bound rows.
    if (index.column() == TextColumn && row->isEditable())
        f |= Qt::ItemIsEditable;
    return f;
}

bool InspectorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    InspectorRow* row = rowOf(index);
    // flags is checked again here, so an editor still open cannot write after the row turned
    // read-only or the table left editing.
    if (!row || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    bool taken = false;
    // Typed text that does not convert for a bound field shows the error box;
    // the record keeps its edit.
    runGuarded(m_errorParent, [&] { taken = row->setText(value.toString()); });
    // taken stays false when setText throws before returning, as well as when the row refuses the
    // text.
    return taken;
}

QHash<int, QByteArray> InspectorModel::roleNames() const {
    // The base names are kept, so display and edit roles stay reachable by name alongside the
    // custom ones.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(RowNameRole, "rowName");
    names.insert(RowKindRole, "rowKind");
    names.insert(ReadOnlyRole, "readOnly");
    names.insert(PictureRole, "picture");
    names.insert(EditColorRole, "editColor");
    return names;
}
