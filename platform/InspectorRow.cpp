/*
 * Holds one inspector row's own state and hands every change to its model: each setter that alters
 * something calls changed(), which has the model renew the bound cache and signal both columns.
 * Text lives in m_text or, once bound, comes from the model's data source through a field name or
 * a getter. bindField and bindText prime m_boundText so that later refreshes compare against it.
 */
#include "platform/InspectorRow.h"

#include "platform/InspectorModel.h"

#include <QGuiApplication>
#include <QPalette>

InspectorRow::InspectorRow(InspectorModel* model, const QString& name, const QString& caption,
                           Kind kind)
    : m_model(model)
    , m_name(name)
    , m_caption(caption)
    , m_kind(kind)
    , m_readOnly(kind == Kind::Category || kind == Kind::Graphic) {
}

void InspectorRow::changed() {
    m_model->rowChanged(this);
}

void InspectorRow::setCaption(const QString& caption) {
    if (m_caption == caption)
        return;
    m_caption = caption;
    changed();
}

QString InspectorRow::text() const {
    return isBound() ? m_model->boundText(this) : m_text;
}

bool InspectorRow::setText(const QString& text) {
    // A bound row's text goes to the table, and the result is whether the model took it; it is
    // false when the row cannot be written.
    if (isBound())
        return m_model->writeBound(this, text);
    if (m_text != text) {
        m_text = text;
        changed();
    }
    return true;
}

void InspectorRow::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    changed();
}

bool InspectorRow::isEditable() const {
    // Graphic rows are never editable, even when read-only is cleared.
    if (m_readOnly || m_kind == Kind::Graphic)
        return false;
    return !isBound() || m_model->canWrite(this);
}

void InspectorRow::setHidden(bool hidden) {
    // The model flips m_hidden itself, between its begin and end calls.
    if (m_hidden != hidden)
        m_model->setRowHidden(this, hidden);
}

bool InspectorRow::isShown() const {
    // A row is shown only when neither it nor any ancestor is hidden.
    for (const InspectorRow* r = this; r; r = r->m_parent) {
        if (r->m_hidden)
            return false;
    }
    return true;
}

void InspectorRow::setCaptionFont(const QFont& font) {
    m_captionFont = font;
    changed();
}

void InspectorRow::setBackground(const QColor& colour) {
    m_background = colour;
    changed();
}

void InspectorRow::setStyleHandler(StyleHandler handler) {
    m_styleHandler = std::move(handler);
    changed();
}

InspectorCellStyle InspectorRow::cellStyle(int column) const {
    InspectorCellStyle style;
    // Layers apply in order: the category background, then an explicit background, then the
    // caption font, and the style handler last, so it can override any of them.
    if (m_kind == Kind::Category)
        style.background = QGuiApplication::palette().color(QPalette::ToolTipBase);
    if (m_background.isValid())
        style.background = m_background;
    if (column == InspectorModel::CaptionColumn && m_captionFont)
        style.font = m_captionFont;
    if (m_styleHandler)
        m_styleHandler(*this, column, style);
    return style;
}

QColor InspectorRow::editColor() const {
    if (m_kind == Kind::Category)
        return QGuiApplication::palette().color(QPalette::ToolTipBase);
    return m_background;
}

void InspectorRow::setPicture(const QImage& picture) {
    m_picture = picture;
    changed();
}

void InspectorRow::setPictureText(const QString& text) {
    if (m_pictureText == text)
        return;
    m_pictureText = text;
    changed();
}

void InspectorRow::bindField(const QString& field) {
    const QString oldField = m_field;
    // The old binding is saved so that an unknown field leaves the row bound as before while the
    // exception goes on.
    TextGetter oldGetter = std::move(m_getter);
    m_field = field;
    m_getter = nullptr;
    try {
        m_model->checkBinding(this);
    } catch (...) {
        m_field = oldField;
        m_getter = std::move(oldGetter);
        throw;
    }
    // text() now reads through the new binding.
    m_boundText = text();
    changed();
}

void InspectorRow::bindText(TextGetter getter) {
    m_field.clear();
    m_getter = std::move(getter);
    m_boundText = text();
    changed();
}

void InspectorRow::unbind() {
    // The row then shows m_text again, which binding never touched.
    m_field.clear();
    m_getter = nullptr;
    changed();
}
