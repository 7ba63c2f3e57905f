/*
 * Paints and edits cells for Inspector. Value cells of button and pop-up rows give up a square at
 * their right for a drawn button, graphic rows paint only their picture, and all other cells get
 * grid lines. Editors are frameless QLineEdits; the delegate remembers the open one so that the
 * inspector can commit it and so that the row's keys still work while typing. Row height comes
 * from the inspector rather than from the content.
 */
#include "platform/InspectorDelegate.h"

#include "platform/Inspector.h"
#include "platform/InspectorModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

InspectorRow::Kind kindOf(const QModelIndex& index) {
    return InspectorRow::Kind(index.data(InspectorModel::RowKindRole).toInt());
}

bool isValueCell(const QModelIndex& index) {
    return index.column() == InspectorModel::TextColumn;
}

} // namespace

InspectorDelegate::InspectorDelegate(Inspector* inspector)
    : QStyledItemDelegate(inspector)
    , m_inspector(inspector) {
}

QRect InspectorDelegate::buttonRect(const QRect& cell) {
    // The square is as wide as the row is high, at least 16 but never wider than the cell. A
    // 100×18 cell at x 0 gives x 82 to 99, with a height of 17 so the bottom grid line shows.
    const int width = qMin(qMax(cell.height(), 16), cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height() - 1);
}

bool InspectorDelegate::hasButton(const QModelIndex& index) {
    const InspectorRow::Kind kind = kindOf(index);
    return isValueCell(index) &&
           (kind == InspectorRow::Kind::Button || kind == InspectorRow::Kind::Popup);
}

void InspectorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (isValueCell(index) && kindOf(index) == InspectorRow::Kind::Graphic) {
        // The picture alone: no text, no selection, no grid line.
        painter->save();
        // The base colour is filled first, and the clip keeps a larger picture from spilling into
        // the neighbouring cells.
        painter->fillRect(option.rect, option.palette.base());
        painter->setClipRect(option.rect);
        painter->drawImage(option.rect.topLeft(),
                           index.data(InspectorModel::PictureRole).value<QImage>());
        painter->restore();
        return;
    }

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QRect button;
    if (hasButton(index)) {
        button = buttonRect(option.rect);
        // The text stops one pixel left of the button.
        opt.rect.setRight(button.left() - 1);
        // The background is filled across the whole cell, because drawControl now covers only the
        // narrowed rectangle.
        if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(option.rect, opt.backgroundBrush);
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (!button.isNull())
        paintButton(painter, option, button, kindOf(index) == InspectorRow::Kind::Popup);

    painter->save();
    painter->setPen(m_inspector->gridLineColor());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // The vertical line on the caption cell's right edge draws the divider.
    if (index.column() == InspectorModel::CaptionColumn)
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

void InspectorDelegate::paintButton(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QRect& rect, bool dropDown) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton button;
    button.rect = rect;
    button.palette = option.palette;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    // Pop-up rows get a bevel with a down arrow inset by 3 pixels; button rows get a push button
    // labelled with an ellipsis.
    if (dropDown) {
        style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, widget);
        QStyleOption arrow;
        arrow.rect = rect.adjusted(3, 3, -3, -3);
        arrow.palette = option.palette;
        arrow.state = QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, widget);
    } else {
        button.text = u"…"_s;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
}

QSize InspectorDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row takes the inspector's height, which is what lets the view use uniform row heights.
    size.setHeight(m_inspector->rowHeight());
    return size;
}

QWidget* InspectorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // An invalid colour from EditColorRole leaves the default palette.
    const QColor colour = index.data(InspectorModel::EditColorRole).value<QColor>();
    if (colour.isValid()) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, colour);
        editor->setPalette(palette);
        editor->setAutoFillBackground(true);
    }
    // Only the most recently created editor is remembered; Inspector::commitOpenEditor reads it.
    m_editor = editor;
    return editor;
}

void InspectorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    QRect rect = option.rect.adjusted(0, 0, 0, -1); // the grid line stays visible
    // The editor also stops short of the button, which then stays visible and clickable while
    // typing.
    if (hasButton(index))
        rect.setRight(buttonRect(option.rect).left() - 1);
    editor->setGeometry(rect);
}

void InspectorDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (editor == m_editor)
        m_editor = nullptr; // closed, though deleted only later
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool InspectorDelegate::eventFilter(QObject* object, QEvent* event) {
    // The row's own keys (its button, its pop-up) work from the editor too.
    if (event->type() == QEvent::KeyPress && object == m_editor &&
        m_inspector->handleRowKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Keys that the row does not take go to the base filter, which handles Enter, Esc and Tab in
    // the editor.
    return QStyledItemDelegate::eventFilter(object, event);
}
