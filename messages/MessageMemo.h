#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

class MemTable;

// A memo bound to a text field of a table: it shows the current record's
// value and takes typing only while the table is already editing, writing
// every change to the field at once. The memo never starts an edit itself.
//
// The field keeps line breaks as CR LF, as the handset software and the
// exported files want them; the memo shows them as plain line breaks.
class MessageMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // Sees a key before the memo does; true when it took the key.
    using KeyHandler = std::function<bool(QKeyEvent* event)>;

    explicit MessageMemo(QWidget* parent = nullptr);

    void bind(MemTable* table, int field);
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load();
    void store();

    QPointer<MemTable> m_table;
    int m_field = -1;
    bool m_loading = false;
    KeyHandler m_keyHandler;
};
