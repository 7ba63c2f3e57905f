#pragma once

#include "platform/InspectorRow.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <memory>
#include <vector>

class MemTable;

// The rows of an inspector as a Qt item model: a tree of the shown rows,
// caption in column 0, text in column 1, the row's name under RowNameRole, so
// tests and accessibility tools find a row by name and read it without pixels.
//
// The model keeps two orders: the display order (the tree, hidden rows
// included, which the item model leaves out) and the creation order, in which
// rows were added, whatever was done to the tree since.
//
//     InspectorModel m;
//     auto* maker = m.addRow(u"PhoneInfoManufacter"_s, u"Производитель"_s);
//     auto* phone = m.addRow(u"PhoneInfoRow12"_s, u"Телефон"_s, InspectorRow::Kind::Category);
//     m.placeRow(maker, phone);          // now shown under "Телефон"
//     maker->setReadOnly(true);
//     maker->setText(u"MTK1"_s);
//     for (InspectorRow* r : m.creationOrder()) write(r->caption(), r->text());
//
// Rows bound to fields follow the data source: its cursor moving, its records
// changing and its state (a bound row can be typed into only while the table
// is editing).
class InspectorModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { CaptionColumn = 0, TextColumn = 1 };
    enum Role {
        RowNameRole = Qt::UserRole + 1, // QString, both columns
        RowKindRole,                    // int(InspectorRow::Kind)
        ReadOnlyRole,                   // bool
        PictureRole,                    // QImage of a graphic row, column 1
        EditColorRole,                  // QColor of the in-place editor; invalid: default
    };

    explicit InspectorModel(QObject* parent = nullptr);
    ~InspectorModel() override;

    // A new row at the end of `parent`'s rows (the top level when null). The
    // name must be new and not empty (EKelvorError otherwise). Category and
    // graphic rows start read-only, the others editable.
    InspectorRow* addRow(const QString& name, const QString& caption,
                         InspectorRow::Kind kind = InspectorRow::Kind::Text,
                         InspectorRow* parent = nullptr);
    // Moves a row (with its children) under `parent` (the top level when
    // null) at `position` among its rows, -1 for the end. The creation order
    // stays. A row cannot go under itself or its own children (EKelvorError).
    void placeRow(InspectorRow* row, InspectorRow* parent, int position = -1);

    InspectorRow* findRow(QStringView name) const;
    // The row of an index of this model, or null.
    InspectorRow* rowOf(const QModelIndex& index) const;
    // Invalid while the row is not shown.
    QModelIndex indexOf(const InspectorRow* row, int column = CaptionColumn) const;

    const QList<InspectorRow*>& creationOrder() const { return m_creation; }
    // Every row, the tree walked depth-first, hidden rows included.
    QList<InspectorRow*> treeOrder() const;
    const QList<InspectorRow*>& topRows() const { return m_top; }

    // The table that bound rows read and write; not owned. May be set before
    // or after the rows are bound.
    void setDataSource(MemTable* table);
    MemTable* dataSource() const { return m_table; }

    // The window over which errors of the user's edits are shown.
    void setErrorParent(QWidget* widget) { m_errorParent = widget; }
    QWidget* errorParent() const { return m_errorParent; }

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class InspectorRow;

    const QList<InspectorRow*>& childList(const InspectorRow* parent) const;
    QList<InspectorRow*>& childList(InspectorRow* parent);
    // The row's place among the shown rows of its parent; -1 when not shown.
    int shownPosition(const InspectorRow* row) const;
    // Where a row would be among the shown rows of `parent` (it counted as shown).
    int shownPositionFor(const InspectorRow* row, const InspectorRow* parent) const;
    QModelIndex parentIndex(const InspectorRow* row) const;
    void rowChanged(InspectorRow* row);
    void setRowHidden(InspectorRow* row, bool hidden);
    void checkBinding(const InspectorRow* row) const;
    QString boundText(const InspectorRow* row) const;
    bool canWrite(const InspectorRow* row) const;
    bool writeBound(InspectorRow* row, const QString& text);
    // Tells the views of every bound row whose text (or editability) changed.
    void refreshBound(bool stateToo);

    std::vector<std::unique_ptr<InspectorRow>> m_rows; // creation order, owning
    QList<InspectorRow*> m_creation;
    QList<InspectorRow*> m_top;
    QPointer<MemTable> m_table;
    QPointer<QWidget> m_errorParent;
    QList<QMetaObject::Connection> m_tableConnections;
};
