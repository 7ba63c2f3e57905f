/*
 * Keeps a table of records in memory: records sit in one vector in ascending bookmark order, and
 * each holds a word of null marks plus arrays of numbers and texts indexed by per-field slots. A
 * cursor (the current bookmark) moves over the shown rows, which are all stored records or, while
 * a filter applies, the bookmarks listed in m_shown. Changes go to a copied record in an edit
 * buffer that post writes back and cancel drops. Navigation and look-ups first settle a pending
 * edit through checkBrowseMode. Per-field look-up indexes are built on first use and then kept in
 * step with every change, while views are told of changes through signals sent only when
 * emitting() allows.
 */
#include "platform/MemTable.h"

#include "platform/Errors.h"
#include "platform/MemTableRecord.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using MemTableDetail::Record;

namespace {

constexpr int maxFields = 64; // a record's null marks are one 64-bit word

// The same spelling is used to show a Boolean field and to store a Boolean in a string field, so
// parseBoolean reads it back.
QString booleanText(bool value) {
    return value ? u"True"_s : u"False"_s;
}

// Accepts true or false in any case, or 1 or 0, after trimming; " TRUE " gives true, while "yes"
// or an empty text throws, quoting the untrimmed text.
bool parseBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0 || t == u"1"_s)
        return true;
    if (t.compare(u"false"_s, Qt::CaseInsensitive) == 0 || t == u"0"_s)
        return false;
    throw EConvertError(u"'%1' is not a valid boolean value"_s.arg(text));
}

// lower_bound comparator for m_records, which stays sorted because each new record gets a larger
// bookmark and is pushed at the end.
auto byBookmark = [](const Record& record, MemBookmark bookmark) {
    return record.bookmark < bookmark;
};

} // namespace

// Look-up index of one field: value → bookmarks of the stored records holding
// it, ascending (that is, in table order). Nulls are not indexed.
struct MemTable::Index {
    using List = QVarLengthArray<MemBookmark, 1>;
    // Integer and Boolean fields are keyed by the stored number, so a Boolean is keyed by 0 or 1;
    // text fields are keyed by the exact, case-sensitive string.
    QHash<qint32, List> numbers;
    QHash<QString, List> texts;

    // Keeps each list ascending, so the first shown bookmark in a list is also the earliest match
    // in table order, which locate relies on.
    static void insertSorted(List& list, MemBookmark bookmark) {
        list.insert(std::lower_bound(list.begin(), list.end(), bookmark), bookmark);
    }
    // A missing key or bookmark is ignored, and a list left empty drops its key, so the hash holds
    // only values that are in use.
    template <typename Key>
    static void erase(QHash<Key, List>& hash, const Key& key, MemBookmark bookmark) {
        const auto it = hash.find(key);
        if (it == hash.end())
            return;
        List& list = it.value();
        const auto pos = std::lower_bound(list.begin(), list.end(), bookmark);
        if (pos != list.end() && *pos == bookmark)
            list.erase(pos);
        if (list.isEmpty())
            hash.erase(it);
    }
};

// --- MemRecord ---

MemBookmark MemRecord::bookmark() const {
    // Bookmark 0 stands for no record throughout the table: storedRecord, isShown and rowOf all
    // treat it as none.
    return m_record ? m_record->bookmark : 0;
}

bool MemRecord::isNull(int field) const {
    if (!m_record)
        return true;
    m_table->field(field); // range check
    return m_record->isNull(field);
}

// Null reads as 0, and so does an empty text in a string field, so an empty text and a null give
// the same number.
int MemRecord::asInteger(int field) const {
    if (isNull(field))
        return 0;
    // m_slot maps a field to its place in whichever array its type uses, numbers or texts.
    const int slot = m_table->m_slot[field];
    switch (m_table->field(field).type) {
    case MemFieldType::Integer:
    case MemFieldType::Boolean:
        return m_record->numbers[slot];
    case MemFieldType::Text:
    case MemFieldType::Memo:
        return m_record->texts[slot].isEmpty() ? 0 : toInteger(m_record->texts[slot]);
    }
    return 0;
}

// Null reads as false; a string field goes through parseBoolean, so an empty text that is not null
// throws, and a numeric field is true when nonzero.
bool MemRecord::asBoolean(int field) const {
    if (isNull(field))
        return false;
    const int slot = m_table->m_slot[field];
    if (m_table->field(field).isString())
        return parseBoolean(m_record->texts[slot]);
    return m_record->numbers[slot] != 0;
}

// Null gives a null QString; a stored empty text is told apart from it only by isNull.
QString MemRecord::asText(int field) const {
    if (isNull(field))
        return QString();
    const int slot = m_table->m_slot[field];
    switch (m_table->field(field).type) {
    case MemFieldType::Integer:
        return QString::number(m_record->numbers[slot]);
    case MemFieldType::Boolean:
        return booleanText(m_record->numbers[slot] != 0);
    case MemFieldType::Text:
    case MemFieldType::Memo:
        return m_record->texts[slot];
    }
    return QString();
}

// A getText hook set for the field replaces the stored text. The bounds test only keeps a bad
// index out of m_getText, and asText then reports the bad index.
QString MemRecord::displayText(int field) const {
    if (m_table && field >= 0 && field < m_table->fieldCount() && m_table->m_getText[field])
        return m_table->m_getText[field](*this);
    return asText(field);
}

// The name-based readers resolve names with fieldByName, which throws for an unknown name; only a
// record with no table is answered without that check.
bool MemRecord::isNull(QStringView field) const {
    return !m_table || isNull(m_table->fieldByName(field));
}
int MemRecord::asInteger(QStringView field) const {
    return m_table ? asInteger(m_table->fieldByName(field)) : 0;
}
bool MemRecord::asBoolean(QStringView field) const {
    return m_table && asBoolean(m_table->fieldByName(field));
}
QString MemRecord::asText(QStringView field) const {
    return m_table ? asText(m_table->fieldByName(field)) : QString();
}
QString MemRecord::displayText(QStringView field) const {
    return m_table ? displayText(m_table->fieldByName(field)) : QString();
}

// --- fields ---

MemTable::MemTable(QObject* parent)
    : QObject(parent) {
}

MemTable::~MemTable() = default;

// Fields can change only while the table is closed, because every record's arrays are sized from
// the slot counts. Only Text fields keep a size; other types get 0.
int MemTable::addField(const QString& name, MemFieldType type, int size, const QString& label) {
    if (isActive())
        throw EKelvorError(u"Нельзя изменить поля открытой таблицы"_s);
    if (fieldIndex(name) >= 0)
        throw EKelvorError(u"Поле «%1» уже есть в таблице"_s.arg(name));
    if (fieldCount() >= maxFields)
        throw EKelvorError(u"В таблице слишком много полей"_s);
    if (type == MemFieldType::Text && size <= 0)
        throw EKelvorError(u"У текстового поля «%1» не задан размер"_s.arg(name));
    MemField f{name, type, type == MemFieldType::Text ? size : 0, label};
    // Each field takes the next slot of its array: fields Integer, Text, Boolean get slots 0, 0
    // and 1.
    m_slot.push_back(f.isString() ? m_textCount++ : m_numberCount++);
    m_fields.push_back(std::move(f));
    // The hook and index vectors grow alongside the fields, so every per-field vector is indexed
    // by the same field number.
    m_getText.emplace_back();
    m_setText.emplace_back();
    m_indexes.emplace_back();
    return fieldCount() - 1;
}

// A linear, case-sensitive search that returns -1 where fieldByName would throw.
int MemTable::fieldIndex(QStringView name) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_fields[i].name == name)
            return i;
    }
    return -1;
}

int MemTable::fieldByName(QStringView name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw EKelvorError(u"Поле «%1» не найдено"_s.arg(name));
    return index;
}

// field() checks the index before the hook vector is written.
void MemTable::setGetText(int field, GetText hook) {
    this->field(field);
    m_getText[field] = std::move(hook);
}

void MemTable::setSetText(int field, SetText hook) {
    this->field(field);
    m_setText[field] = std::move(hook);
}

// --- life ---

void MemTable::open() {
    // Opening leaves an open table as it is. The cursor starts on no record with both ends
    // flagged, and currentChanged(-1) tells views there is no current row.
    if (isActive())
        return;
    if (m_fields.empty())
        throw EKelvorError(u"В таблице нет полей"_s);
    m_state = State::Browse;
    m_current = 0;
    m_eof = m_bof = true;
    if (emitting()) {
        Q_EMIT tableReset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(-1);
    }
}

// Drops an unposted edit, every record, the shown list and the indexes, and releases their memory.
// Fields stay defined, and m_lastBookmark is not reset, so bookmarks keep rising after a reopen.
void MemTable::close() {
    if (!isActive())
        return;
    m_buffer.reset();
    m_modified = false;
    m_records.clear();
    m_records.shrink_to_fit();
    m_shown.clear();
    m_shown.shrink_to_fit();
    dropIndexes();
    m_current = m_beforeInsert = 0;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    if (emitting()) {
        Q_EMIT tableReset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(-1);
    }
}

void MemTable::requireActive() const {
    if (!isActive())
        throw EKelvorError(u"Таблица закрыта"_s);
}

// stateChanged is sent only on a real change.
void MemTable::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    if (emitting())
        Q_EMIT stateChanged(state);
}

// Reports the shown row of the cursor: -1 when it is on no shown record, or one past the last row
// while inserting.
void MemTable::emitCurrent() {
    if (emitting())
        Q_EMIT currentChanged(row());
}

// --- rows ---

qsizetype MemTable::positionOf(MemBookmark bookmark) const {
    // A binary search, which works because m_records is sorted by bookmark; a bookmark that is not
    // stored gives -1.
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), bookmark, byBookmark);
    if (it == m_records.end() || it->bookmark != bookmark)
        return -1;
    return it - m_records.begin();
}

// The pointer points into m_records and goes stale as soon as records are added or erased.
const Record* MemTable::storedRecord(MemBookmark bookmark) const {
    const qsizetype pos = bookmark ? positionOf(bookmark) : -1;
    return pos < 0 ? nullptr : &m_records[pos];
}

// Called only while a filter applies. The filter reads through a MemRecord, so getText hooks
// affect what it sees.
bool MemTable::passes(const Record& record) const {
    return m_filter(MemRecord(this, &record));
}

// Without a filter, rows index m_records directly; with one, they index m_shown, which holds
// bookmarks in ascending order.
int MemTable::shownCount() const {
    return int(isFiltered() ? m_shown.size() : m_records.size());
}

MemBookmark MemTable::shownAt(int row) const {
    if (row < 0 || row >= shownCount())
        return 0;
    return isFiltered() ? m_shown[row] : m_records[row].bookmark;
}

bool MemTable::isShown(MemBookmark bookmark) const {
    if (!bookmark)
        return false;
    if (!isFiltered())
        return positionOf(bookmark) >= 0;
    return std::binary_search(m_shown.begin(), m_shown.end(), bookmark);
}

// Gives the first shown row whose bookmark is at least the one given, or -1 when there is none.
// With shown bookmarks 3, 7 and 9, bookmark 4 gives row 1.
int MemTable::shownRowFrom(MemBookmark bookmark) const {
    qsizetype row;
    if (isFiltered())
        row = std::lower_bound(m_shown.begin(), m_shown.end(), bookmark) - m_shown.begin();
    else
        row = std::lower_bound(m_records.begin(), m_records.end(), bookmark, byBookmark) -
              m_records.begin();
    return row < shownCount() ? int(row) : -1;
}

// Gives the last shown row whose bookmark is at most the one given. With shown bookmarks 3, 7 and
// 9, bookmark 8 has upper_bound position 2, so the result is row 1; bookmark 2 gives -1.
int MemTable::shownRowUpTo(MemBookmark bookmark) const {
    qsizetype row;
    if (isFiltered()) {
        row = std::upper_bound(m_shown.begin(), m_shown.end(), bookmark) - m_shown.begin();
    } else {
        row = std::upper_bound(m_records.begin(), m_records.end(), bookmark,
                               [](MemBookmark b, const Record& r) { return b < r.bookmark; }) -
              m_records.begin();
    }
    return int(row) - 1;
}

// The count excludes a pending inserted record.
int MemTable::recordCount() const {
    return isActive() ? shownCount() : 0;
}

int MemTable::storedCount() const {
    return int(m_records.size());
}

// A pending insert sits one past the last shown row. Otherwise the result is -1 when the cursor is
// on no record or on one the filter hides.
int MemTable::row() const {
    if (m_state == State::Insert)
        return shownCount();
    return m_current ? rowOf(m_current) : -1;
}

int MemTable::rowOf(MemBookmark bookmark) const {
    if (!bookmark)
        return -1;
    const int row = shownRowFrom(bookmark);
    // shownRowFrom finds where the bookmark would stand, and the equality test rejects a bookmark
    // that is not itself shown.
    return row >= 0 && shownAt(row) == bookmark ? row : -1;
}

MemBookmark MemTable::bookmarkAt(int row) const {
    return shownAt(row);
}

MemBookmark MemTable::bookmark() const {
    return m_state == State::Insert ? 0 : m_current;
}

bool MemTable::isStored(MemBookmark bookmark) const {
    return storedRecord(bookmark) != nullptr;
}

void MemTable::moveTo(int row) {
    // A row out of range leaves the cursor on no record, with both ends set.
    m_current = shownAt(row);
    m_eof = m_bof = m_current == 0;
}

// Puts the cursor on the record that took a vanished record's row, or on the last row with eof
// set, or on no record when nothing is shown. Removing row 4 of 5 leaves 4 rows, so the cursor
// goes to row 3 with eof set.
void MemTable::moveToRowOrLast(int row) {
    const int count = shownCount();
    if (row >= 0 && row < count) {
        moveTo(row);
    } else if (count > 0) {
        moveTo(count - 1);
        m_eof = true;
    } else {
        m_current = 0;
        m_eof = m_bof = true;
    }
}

// --- cursor ---

void MemTable::first() {
    requireActive();
    checkBrowseMode();
    moveToRowOrLast(0);
    // first always reports bof, even when it landed on no record.
    m_bof = true;
    emitCurrent();
}

void MemTable::last() {
    requireActive();
    checkBrowseMode();
    moveToRowOrLast(shownCount() - 1);
    m_eof = true;
    emitCurrent();
}

void MemTable::next() {
    requireActive();
    // After a post that filters the record out the cursor already stands on
    // the record that followed it: moving on from the edited record's place
    // lands there, instead of skipping it.
    MemBookmark from = m_state == State::Edit ? m_current : 0;
    checkBrowseMode();
    if (!from)
        from = m_current;
    // Searching from from + 1 finds the following shown record even when from itself has just been
    // removed or filtered out.
    const int row = from ? shownRowFrom(from + 1) : -1;
    if (row >= 0) {
        moveTo(row);
    } else {
        // When there is no next row, a cursor on no shown record is put on the last shown row; eof
        // is set either way.
        if (!isShown(m_current))
            moveToRowOrLast(shownCount());
        m_eof = true;
    }
    emitCurrent();
}

void MemTable::prior() {
    requireActive();
    MemBookmark from = m_state == State::Edit ? m_current : 0;
    checkBrowseMode();
    if (!from)
        from = m_current;
    // With from - 1, shownRowUpTo gives the nearest shown record before from.
    const int row = from ? shownRowUpTo(from - 1) : -1;
    if (row >= 0) {
        moveTo(row);
    } else {
        if (!isShown(m_current))
            moveToRowOrLast(0);
        m_bof = true;
    }
    emitCurrent();
}

bool MemTable::gotoRow(int row) {
    requireActive();
    // Asking for the current row changes nothing and keeps any edit on it. An out-of-range row
    // becomes bookmark 0, which gotoBookmark refuses.
    if (row == this->row() && row >= 0)
        return true;
    return gotoBookmark(shownAt(row));
}

bool MemTable::gotoBookmark(MemBookmark bookmark) {
    requireActive();
    // A bookmark that is not shown gives false and leaves the cursor and any edit untouched.
    // Moving to the record being edited keeps its edit.
    if (!isShown(bookmark))
        return false;
    if (m_state == State::Edit && bookmark == m_current)
        return true;
    checkBrowseMode();
    if (!isShown(bookmark))
        return false; // the edited record itself was filtered out by its post
    m_current = bookmark;
    m_eof = m_bof = false;
    emitCurrent();
    return true;
}

// --- reading ---

MemRecord MemTable::current() const {
    // While editing or inserting, readers see the buffer with its unposted values; otherwise they
    // see the stored record, or an empty MemRecord when there is none.
    if (isEditing())
        return MemRecord(this, m_buffer.get());
    return MemRecord(this, storedRecord(m_current));
}

MemRecord MemTable::recordAt(int row) const {
    // Row shownCount() exists only while inserting and reads the buffer; the edited record's row
    // also reads the buffer, so views draw unposted values.
    if (m_state == State::Insert && row == shownCount())
        return MemRecord(this, m_buffer.get());
    if (row < 0 || row >= shownCount())
        return MemRecord();
    const Record* record = isFiltered() ? storedRecord(m_shown[row]) : &m_records[row];
    if (m_state == State::Edit && record->bookmark == m_current)
        return MemRecord(this, m_buffer.get());
    return MemRecord(this, record);
}

MemRecord MemTable::record(MemBookmark bookmark) const {
    // Reads posted values by bookmark, whether or not the filter shows the record, and never reads
    // the edit buffer.
    const Record* stored = storedRecord(bookmark);
    return stored ? MemRecord(this, stored) : MemRecord();
}

// --- changing records ---

Record MemTable::newRecord() const {
    Record record;
    // Every field starts null, with the low fieldCount() bits set, so 3 fields give 0b111. 64
    // fields are handled apart because shifting a 64-bit 1 by 64 is undefined.
    record.nulls = fieldCount() == 64 ? ~quint64(0) : (quint64(1) << fieldCount()) - 1;
    // Arrays exist only if some field uses them; make_unique value-initialises them, so numbers
    // start at 0.
    if (m_numberCount)
        record.numbers = std::make_unique<qint32[]>(m_numberCount);
    if (m_textCount)
        record.texts = std::make_unique<QString[]>(m_textCount);
    return record;
}

// A deep copy, so an edit leaves the stored record alone until post swaps the arrays in.
Record MemTable::copyRecord(const Record& from) const {
    Record record = newRecord();
    record.bookmark = from.bookmark;
    record.nulls = from.nulls;
    std::copy_n(from.numbers.get(), m_numberCount, record.numbers.get());
    std::copy_n(from.texts.get(), m_textCount, record.texts.get());
    return record;
}

void MemTable::append() {
    requireActive();
    checkBrowseMode();
    // Remembered so that cancel can return the cursor here.
    m_beforeInsert = m_current;
    m_buffer = std::make_unique<Record>(newRecord());
    m_state = State::Insert;
    // The new-record event fills the record before any view sees it.
    m_quiet = true;
    try {
        if (m_onNewRecord)
            m_onNewRecord(*this);
    } catch (...) {
        m_quiet = false;
        m_modified = false;
        m_buffer.reset();
        m_state = State::Browse;
        throw;
    }
    m_quiet = false;
    // Values the handler set do not count as changes, so checkBrowseMode cancels the insert unless
    // something else was then set.
    m_modified = false;
    m_eof = m_bof = false;
    if (emitting()) {
        Q_EMIT recordInserted(shownCount());
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(shownCount());
    }
}

void MemTable::edit() {
    requireActive();
    // Starting an edit twice does nothing. An edit needs a current stored record and sends only
    // stateChanged.
    if (isEditing())
        return;
    const Record* stored = storedRecord(m_current);
    if (!stored)
        throw EKelvorError(u"Таблица пуста"_s);
    m_buffer = std::make_unique<Record>(copyRecord(*stored));
    m_modified = false;
    setState(State::Edit);
}

void MemTable::post() {
    if (!isEditing())
        return;
    // The handler may change the buffer, throw to stop the post with nothing changed, or end the
    // edit itself.
    if (m_beforePost)
        m_beforePost(*this);
    if (!isEditing())
        return; // the event ended the edit itself
    // The filter judges the new values before anything changes: should it
    // throw, the record is still being edited.
    if (m_state == State::Insert)
        m_buffer->bookmark = m_lastBookmark + 1;
    const bool shown = !isFiltered() || passes(*m_buffer);
    if (m_state == State::Insert) {
        // The pending row is taken before the record is stored; append already announced a row at
        // this place.
        const int pendingRow = shownCount();
        ++m_lastBookmark;
        m_records.push_back(std::move(*m_buffer));
        m_buffer.reset();
        const Record& stored = m_records.back();
        indexAdd(stored);
        // Appending keeps m_shown sorted because the new bookmark is the largest.
        if (isFiltered() && shown)
            m_shown.push_back(stored.bookmark);
        m_modified = false;
        m_state = State::Browse;
        if (shown) {
            m_current = stored.bookmark;
            m_eof = m_bof = false;
            if (emitting())
                Q_EMIT recordChanged(pendingRow);
        } else {
            // A new record the filter rejects is reported as removed from its pending row, and the
            // cursor goes to the last shown row.
            moveToRowOrLast(shownCount());
            if (emitting())
                Q_EMIT recordRemoved(pendingRow);
        }
    } else {
        Record& stored = m_records[positionOf(m_current)];
        // The row is taken before the values change, because m_shown is erased at that row if the
        // record stops passing.
        const int row = rowOf(m_current);
        // The index is updated while stored still holds its old values; the swaps then move the
        // new arrays in, and the old ones leave with the buffer.
        indexUpdate(stored, *m_buffer);
        stored.nulls = m_buffer->nulls;
        stored.numbers.swap(m_buffer->numbers);
        stored.texts.swap(m_buffer->texts);
        m_buffer.reset();
        m_modified = false;
        m_state = State::Browse;
        // Only a filter can reject the record, so m_shown is in use here, and the cursor goes to
        // whatever record now stands at that row.
        if (!shown) {
            m_shown.erase(m_shown.begin() + row);
            moveToRowOrLast(row);
            if (emitting())
                Q_EMIT recordRemoved(row);
        } else if (emitting()) {
            Q_EMIT recordChanged(row);
        }
    }
    if (emitting())
        Q_EMIT stateChanged(m_state);
    emitCurrent();
    // The after-post handler runs only after every signal has been sent.
    if (m_afterPost)
        m_afterPost(*this);
}

void MemTable::cancel() {
    if (!isEditing())
        return;
    const bool wasInsert = m_state == State::Insert;
    // The row is taken while still inserting, so a cancelled insert reports the pending row
    // shownCount().
    const int row = this->row();
    m_buffer.reset();
    m_modified = false;
    m_state = State::Browse;
    if (wasInsert) {
        // A cancelled insert returns to the record current before append if it is still shown,
        // otherwise to the first row.
        if (isShown(m_beforeInsert))
            m_current = m_beforeInsert;
        else
            moveToRowOrLast(0);
        if (emitting())
            Q_EMIT recordRemoved(row);
    } else if (emitting()) {
        // A cancelled edit redraws its row, which reads the stored values again.
        Q_EMIT recordChanged(row);
    }
    if (emitting())
        Q_EMIT stateChanged(m_state);
    emitCurrent();
    if (m_afterCancel)
        m_afterCancel(*this, wasInsert);
}

void MemTable::checkBrowseMode() {
    if (!isEditing())
        return;
    // Changes are posted, and an unchanged edit or insert is cancelled.
    if (m_modified)
        post();
    else
        cancel();
}

void MemTable::remove() {
    requireActive();
    // While inserting, remove only cancels the pending record.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (!m_current)
        throw EKelvorError(u"Таблица пуста"_s);
    // The row is taken before erasing; with a filter it indexes m_shown. An edit on the record is
    // dropped, not posted.
    const int row = this->row();
    m_buffer.reset();
    m_modified = false;
    const qsizetype pos = positionOf(m_current);
    indexRemove(m_records[pos]);
    m_records.erase(m_records.begin() + pos);
    if (isFiltered())
        m_shown.erase(m_shown.begin() + row);
    const bool wasEditing = m_state == State::Edit;
    m_state = State::Browse;
    // The cursor goes to the record that followed, or to the last row with eof set when the last
    // record went.
    moveToRowOrLast(row);
    if (emitting()) {
        Q_EMIT recordRemoved(row);
        if (wasEditing)
            Q_EMIT stateChanged(m_state);
    }
    emitCurrent();
}

Record& MemTable::editBuffer(int field) {
    // The checks run in order and each throws: closed table, bad field, then no edit in progress.
    requireActive();
    this->field(field);
    if (!isEditing())
        throw EKelvorError(u"Таблица не в режиме редактирования"_s);
    return *m_buffer;
}

void MemTable::changed() {
    // Every value setter ends here; the mark makes checkBrowseMode post rather than cancel, and
    // views redraw the cursor's row.
    m_modified = true;
    if (emitting())
        Q_EMIT recordChanged(row());
}

void MemTable::setNull(int field) {
    Record& r = editBuffer(field);
    const int slot = m_slot[field];
    // A null field also holds 0 or an empty string, and neither the indexes nor asText read it.
    if (m_fields[field].isString())
        r.texts[slot] = QString();
    else
        r.numbers[slot] = 0;
    r.setNull(field, true);
    changed();
}

void MemTable::setInteger(int field, int value) {
    const MemField& f = m_fields.at(field);
    if (f.isString()) {
        setText(field, QString::number(value));
        return;
    }
    Record& r = editBuffer(field);
    // A Boolean field stores 1 for any nonzero value, so 5 is stored as 1; a string field gets the
    // decimal text instead.
    r.numbers[m_slot[field]] = f.type == MemFieldType::Boolean ? (value != 0) : value;
    r.setNull(field, false);
    changed();
}

void MemTable::setBoolean(int field, bool value) {
    if (m_fields.at(field).isString())
        setText(field, booleanText(value));
    else
        setInteger(field, value ? 1 : 0);
}

void MemTable::setText(int field, const QString& value) {
    const MemField& f = m_fields.at(field);
    if (!f.isString()) {
        // In a numeric field, text made only of spaces becomes null, and other text is parsed, so
        // "yes" in a Boolean field throws.
        if (value.trimmed().isEmpty())
            setNull(field);
        else if (f.type == MemFieldType::Boolean)
            setBoolean(field, parseBoolean(value));
        else
            setInteger(field, toInteger(value));
        return;
    }
    Record& r = editBuffer(field);
    // A Text field keeps at most size characters: with size 5, "abcdefg" stores "abcde". A Memo
    // field keeps the whole text.
    r.texts[m_slot[field]] = f.type == MemFieldType::Text ? value.left(f.size) : value;
    r.setNull(field, false);
    changed();
}

void MemTable::enterText(int field, const QString& text) {
    this->field(field);
    // With a setText hook, editBuffer runs first only for its checks, so the hook never runs on a
    // closed table or outside an edit.
    if (m_setText[field]) {
        editBuffer(field);
        m_setText[field](*this, text);
    } else {
        setText(field, text);
    }
}

// --- look-ups ---

MemTable::Index& MemTable::indexOf(int field) {
    // Built on first use from every stored record, shown or not, then kept in step by indexAdd,
    // indexRemove and indexUpdate until close drops it.
    if (m_indexes[field])
        return *m_indexes[field];
    auto index = std::make_unique<Index>();
    const int slot = m_slot[field];
    const bool string = m_fields[field].isString();
    // m_records is walked in order, so the bookmarks are appended ascending without needing
    // insertSorted.
    for (const Record& r : m_records) {
        if (r.isNull(field))
            continue;
        if (string)
            index->texts[r.texts[slot]].append(r.bookmark);
        else
            index->numbers[r.numbers[slot]].append(r.bookmark);
    }
    m_indexes[field] = std::move(index);
    return *m_indexes[field];
}

void MemTable::indexAdd(const Record& record) {
    for (int f = 0; f < fieldCount(); ++f) {
        // Only indexes already built are touched, and null values are never indexed.
        if (!m_indexes[f] || record.isNull(f))
            continue;
        const int slot = m_slot[f];
        if (m_fields[f].isString())
            Index::insertSorted(m_indexes[f]->texts[record.texts[slot]], record.bookmark);
        else
            Index::insertSorted(m_indexes[f]->numbers[record.numbers[slot]], record.bookmark);
    }
}

void MemTable::indexRemove(const Record& record) {
    for (int f = 0; f < fieldCount(); ++f) {
        if (!m_indexes[f] || record.isNull(f))
            continue;
        const int slot = m_slot[f];
        if (m_fields[f].isString())
            Index::erase(m_indexes[f]->texts, record.texts[slot], record.bookmark);
        else
            Index::erase(m_indexes[f]->numbers, record.numbers[slot], record.bookmark);
    }
}

void MemTable::indexUpdate(const Record& before, const Record& after) {
    for (int f = 0; f < fieldCount(); ++f) {
        if (!m_indexes[f])
            continue;
        const int slot = m_slot[f];
        Index& index = *m_indexes[f];
        const bool wasNull = before.isNull(f), isNull = after.isNull(f);
        if (m_fields[f].isString()) {
            // Nothing changes when both values are null or both are equal; otherwise the old entry
            // goes and the new value is filed under the same bookmark.
            if (wasNull == isNull && (isNull || before.texts[slot] == after.texts[slot]))
                continue;
            if (!wasNull)
                Index::erase(index.texts, before.texts[slot], before.bookmark);
            if (!isNull)
                Index::insertSorted(index.texts[after.texts[slot]], before.bookmark);
        } else {
            if (wasNull == isNull && (isNull || before.numbers[slot] == after.numbers[slot]))
                continue;
            if (!wasNull)
                Index::erase(index.numbers, before.numbers[slot], before.bookmark);
            if (!isNull)
                Index::insertSorted(index.numbers[after.numbers[slot]], before.bookmark);
        }
    }
}

void MemTable::dropIndexes() {
    for (auto& index : m_indexes)
        index.reset();
}

bool MemTable::locate(int field, int value) {
    const MemField& f = this->field(field);
    // On a string field a number is matched as its decimal text exactly, so 7 does not find "07".
    if (f.isString())
        return locate(field, QString::number(value));
    requireActive();
    // A pending edit is settled before the index is read, so the index reflects the posted values.
    checkBrowseMode();
    const Index& index = indexOf(field);
    const auto it = index.numbers.constFind(f.type == MemFieldType::Boolean ? (value != 0) : value);
    if (it == index.numbers.constEnd())
        return false;
    // The bookmarks ascend, so the first shown one is the earliest match in table order; hidden
    // matches are skipped, and no match leaves the cursor where it was.
    for (MemBookmark bookmark : it.value()) {
        if (isShown(bookmark)) {
            m_current = bookmark;
            m_eof = m_bof = false;
            emitCurrent();
            return true;
        }
    }
    return false;
}

// Returns every stored match, filtered out or not, without moving the cursor or ending an edit, so
// a value still in the edit buffer is not found.
QList<MemBookmark> MemTable::lookup(int field, int value) {
    const MemField& f = this->field(field);
    if (f.isString())
        throw EKelvorError(u"Поле «%1» не числовое"_s.arg(f.name));
    requireActive();
    const Index& index = indexOf(field);
    const auto it = index.numbers.constFind(f.type == MemFieldType::Boolean ? (value != 0) : value);
    if (it == index.numbers.constEnd())
        return {};
    return QList<MemBookmark>(it.value().cbegin(), it.value().cend());
}

bool MemTable::locate(int field, const QString& value) {
    const MemField& f = this->field(field);
    // Text for a Boolean field goes through parseBoolean, which throws on bad text before the
    // table is touched.
    if (!f.isString()) {
        if (f.type == MemFieldType::Boolean)
            return locate(field, parseBoolean(value) ? 1 : 0);
        return locate(field, toInteger(value));
    }
    requireActive();
    checkBrowseMode();
    const Index& index = indexOf(field);
    const auto it = index.texts.constFind(value);
    if (it == index.texts.constEnd())
        return false;
    for (MemBookmark bookmark : it.value()) {
        if (isShown(bookmark)) {
            m_current = bookmark;
            m_eof = m_bof = false;
            emitCurrent();
            return true;
        }
    }
    return false;
}

// --- filter ---

void MemTable::rebuildShown() {
    m_shown.clear();
    // Without a filter, m_shown is emptied and freed because rows index m_records; with one,
    // records are tested in stored order, which keeps m_shown ascending.
    if (!isFiltered()) {
        m_shown.shrink_to_fit();
        return;
    }
    for (const Record& r : m_records) {
        if (passes(r))
            m_shown.push_back(r.bookmark);
    }
}

void MemTable::refilter() {
    rebuildShown();
    if (!isShown(m_current)) {
        // A cursor whose record is no longer shown moves to the next shown record after it, or to
        // the last row when none follows, or to the first row when there was no current record.
        const int row = m_current ? shownRowFrom(m_current) : 0;
        moveToRowOrLast(row < 0 ? shownCount() : row);
    }
    if (emitting()) {
        Q_EMIT tableReset();
        Q_EMIT currentChanged(row());
    }
}

void MemTable::setFilter(Filter filter) {
    // A pending edit is settled under the old filter before the new one replaces it; on a closed
    // table only the filter is stored.
    if (isActive())
        checkBrowseMode();
    m_filter = std::move(filter);
    if (isActive())
        refilter();
}

void MemTable::attachFilter() {
    // Same sequence as setFilter: settle a pending edit, change the filter state, then rebuild the
    // shown rows if open.
    if (isActive())
        checkBrowseMode();
    m_filterAttached = true;
    if (isActive())
        refilter();
}

void MemTable::detachFilter() {
    if (isActive())
        checkBrowseMode();
    m_filterAttached = false;
    if (isActive())
        refilter();
}

void MemTable::refresh() {
    // Reapplies the filter to every stored record, for when what it tests has changed outside the
    // table.
    requireActive();
    checkBrowseMode();
    refilter();
}

// --- suspended view updates ---

void MemTable::beginUpdate() {
    // Calls nest, and only the outermost endUpdate reports.
    ++m_updateDepth;
}

void MemTable::endUpdate() {
    // An endUpdate without a matching beginUpdate is ignored.
    if (m_updateDepth == 0)
        return;
    // A single reset, state and current-row signal replaces the changes held back, except while
    // the new-record handler is running.
    if (--m_updateDepth == 0 && !m_quiet) {
        Q_EMIT tableReset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(row());
    }
}
