#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <functional>
#include <memory>
#include <vector>

// An in-memory table: named, typed fields, records in table order, a cursor,
// the browse / edit / insert states of a classic dataset, events, a filter
// callback, look-ups, bookmarks and a binary file of its own. The phone books,
// the call list and the message list are such tables.
//
// Quick tour:
//     MemTable t;
//     t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
//     t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
//     t.open();
//     t.append();  t.setInteger(u"No", 7);  t.setText(u"Name", u"Анна"_s);  t.post();
//     for (t.first(); !t.eof(); t.next()) use(t.asInteger(u"No"));
//     if (t.locate(u"No", 7)) { t.edit(); t.setText(u"Name", u"Борис"_s); t.post(); }
//
// Rows: "shown" records are the stored records that pass the filter (all of
// them while no filter is in force), numbered 0.. in table order. While a
// record is being appended it is pending: views show it as the row after the
// last shown one (row() == recordCount()), but it is no record of the table
// until it is posted.
//
// Fields are given by index (fast) or by name; an unknown name throws
// EKelvorError. Errors are EKelvorError (and EConvertError for text that does
// not convert, EFileError for files), all with Russian messages.

enum class MemFieldType : quint8 {
    Integer = 1, // 32-bit signed
    Boolean = 2,
    Text = 3, // at most `size` characters; longer text is cut when stored
    Memo = 4, // text of any length
};

struct MemField {
    QString name;
    MemFieldType type = MemFieldType::Integer;
    int size = 0;  // Text: most characters kept
    QString label; // display label (column heading); empty when the field has none

    bool isString() const { return type == MemFieldType::Text || type == MemFieldType::Memo; }
};

// A record's identity, stable while other records come and go. 0 is no record.
// Once a record is deleted (or the table emptied or loaded) its bookmark is
// invalid for good: bookmarks are never reused.
using MemBookmark = quint64;

namespace MemTableDetail {
struct Record;
}

class MemTable;

// A read-only look at one record's values: a stored record, or the record
// being edited or appended (its unposted values). Valid until the table changes.
// Reading a null value gives 0, false or "" (isNull tells).
class MemRecord {
public:
    MemRecord() = default;

    bool isValid() const { return m_record != nullptr; }
    // 0 for the pending (appended, not yet posted) record.
    MemBookmark bookmark() const;
    const MemTable* table() const { return m_table; }

    bool isNull(int field) const;
    int asInteger(int field) const;
    bool asBoolean(int field) const;
    // The value as plain text: integers in decimal, booleans "True" / "False".
    QString asText(int field) const;
    // The text shown to the user: the field's get-text hook, or asText.
    QString displayText(int field) const;

    bool isNull(QStringView field) const;
    int asInteger(QStringView field) const;
    bool asBoolean(QStringView field) const;
    QString asText(QStringView field) const;
    QString displayText(QStringView field) const;

private:
    friend class MemTable;
    MemRecord(const MemTable* table, const MemTableDetail::Record* record)
        : m_table(table)
        , m_record(record) {}

    const MemTable* m_table = nullptr;
    const MemTableDetail::Record* m_record = nullptr;
};

class MemTable : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    // Events. They run synchronously inside append / post / cancel and may set
    // values of the current record; an exception from newRecord or beforePost
    // aborts the append or the post (the record stays in edit / insert state
    // after a failed post).
    using Event = std::function<void(MemTable&)>;
    using CancelEvent = std::function<void(MemTable&, bool wasInsert)>;
    // Accepts a record for showing. It must depend only on the record and on
    // state the caller owns; call refresh() after changing that state.
    using Filter = std::function<bool(const MemRecord&)>;
    // Text conversion hooks of one field: what views show and edit, and what
    // entered text (the grid, a file) does to the record being edited.
    using GetText = std::function<QString(const MemRecord&)>;
    using SetText = std::function<void(MemTable&, const QString& text)>;

    explicit MemTable(QObject* parent = nullptr);
    ~MemTable() override;

    // --- fields (only while the table is inactive) ---
    // Returns the new field's index. At most 64 fields.
    int addField(const QString& name, MemFieldType type, int size = 0,
                 const QString& label = QString());
    int fieldCount() const { return int(m_fields.size()); }
    const MemField& field(int index) const { return m_fields.at(index); }
    // -1 when the table has no such field.
    int fieldIndex(QStringView name) const;
    // Like fieldIndex, but throws EKelvorError for an unknown name.
    int fieldByName(QStringView name) const;
    void setGetText(int field, GetText hook);
    void setSetText(int field, SetText hook);

    // --- life ---
    void open();  // empty, browse state
    void close(); // drops every record and a pending edit, inactive state
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // True once a value was set since append (after the new-record event) or edit.
    bool isModified() const { return m_modified; }

    // --- counting and the cursor (all see shown records only) ---
    int recordCount() const; // shown, posted records
    int storedCount() const; // every stored record, whatever the filter
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Moving the cursor first ends an edit: checkBrowseMode().
    void first();
    void last();
    void next();
    void prior();
    // The current row: 0..recordCount()-1, recordCount() for the pending
    // record, -1 when there is none.
    int row() const;
    bool gotoRow(int row);
    // First shown record whose value equals `value` (nulls never match);
    // moves the cursor there. The cursor stays when none is found. Integer and
    // boolean fields take the integer form (booleans 0 / 1), text fields the
    // text form.
    bool locate(int field, int value);
    bool locate(int field, const QString& value);
    bool locate(QStringView field, int value) { return locate(fieldByName(field), value); }
    bool locate(QStringView field, const QString& value) {
        return locate(fieldByName(field), value);
    }

    // Every stored record whose value equals `value`, whatever the filter, in
    // table order (an integer or boolean field; nulls never match). The
    // cursor does not move.
    QList<MemBookmark> lookup(int field, int value);

    // --- bookmarks ---
    MemBookmark bookmark() const; // the current stored record; 0 when none or pending
    // False when the record is gone or not shown; the cursor then stays.
    bool gotoBookmark(MemBookmark bookmark);
    bool isStored(MemBookmark bookmark) const; // whatever the filter
    MemBookmark bookmarkAt(int row) const;     // 0 outside the shown rows
    int rowOf(MemBookmark bookmark) const;     // -1 when not shown

    // --- reading ---
    // The current record as views show it: the values being edited while
    // editing, the pending record while appending; invalid when none.
    MemRecord current() const;
    // A shown row (the pending row included) as views show it.
    MemRecord recordAt(int row) const;
    // A stored record's posted values, whatever the filter; invalid when gone.
    MemRecord record(MemBookmark bookmark) const;
    // Values of the current record (null ones when there is none).
    bool isNull(int field) const { return current().isNull(field); }
    int asInteger(int field) const { return current().asInteger(field); }
    bool asBoolean(int field) const { return current().asBoolean(field); }
    QString asText(int field) const { return current().asText(field); }
    QString displayText(int field) const { return current().displayText(field); }
    bool isNull(QStringView field) const { return current().isNull(field); }
    int asInteger(QStringView field) const { return current().asInteger(field); }
    bool asBoolean(QStringView field) const { return current().asBoolean(field); }
    QString asText(QStringView field) const { return current().asText(field); }
    QString displayText(QStringView field) const { return current().displayText(field); }

    // --- changing records ---
    // A pending new record (every field null), then the new-record event.
    // An edit in progress is ended first (checkBrowseMode).
    void append();
    void edit(); // the current record; nothing when already editing
    // Stores the record: before-post event, values in, after-post event. When
    // the posted record no longer passes the filter, the cursor moves to the
    // next shown record. Nothing outside edit / insert state.
    void post();
    // Drops the unposted values; a pending record disappears. Then the
    // after-cancel event. Nothing outside edit / insert state.
    void cancel();
    // Ends an edit: post when a value was set, cancel otherwise.
    void checkBrowseMode();
    // Deletes the current record (a pending one is cancelled instead). The
    // cursor moves to the next shown record, or to the new last one (eof).
    void remove();

    // Setting values: only in edit / insert state, else EKelvorError. Text is
    // cut to a Text field's size. Setting across types converts plainly
    // (setText on an integer field parses, empty text is null).
    void setNull(int field);
    void setInteger(int field, int value);
    void setBoolean(int field, bool value);
    void setText(int field, const QString& value);
    // Text entered by the user or a file: the field's set-text hook, or setText.
    void enterText(int field, const QString& text);
    void setNull(QStringView field) { setNull(fieldByName(field)); }
    void setInteger(QStringView field, int value) { setInteger(fieldByName(field), value); }
    void setBoolean(QStringView field, bool value) { setBoolean(fieldByName(field), value); }
    void setText(QStringView field, const QString& value) { setText(fieldByName(field), value); }
    void enterText(QStringView field, const QString& text) { enterText(fieldByName(field), text); }

    // --- events ---
    void setOnNewRecord(Event handler) { m_onNewRecord = std::move(handler); }
    void setBeforePost(Event handler) { m_beforePost = std::move(handler); }
    void setAfterPost(Event handler) { m_afterPost = std::move(handler); }
    void setAfterCancel(CancelEvent handler) { m_afterCancel = std::move(handler); }

    // --- filter ---
    // The filter is in force while a callback is set and it is attached
    // (attached from creation on). Each change ends an edit first, re-filters,
    // keeps the current record when it is still shown (else the next shown
    // one) and resets the views.
    void setFilter(Filter filter);
    void attachFilter();
    void detachFilter();
    bool isFilterAttached() const { return m_filterAttached; }
    bool isFiltered() const { return m_filterAttached && m_filter; }
    void refresh();

    // --- suspended view updates ---
    // Nested; while suspended no view signal is sent, and the outermost
    // endUpdate sends tableReset() and currentChanged() once.
    void beginUpdate();
    void endUpdate();
    bool updatesSuspended() const { return m_updateDepth > 0; }
    class UpdateGuard {
    public:
        explicit UpdateGuard(MemTable& table)
            : m_table(table) {
            m_table.beginUpdate();
        }
        ~UpdateGuard() { m_table.endUpdate(); }
        UpdateGuard(const UpdateGuard&) = delete;
        UpdateGuard& operator=(const UpdateGuard&) = delete;

    private:
        MemTable& m_table;
    };

    // --- file ---
    // Every stored record (filtered-out ones too) with every field and its
    // emptiness, in table order; posted values only. Written atomically.
    // Throws EFileError when the file cannot be written.
    void save(const QString& path) const;
    // Replaces the whole content (opening the table when inactive) without
    // running any event; fields are matched by name: stored fields the table
    // lacks are skipped, table fields the file lacks stay null (as do fields
    // stored with an incompatible type). A pending edit is dropped. A file that
    // cannot be read, or is damaged, throws EFileError and leaves the table
    // as it was. The cursor ends on the first shown record.
    void load(const QString& path);

Q_SIGNALS:
    // View signals, with rows as defined above.
    void recordChanged(int row);
    void recordInserted(int row);
    void recordRemoved(int row);
    void tableReset();
    void currentChanged(int row);
    void stateChanged(MemTable::State state);

private:
    using Record = MemTableDetail::Record;
    friend class MemRecord;
    struct Index;

    void requireActive() const;
    MemTableDetail::Record& editBuffer(int field);
    void changed(); // a value of the edit buffer changed
    Record newRecord() const;
    Record copyRecord(const Record& record) const;
    qsizetype positionOf(MemBookmark bookmark) const; // in m_records, -1 when gone
    const Record* storedRecord(MemBookmark bookmark) const;
    bool passes(const Record& record) const;
    bool isShown(MemBookmark bookmark) const;
    int shownCount() const;
    MemBookmark shownAt(int row) const;
    // First shown row whose bookmark is >= / <= the given one; -1 when none.
    int shownRowFrom(MemBookmark bookmark) const;
    int shownRowUpTo(MemBookmark bookmark) const;
    void moveTo(int row);
    void moveToRowOrLast(int row);
    void rebuildShown();
    void refilter();
    void setState(State state);
    Index& indexOf(int field);
    void indexAdd(const Record& record);
    void indexRemove(const Record& record);
    void indexUpdate(const Record& before, const Record& after);
    void dropIndexes();
    bool emitting() const { return m_updateDepth == 0 && !m_quiet; }
    void emitCurrent();

    std::vector<MemField> m_fields;
    std::vector<int> m_slot; // field → index into a record's numbers or texts
    int m_numberCount = 0;
    int m_textCount = 0;
    std::vector<GetText> m_getText;
    std::vector<SetText> m_setText;

    State m_state = State::Inactive;
    std::vector<Record> m_records;    // table order == ascending bookmark
    std::vector<MemBookmark> m_shown; // while the filter is in force
    MemBookmark m_lastBookmark = 0;
    MemBookmark m_current = 0;
    MemBookmark m_beforeInsert = 0;
    std::unique_ptr<Record> m_buffer; // values being edited or appended
    bool m_modified = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_updateDepth = 0;
    bool m_quiet = false; // inside the new-record event: the row is not shown yet

    Event m_onNewRecord;
    Event m_beforePost;
    Event m_afterPost;
    CancelEvent m_afterCancel;
    Filter m_filter;
    bool m_filterAttached = true;

    std::vector<std::unique_ptr<Index>> m_indexes; // per field, built on first look-up
};
