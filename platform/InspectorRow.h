#pragma once

#include "platform/MemTable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class InspectorModel;

// How one cell of a row is drawn; unset parts keep the inspector's defaults.
struct InspectorCellStyle {
    std::optional<QFont> font = {};
    std::optional<QColor> background = {};
    std::optional<QColor> foreground = {};
};

// One row of an inspector: a caption (column 0) and a text (column 1), found
// by its name. Rows are made and owned by an InspectorModel and live as long
// as it does.
//
// Kinds:
//   Text      a caption and a text, read-only or typed into.
//   Category  a heading row drawn (caption, value and editor) in the tooltip
//             background colour; read-only unless made otherwise.
//   Button    a text with an ellipsis button at the right of the value cell;
//             the button (or Ctrl+Enter) runs the button handler.
//   Graphic   the value cell shows the row's picture at its top-left corner
//             and nothing else; never typed into.
//   Popup     a text with a drop-down button that (as does Alt+Down or F4)
//             opens a pop-up window hosting the row's pop-up widget.
//
// Read-only only stops the user typing: the button and the pop-up still work,
// and code may still set an unbound row's text.
//
// A row may be bound to a field of the model's data source (a MemTable): it
// then shows the current record's displayText(field), or what a getter
// computes from the record, and follows the table. Typed text (and the text a
// pop-up hands back) goes to the field through MemTable::enterText, and only
// while the table is already editing: the inspector never starts an edit by
// itself. Read-only rows and getter-bound rows never write.
class InspectorRow {
public:
    enum class Kind { Text, Category, Button, Graphic, Popup };

    using Handler = std::function<void(InspectorRow& row)>;
    // Runs once the pop-up is closed, however it closed. `text` starts as the
    // row's text; when the handler returns normally the row takes `text` as
    // its new value (an error thrown leaves the row as it was).
    using CloseUpHandler = std::function<void(InspectorRow& row, QString& text, bool accepted)>;
    // Asked each time a cell is drawn (column 0 caption, 1 value); may change
    // the style it is given, which holds the row's own settings.
    using StyleHandler =
        std::function<void(const InspectorRow& row, int column, InspectorCellStyle& style)>;
    using TextGetter = std::function<QString(const MemRecord& record)>;

    InspectorRow(const InspectorRow&) = delete;
    InspectorRow& operator=(const InspectorRow&) = delete;

    InspectorModel* model() const { return m_model; }
    const QString& name() const { return m_name; }
    Kind kind() const { return m_kind; }

    const QString& caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // A bound row's text is the table's; an unbound row keeps its own.
    QString text() const;
    // Sets an unbound row's text. A bound row writes the field instead, when
    // it may (see above); returns false when the text was not taken. Text
    // that does not convert for the field throws the table's error.
    bool setText(const QString& text);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // Whether the user may type into the value now.
    bool isEditable() const;

    // A hidden row is not shown (nor are its children), but keeps its place in
    // the creation order and is still found by name.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // Not hidden, nor is any row it lies under.
    bool isShown() const;

    InspectorRow* parentRow() const { return m_parent; }
    // Display order under this row, hidden rows included.
    const QList<InspectorRow*>& children() const { return m_children; }

    // --- look ---
    const std::optional<QFont>& captionFont() const { return m_captionFont; }
    void setCaptionFont(const QFont& font);
    // Both cells; an invalid colour returns to the default.
    QColor background() const { return m_background; }
    void setBackground(const QColor& colour);
    void setStyleHandler(StyleHandler handler);
    // The style of a cell: the row's settings, then the style handler.
    InspectorCellStyle cellStyle(int column) const;
    // The base colour of the row's in-place editor; invalid: the default.
    QColor editColor() const;

    // --- graphic rows ---
    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    // What the picture says, for accessibility tools (e.g. "85%").
    const QString& pictureText() const { return m_pictureText; }
    void setPictureText(const QString& text);

    // --- button rows ---
    void setButtonHandler(Handler handler) { m_buttonHandler = std::move(handler); }
    const Handler& buttonHandler() const { return m_buttonHandler; }

    // --- pop-up rows ---
    // Not owned: the widget is lent to the pop-up window while it is open and
    // given back to its own parent, hidden, when it closes. Several rows (of
    // several inspectors) may share one widget.
    void setPopupWidget(QWidget* widget) { m_popupWidget = widget; }
    QWidget* popupWidget() const { return m_popupWidget; }
    // Runs before the pop-up shows; an error thrown keeps it closed.
    void setInitPopupHandler(Handler handler) { m_initPopup = std::move(handler); }
    const Handler& initPopupHandler() const { return m_initPopup; }
    void setCloseUpHandler(CloseUpHandler handler) { m_closeUp = std::move(handler); }
    const CloseUpHandler& closeUpHandler() const { return m_closeUp; }

    // --- binding to the model's data source ---
    // The field must exist once the model has a data source (EKelvorError).
    void bindField(const QString& field);
    void bindText(TextGetter getter);
    void unbind();
    bool isBound() const { return !m_field.isEmpty() || bool(m_getter); }
    const QString& boundField() const { return m_field; }

private:
    friend class InspectorModel;
    InspectorRow(InspectorModel* model, const QString& name, const QString& caption, Kind kind);
    void changed();

    InspectorModel* m_model;
    QString m_name;
    QString m_caption;
    QString m_text;
    Kind m_kind;
    bool m_readOnly = false;
    bool m_hidden = false;
    InspectorRow* m_parent = nullptr;
    QList<InspectorRow*> m_children;

    std::optional<QFont> m_captionFont;
    QColor m_background;
    StyleHandler m_styleHandler;

    QImage m_picture;
    QString m_pictureText;
    Handler m_buttonHandler;
    QPointer<QWidget> m_popupWidget;
    Handler m_initPopup;
    CloseUpHandler m_closeUp;

    QString m_field;
    TextGetter m_getter;
    QString m_boundText; // last bound text the views were told of
};
