/*
 * Shows an InspectorModel as a two-column tree with a draggable divider between captions and
 * values, and with buttons that InspectorDelegate draws inside the value cells. Mouse and key
 * handlers first look for a divider drag, a row button or a row key, and only then fall back to
 * QTreeView. Each inspector keeps at most one pop-up: showPopup sets m_popup and m_popupRow
 * together, and popupFinished clears them together when the window's finished signal arrives.
 * Button, init-pop-up and close-up handlers all run through runGuarded. Any open editor is
 * committed before a button or pop-up acts.
 */
#include "platform/Inspector.h"

#include "platform/HandlerGuard.h"
#include "platform/InspectorDelegate.h"
#include "platform/InspectorPopup.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

// How close to the divider the mouse must be to drag it.
constexpr int dividerGrip = 3;
// The narrowest either column may be dragged to.
constexpr int narrowestColumn = 16;

} // namespace

Inspector::Inspector(QWidget* parent)
    : QTreeView(parent)
    , m_model(new InspectorModel(this))
    , m_delegate(new InspectorDelegate(this)) {
    m_model->setErrorParent(this);
    QTreeView::setModel(m_model);
    setItemDelegate(m_delegate);
    header()->hide();
    // With the caption section Interactive and the last section stretching, the divider is the
    // only width that is set, and the value column takes the rest.
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(narrowestColumn);
    header()->setSectionResizeMode(InspectorModel::CaptionColumn, QHeaderView::Interactive);
    // There is no horizontal scrolling, since the stretched value column always fits the viewport.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setIndentation(12);
    // AnyKeyPressed lets typing on a selected row start an edit, as the class comment promises.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tracking gives move events with no button held, which mouseMoveEvent needs to show the split
    // cursor near the divider.
    viewport()->setMouseTracking(true);
    updateRowHeight();

    // Rows start unfolded, also those shown later.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& under, int first, int last) {
                // The parent is expanded as well as each new row, so rows appear unfolded even
                // when they land under a folded category.
                if (under.isValid())
                    expand(under);
                for (int r = first; r <= last; ++r)
                    expand(m_model->index(r, 0, under));
            });
}

Inspector::~Inspector() {
    // The pop-up window goes with the inspector; its close-up does not run.
    delete m_popup;
    m_popup = nullptr;
}

InspectorRow* Inspector::addRow(const QString& name, const QString& caption,
                                InspectorRow::Kind kind, InspectorRow* parent) {
    return m_model->addRow(name, caption, kind, parent);
}

void Inspector::setModel(QAbstractItemModel* model) {
    // Any other model is ignored with a warning, because the delegate and every row lookup read
    // m_model.
    if (model == m_model)
        return QTreeView::setModel(model);
    qWarning("Inspector: only its own model can be shown");
}

// --- divider, sizes, look ---

int Inspector::dividerPosition() const {
    return header()->sectionSize(InspectorModel::CaptionColumn);
}

void Inspector::setDividerPosition(int position) {
    // Never narrower than narrowestColumn (16 pixels).
    header()->resizeSection(InspectorModel::CaptionColumn, qMax(position, narrowestColumn));
}

int Inspector::valueWidth() const {
    // Can be zero or negative when the divider lies beyond the viewport's width.
    return viewport()->width() - dividerPosition();
}

void Inspector::updateRowHeight() {
    // The font height plus 4 pixels, at least 18: a font height of 13 gives 18 and one of 20 gives
    // 24. The delegate's sizeHint reads this value, so the layout is scheduled again.
    m_rowHeight = qMax(fontMetrics().height() + 4, 18);
    scheduleDelayedItemsLayout();
}

QColor Inspector::gridLineColor() const {
    // An invalid colour, including a QColor() passed to setGridLineColor, falls back to the
    // palette's Midlight.
    return m_gridLineColor.isValid() ? m_gridLineColor : palette().color(QPalette::Midlight);
}

void Inspector::setGridLineColor(const QColor& colour) {
    m_gridLineColor = colour;
    viewport()->update();
}

void Inspector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
    QTreeView::changeEvent(event);
}

void Inspector::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // A category's colour reaches under the indentation as well.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(rect, background.value<QColor>());
    QTreeView::drawBranches(painter, rect, index);
}

// --- updates ---

void Inspector::beginUpdate() {
    // Only the outermost call turns updates off; after begin, begin, end, end, painting returns at
    // the second end.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void Inspector::endUpdate() {
    // An unbalanced end is reported and ignored, so the depth never goes below zero.
    if (m_updateDepth == 0) {
        qWarning("Inspector::endUpdate without beginUpdate");
        return;
    }
    if (--m_updateDepth == 0)
        setUpdatesEnabled(true); // repaints once
}

// --- buttons ---

QRect Inspector::buttonRect(const InspectorRow* row) const {
    const QModelIndex cell = m_model->indexOf(row, InspectorModel::TextColumn);
    // Only value cells of Button and Popup rows carry a button; a row that indexOf cannot find
    // gives an invalid cell.
    if (!cell.isValid() || !InspectorDelegate::hasButton(cell))
        return QRect();
    const QRect rect = visualRect(cell);
    // visualRect is invalid for a cell that is not laid out, such as one under a folded category.
    return rect.isValid() ? InspectorDelegate::buttonRect(rect) : QRect();
}

bool Inspector::clickButton(InspectorRow* row) {
    // Rows of another model are refused, since indexOf on this model would not find them.
    if (!row || row->model() != m_model || row->kind() != InspectorRow::Kind::Button ||
        !row->isShown() || !row->buttonHandler())
        return false;
    // Typed text is written first, so the handler sees the edited value.
    commitOpenEditor();
    setCurrentIndex(m_model->indexOf(row, InspectorModel::TextColumn));
    // A copy: the handler may replace itself.
    const InspectorRow::Handler handler = row->buttonHandler();
    // The lambda captures by reference, which is fine because runGuarded calls it before
    // returning. The result is false when the handler threw.
    return runGuarded(window(), [&] { handler(*row); });
}

// --- pop-ups ---

QFrame* Inspector::popupWindow() const {
    return m_popup;
}

bool Inspector::showPopup(InspectorRow* row) {
    if (!row || row->model() != m_model || row->kind() != InspectorRow::Kind::Popup ||
        !row->isShown() || !row->popupWidget())
        return false;
    // Closing the open pop-up as not accepted runs its close-up handler before the new one opens.
    if (m_popup)
        closePopup(false);
    // A widget lent to another inspector's pop-up comes back from there first.
    if (InspectorPopup* other = InspectorPopup::hostOf(row->popupWidget()))
        other->finish(false);
    commitOpenEditor();
    const QModelIndex cell = m_model->indexOf(row, InspectorModel::TextColumn);
    setCurrentIndex(cell);
    scrollTo(cell);

    auto* popup = new InspectorPopup(this);
    popup->host(row->popupWidget());
    if (const InspectorRow::Handler init = row->initPopupHandler()) {
        if (!runGuarded(window(), [&] { init(*row); })) {
            // The widget is handed back before the window is deleted, in the same order that
            // popupFinished uses.
            popup->giveBack();
            delete popup;
            return false;
        }
    }
    // The pop-up is recorded only after init succeeds, so a failed init leaves isPopupVisible()
    // false.
    m_popup = popup;
    m_popupRow = row;
    // The pop-up is captured so that popupFinished can ignore a window that is no longer m_popup.
    connect(popup, &InspectorPopup::finished, this,
            [this, popup](bool accepted) { popupFinished(popup, accepted); });

    // Below the value cell, or above it when the screen ends first.
    const QRect cellRect = visualRect(cell);
    // The window is placed in global coordinates one pixel under the cell. For example, with a
    // cell bottom at y 700, a height of 200 and screen room ending at 800, the bottom would be
    // 900, so the window moves to end one pixel above the cell.
    const QPoint below = viewport()->mapToGlobal(cellRect.bottomLeft() + QPoint(0, 1));
    QRect place(below, popup->size());
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (place.bottom() > room.bottom())
            place.moveBottom(viewport()->mapToGlobal(cellRect.topLeft()).y() - 1);
        if (place.right() > room.right())
            place.moveRight(room.right());
        if (place.left() < room.left())
            place.moveLeft(room.left());
        // The top clamp comes last, so a window taller than the screen room starts at its top.
        if (place.top() < room.top())
            place.moveTop(room.top());
    }
    popup->move(place.topLeft());
    const QRect button = buttonRect(row);
    // The button's viewport rectangle is moved into global coordinates, like the window's
    // position.
    popup->setNoReplayRect(QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
    popup->show();
    popup->activateWindow();
    // The focus goes into the hosted widget, unless init-pop-up placed it.
    QWidget* hosted = popup->hosted();
    // The window's focus widget is checked first, so focus that the init-pop-up handler already
    // placed inside the hosted widget is left alone.
    if (hosted && !hosted->isAncestorOf(popup->focusWidget()) && popup->focusWidget() != hosted) {
        if (hosted->focusPolicy() & Qt::TabFocus) {
            hosted->setFocus(Qt::PopupFocusReason);
        } else {
            // The first descendant in findChildren order that takes Tab focus, is visible and is
            // enabled gets the focus; if there is none, focus stays where it is.
            const QList<QWidget*> children = hosted->findChildren<QWidget*>();
            for (QWidget* child : children) {
                if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(popup) &&
                    child->isEnabled()) {
                    child->setFocus(Qt::PopupFocusReason);
                    break;
                }
            }
        }
    }
    return true;
}

void Inspector::closePopup(bool accept) {
    if (m_popup)
        m_popup->finish(accept);
}

bool Inspector::closeHostingPopup(QWidget* hosted, bool accept) {
    InspectorPopup* popup = InspectorPopup::hostOf(hosted);
    // Static, so it works for any inspector's pop-up. isFinished keeps a window from being
    // finished twice.
    if (!popup || popup->isFinished())
        return false;
    popup->finish(accept);
    return true;
}

void Inspector::popupFinished(InspectorPopup* popup, bool accepted) {
    // Signals from a window that has already been replaced by a newer pop-up are dropped.
    if (popup != m_popup)
        return;
    InspectorRow* row = m_popupRow;
    // Cleared before the close-up handler runs, so isPopupVisible() is false inside it and the
    // handler may open a new pop-up without it being undone.
    m_popup = nullptr;
    m_popupRow = nullptr;
    popup->giveBack();
    // deleteLater is used because this runs inside the window's own finished signal.
    popup->deleteLater();
    if (const InspectorRow::CloseUpHandler closeUp = row->closeUpHandler()) {
        // The handler edits a copy of the text, which is written back only when it returns without
        // throwing.
        QString text = row->text();
        runGuarded(window(), [&] {
            closeUp(*row, text, accepted);
            row->setText(text);
        });
    }
    // Emitted even when the close-up handler failed.
    Q_EMIT popupClosed(row, accepted);
}

// --- editing and keys ---

bool Inspector::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Whatever cell of a row is hit, its value is what gets edited.
    if (index.isValid() && index.column() != InspectorModel::TextColumn)
        return QTreeView::edit(index.siblingAtColumn(InspectorModel::TextColumn), trigger, event);
    return QTreeView::edit(index, trigger, event);
}

void Inspector::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base class closes the editor first; plain Enter then moves on, while Esc and Tab end the
    // edit with other hints.
    QTreeView::closeEditor(editor, hint);
    // Enter in an editor ends it with this hint.
    if (hint == QAbstractItemDelegate::SubmitModelCache && m_enterMovesToNextRow)
        moveToNextRow();
}

void Inspector::commitOpenEditor() {
    if (QWidget* editor = m_delegate->openEditor()) {
        commitData(editor);
        // The base closeEditor is called with NoHint, so committing before a button or pop-up
        // never moves the current row.
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void Inspector::moveToNextRow() {
    // indexBelow follows visible rows into unfolded categories; on the last row nothing changes.
    const QModelIndex next = indexBelow(currentIndex());
    if (next.isValid())
        setCurrentIndex(next.siblingAtColumn(InspectorModel::TextColumn));
}

bool Inspector::handleRowKey(QKeyEvent* event) {
    InspectorRow* row = m_model->rowOf(currentIndex());
    if (!row)
        return false;
    const int key = event->key();
    // The keypad modifier is dropped, so the keypad's Enter counts the same as Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The key is consumed even when clickButton refuses the row or its handler fails.
    if (row->kind() == InspectorRow::Kind::Button && enter && mods == Qt::ControlModifier) {
        clickButton(row);
        return true;
    }
    if (row->kind() == InspectorRow::Kind::Popup &&
        ((key == Qt::Key_Down && mods == Qt::AltModifier) ||
         (key == Qt::Key_F4 && mods == Qt::NoModifier))) {
        showPopup(row);
        return true;
    }
    return false;
}

void Inspector::keyPressEvent(QKeyEvent* event) {
    if (handleRowKey(event))
        return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only plain Enter outside editing is handled here; while editing, Enter reaches closeEditor
    // instead.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        m_enterMovesToNextRow && state() != EditingState) {
        moveToNextRow();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// --- mouse ---

bool Inspector::nearDivider(const QPoint& viewportPos) const {
    // The grip is 3 pixels each side, so a divider at 222 is caught from x 219 to 225.
    return qAbs(viewportPos.x() - dividerPosition()) <= dividerGrip;
}

void Inspector::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The divider takes the press before any row does, so starting a drag never selects or edits.
    if (event->button() == Qt::LeftButton && nearDivider(pos)) {
        m_draggingDivider = true;
        return;
    }
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        InspectorRow* row = m_model->rowOf(index);
        // A press on a button opens the pop-up or clicks the button and is not passed on, so it
        // starts no edit.
        if (row && buttonRect(row).contains(pos)) {
            if (row->kind() == InspectorRow::Kind::Popup)
                showPopup(row);
            else
                clickButton(row);
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void Inspector::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_draggingDivider) {
        // The drag keeps both columns at least 16 pixels wide.
        setDividerPosition(qBound(narrowestColumn, pos.x(), viewport()->width() - narrowestColumn));
        return;
    }
    // The cursor changes only when no button is held, so dragging a selection across the divider
    // leaves it alone.
    if (event->buttons() == Qt::NoButton) {
        if (nearDivider(pos))
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTreeView::mouseMoveEvent(event);
}

void Inspector::mouseReleaseEvent(QMouseEvent* event) {
    if (m_draggingDivider) {
        // The release that ends a divider drag is swallowed so that the view sees no click.
        m_draggingDivider = false;
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void Inspector::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A double click on a button is two clicks, not an edit.
    if (nearDivider(pos))
        return;
    // A double click near the divider was dropped above, so it neither edits nor selects.
    const QModelIndex index = indexAt(pos);
    if (InspectorRow* row = m_model->rowOf(index); row && buttonRect(row).contains(pos)) {
        // Treated as a second press, so a quick double click presses the button twice.
        mousePressEvent(event);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}
