#pragma once

#include <QList>
#include <QStyledItemDelegate>

class QListView;

// Shows each row of a MemTableModel as a card in a QListView: a caption band
// with one column's text (the record number), then one line per further
// column with its heading and its text. The lines of an editable column are
// edited in place, one at a time (double-click the line, or F2 for the first
// editable line), through the model like a table cell.
class MemTableCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MemTableCardDelegate(QObject* parent = nullptr);

    void setCaptionColumn(int column) { m_caption = column; }
    void setLineColumns(QList<int> columns) { m_lines = std::move(columns); }
    void setCardWidth(int width) { m_width = width; }
    int captionColumn() const { return m_caption; }
    const QList<int>& lineColumns() const { return m_lines; }

    // Makes a view that already has its model show cards: this delegate,
    // cards flowing left to right and wrapping.
    void install(QListView* view);

    // Where a card's parts are, for a card drawn in `rect` (tests use them too).
    QRect captionRect(const QRect& rect, const QFontMetrics& metrics) const;
    QRect lineRect(const QRect& rect, const QFontMetrics& metrics, int line) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int lineAt(const QStyleOptionViewItem& option, const QPoint& pos) const;
    QRect cardRect(const QRect& rect) const;
    int lineHeight(const QFontMetrics& metrics) const;

    int m_caption = 0;
    QList<int> m_lines;
    int m_width = 200;
    int m_editLine = -1; // the line the last click hit; -1: the first editable one
};
