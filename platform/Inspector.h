#pragma once

#include "platform/InspectorModel.h"
#include "platform/InspectorRow.h"

#include <QTreeView>

class InspectorDelegate;
class InspectorPopup;
class QFrame;

// A two-column property grid: captions on the left of a divider, values on
// the right, rows nested under category rows. It shows its own InspectorModel
// (see there and InspectorRow for the rows).
//
//     auto* info = new Inspector(page);
//     info->setObjectName(u"PhoneInfo"_s);
//     info->setDividerPosition(222);
//     auto* date = info->addRow(u"PhoneInfoDate"_s, u"Дата на телефоне"_s,
//                               InspectorRow::Kind::Button);
//     date->setButtonHandler([this](InspectorRow&) { PhoneInfoDateButtonClick(); });
//
// Keys: typing starts editing an editable value; Enter ends it and moves on to
// the next row (also without an editor); Esc drops what was typed; Ctrl+Enter
// presses a button row's button; Alt+Down or F4 opens a pop-up row's pop-up.
// The divider can be dragged with the mouse.
//
// Every user handler (button, init-pop-up, close-up) and every write of typed
// text runs guarded: an error ends it and shows the program's error box.
class Inspector : public QTreeView {
    Q_OBJECT
public:
    explicit Inspector(QWidget* parent = nullptr);
    ~Inspector() override;

    InspectorModel* inspectorModel() const { return m_model; }
    // Shorthands for the model's.
    InspectorRow* addRow(const QString& name, const QString& caption,
                         InspectorRow::Kind kind = InspectorRow::Kind::Text,
                         InspectorRow* parent = nullptr);
    InspectorRow* findRow(QStringView name) const { return m_model->findRow(name); }

    // The width of the caption column, in pixels.
    int dividerPosition() const;
    void setDividerPosition(int position);
    // The value column's width: the client width less the divider position.
    int valueWidth() const;
    // The height of every row.
    int rowHeight() const { return m_rowHeight; }

    QColor gridLineColor() const;
    void setGridLineColor(const QColor& colour); // invalid: the default

    bool enterMovesToNextRow() const { return m_enterMovesToNextRow; }
    void setEnterMovesToNextRow(bool on) { m_enterMovesToNextRow = on; }

    // Nested: while updates are suspended nothing is repainted; the outermost
    // endUpdate repaints once. The model keeps telling its views (and
    // accessibility tools) of every change.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }
    class UpdateGuard {
    public:
        explicit UpdateGuard(Inspector& inspector)
            : m_inspector(inspector) {
            m_inspector.beginUpdate();
        }
        ~UpdateGuard() { m_inspector.endUpdate(); }
        UpdateGuard(const UpdateGuard&) = delete;
        UpdateGuard& operator=(const UpdateGuard&) = delete;

    private:
        Inspector& m_inspector;
    };

    // The button of a button or pop-up row in viewport coordinates; empty
    // while the row has none or is not shown.
    QRect buttonRect(const InspectorRow* row) const;
    // Presses a button row's button: runs its handler, guarded. False when the
    // row has no button or handler, or the handler failed.
    bool clickButton(InspectorRow* row);

    // Opens a pop-up row's pop-up (closing one that is open first): the
    // row's widget moves into a pop-up window below the value cell, the
    // init-pop-up handler runs, the window shows. False when the row is no
    // shown pop-up row with a widget, or the init-pop-up handler failed.
    bool showPopup(InspectorRow* row);
    // Closes the open pop-up, accepted or not; the close-up handler runs
    // before this returns.
    void closePopup(bool accept);
    bool isPopupVisible() const { return m_popup != nullptr; }
    InspectorRow* popupRow() const { return m_popupRow; }
    QFrame* popupWindow() const;
    // Closes the pop-up window that hosts `hosted` (or a parent of it), for
    // the hosted widget's own buttons. False when no pop-up hosts it.
    static bool closeHostingPopup(QWidget* hosted, bool accept);

    // Only the inspector's own model is shown.
    void setModel(QAbstractItemModel* model) override;
    using QTreeView::edit;

Q_SIGNALS:
    // After a pop-up closed and its close-up handler ran.
    void popupClosed(InspectorRow* row, bool accepted);

protected:
    using QTreeView::rowHeight;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void changeEvent(QEvent* event) override;

private:
    friend class InspectorDelegate;

    // A row's keys (Ctrl+Enter, Alt+Down, F4) on the current row.
    bool handleRowKey(QKeyEvent* event);
    void commitOpenEditor();
    void moveToNextRow();
    void updateRowHeight();
    bool nearDivider(const QPoint& viewportPos) const;
    void popupFinished(InspectorPopup* popup, bool accepted);

    InspectorModel* m_model;
    InspectorDelegate* m_delegate;
    int m_rowHeight = 18;
    QColor m_gridLineColor;
    bool m_enterMovesToNextRow = true;
    int m_updateDepth = 0;
    bool m_draggingDivider = false;
    InspectorPopup* m_popup = nullptr;
    InspectorRow* m_popupRow = nullptr;
};
