#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class Inspector;

// Draws and edits the cells of an Inspector: the rows' colours and fonts from
// the model, grid lines, the ellipsis button of button rows, the drop-down
// button of pop-up rows, and a graphic row's picture alone at the top-left of
// its value cell. Editors are plain line edits in the row's edit colour,
// leaving the button free.
class InspectorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InspectorDelegate(Inspector* inspector);

    // The button of a value cell with this rectangle.
    static QRect buttonRect(const QRect& cell);
    // Whether the value cell of this index carries a button.
    static bool hasButton(const QModelIndex& index);

    // The editor open now, or null.
    QWidget* openEditor() const { return m_editor; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     bool dropDown) const;

    Inspector* m_inspector;
    mutable QPointer<QWidget> m_editor;
};
