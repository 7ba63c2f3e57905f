/*
 * Keeps a plain-text editor in step with one text field of a MemTable. The table's signals call
 * load, which copies the current record's value in and sets read-only from the table's edit state.
 * The editor's textChanged calls store, which writes changed text back only during an edit.
 * m_loading stops load's own setPlainText from echoing back into store.
 */
#include "messages/MessageMemo.h"

#include "platform/HandlerGuard.h"
#include "platform/MemTable.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

QString shownText(QString stored) {
    return stored.replace(u"\r\n"_s, u"\n"_s);
}

QString storedText(QString shown) {
    return shown.replace(u"\n"_s, u"\r\n"_s);
}

} // namespace

MessageMemo::MessageMemo(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            runGuarded(window(), [this] { store(); });
    });
}

void MessageMemo::bind(MemTable* table, int field) {
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    m_field = field;
    if (table) {
        const auto follow = [this] { load(); };
        connect(table, &MemTable::currentChanged, this, follow);
        connect(table, &MemTable::recordChanged, this, follow);
        connect(table, &MemTable::recordInserted, this, follow);
        connect(table, &MemTable::recordRemoved, this, follow);
        connect(table, &MemTable::tableReset, this, follow);
        connect(table, &MemTable::stateChanged, this, follow);
    }
    load();
}

void MessageMemo::load() {
    const bool editing = m_table && m_table->isEditing();
    setReadOnly(!editing);
    const QString text =
        m_table && m_table->isActive() ? shownText(m_table->current().asText(m_field)) : QString();
    // Skipping equal text keeps the cursor and the undo history, which setPlainText would reset,
    // when a signal brings no new value.
    if (text == toPlainText())
        return;
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

void MessageMemo::store() {
    if (!m_table || !m_table->isEditing())
        return;
    const QString text = storedText(toPlainText());
    // The comparison uses the CR LF form, so a text that was just loaded compares equal and is not
    // written again.
    if (m_table->current().asText(m_field) != text)
        m_table->setText(m_field, text);
}

void MessageMemo::keyPressEvent(QKeyEvent* event) {
    if (m_keyHandler && m_keyHandler(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}
