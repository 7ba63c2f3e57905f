/*
 * Draws each model row as a card and edits its lines in place. cardRect shrinks the item rectangle
 * by the margin, captionRect takes the band at its top, and lineRect stacks the lines below it.
 * paint, sizeHint, lineAt and updateEditorGeometry all work from these three, so hit-testing, the
 * editor's place and the drawing agree. For editing, editorEvent records in m_editLine which line
 * a click hit, and createEditor picks that line. createEditor also tags the QLineEdit with the
 * line, which setEditorData, setModelData and updateEditorGeometry read back to find the row's
 * column.
 */
#include "platform/MemTableCardDelegate.h"

#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int margin = 3;  // around a card
constexpr int padding = 4; // inside a line
// Property on the QLineEdit that holds its line index, so later calls do not depend on m_editLine,
// which the next click may change.
const char* const lineProperty = "cardLine";

// Reads another column of the same row; the index a card gets is that of the view's model column
// only.
QString textOf(const QModelIndex& row, int column, int role = Qt::DisplayRole) {
    return row.siblingAtColumn(column).data(role).toString();
}

} // namespace

MemTableCardDelegate::MemTableCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {
}

void MemTableCardDelegate::install(QListView* view) {
    view->setItemDelegate(this);
    view->setViewMode(QListView::ListMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    // The view lets only an editable index open an editor: the index of a card
    // is that of its first line.
    view->setModelColumn(m_lines.isEmpty() ? m_caption : m_lines.first());
}

QRect MemTableCardDelegate::cardRect(const QRect& rect) const {
    return rect.adjusted(margin, margin, -margin, -margin);
}

// Font height plus two pixels above and below: a 16-pixel font gives 20-pixel lines.
int MemTableCardDelegate::lineHeight(const QFontMetrics& metrics) const {
    return metrics.height() + 2 * 2;
}

QRect MemTableCardDelegate::captionRect(const QRect& rect, const QFontMetrics& metrics) const {
    const QRect card = cardRect(rect);
    // The caption is two pixels taller than a line: with a 16-pixel font and the item at top 0,
    // the caption spans 3..24.
    return QRect(card.left(), card.top(), card.width(), lineHeight(metrics) + 2);
}

QRect MemTableCardDelegate::lineRect(const QRect& rect, const QFontMetrics& metrics,
                                     int line) const {
    const QRect caption = captionRect(rect, metrics);
    const int height = lineHeight(metrics);
    return QRect(caption.left(), caption.bottom() + 1 + line * height, caption.width(), height);
}

// Returns -1 for the caption, the margins or below the last line.
int MemTableCardDelegate::lineAt(const QStyleOptionViewItem& option, const QPoint& pos) const {
    for (int line = 0; line < m_lines.size(); ++line) {
        if (lineRect(option.rect, option.fontMetrics, line).contains(pos))
            return line;
    }
    return -1;
}

void MemTableCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QPalette& palette = option.palette;
    const QFontMetrics& metrics = option.fontMetrics;
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setFont(option.font);
    painter->fillRect(card, palette.toolTipBase());

    const QRect caption = captionRect(option.rect, metrics);
    painter->fillRect(caption, palette.highlight());
    painter->setPen(Qt::white);
    painter->drawText(caption.adjusted(padding, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(textOf(index, m_caption), Qt::ElideRight,
                                         caption.width() - 2 * padding));

    // Labels take two fifths of the card and values the rest: a 200-pixel card gives 80 for the
    // label.
    const int labelWidth = card.width() * 2 / 5;
    painter->setPen(palette.toolTipText().color());
    for (int line = 0; line < m_lines.size(); ++line) {
        const QRect r = lineRect(option.rect, metrics, line).adjusted(padding, 0, -padding, 0);
        // The label is the column's horizontal header from the model, followed by a colon.
        const QString label =
            index.model()->headerData(m_lines[line], Qt::Horizontal).toString() + u':';
        const QRect labelRect(r.left(), r.top(), labelWidth - padding, r.height());
        const QRect valueRect(r.left() + labelWidth, r.top(), r.width() - labelWidth, r.height());
        painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(label, Qt::ElideRight, labelRect.width()));
        painter->drawText(
            valueRect, Qt::AlignVCenter | Qt::AlignLeft,
            metrics.elidedText(textOf(index, m_lines[line]), Qt::ElideRight, valueRect.width()));
    }

    // The border in the caption's colour; a selected card's is thicker.
    const bool selected = option.state & QStyle::State_Selected;
    QPen border(palette.highlight().color(), selected ? 3 : 1);
    border.setJoinStyle(Qt::MiterJoin);
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    // A 3-pixel pen straddles its path, so moving the path one pixel inwards keeps the thick
    // border inside the card.
    const int inset = selected ? 1 : 0;
    painter->drawRect(card.adjusted(inset, inset, -1 - inset, -1 - inset));
    painter->restore();
}

QSize MemTableCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QRect probe(0, 0, m_width + 2 * margin, 10000);
    const QRect last = lineRect(probe, option.fontMetrics, int(m_lines.size()) - 1);
    return QSize(probe.width(), last.bottom() + 1 + 2 + margin);
}

bool MemTableCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Both press and double-click record the hit line, so the double-click that opens the
        // editor finds it.
        m_editLine = lineAt(option, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::KeyPress:
        // A key that opens the editor gets the first editable line instead of the last clicked
        // one.
        m_editLine = -1;
        break;
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget* MemTableCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    int line = m_editLine;
    auto editable = [&](int l) {
        return index.siblingAtColumn(m_lines[l]).flags() & Qt::ItemIsEditable;
    };
    // No line was hit (a key, or a click on the caption or margins): take the first editable line.
    if (line < 0) {
        for (int l = 0; l < m_lines.size() && line < 0; ++l) {
            if (editable(l))
                line = l;
        }
    }
    // The size check guards an m_editLine left over from a longer line list; returning null opens
    // no editor.
    if (line < 0 || line >= m_lines.size() || !editable(line))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setProperty(lineProperty, line);
    return editor;
}

void MemTableCardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    edit->setText(textOf(index, m_lines[edit->property(lineProperty).toInt()], Qt::EditRole));
}

void MemTableCardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const QModelIndex cell = index.siblingAtColumn(m_lines[edit->property(lineProperty).toInt()]);
    // Writes only when the text was typed or differs from the stored edit text, so opening and
    // leaving an editor unchanged sets nothing.
    if (edit->isModified() || cell.data(Qt::EditRole).toString() != edit->text())
        model->setData(cell, edit->text(), Qt::EditRole);
}

void MemTableCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    const int line = editor->property(lineProperty).toInt();
    const QRect r = lineRect(option.rect, option.fontMetrics, line);
    // The line rectangle is as wide as the card, so this label width matches paint's. The editor
    // covers only the value part, one pixel inside the line.
    const int labelWidth = r.width() * 2 / 5;
    editor->setGeometry(r.adjusted(padding + labelWidth, 1, -padding, -1));
}
