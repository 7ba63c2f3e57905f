/*
 * Maps sender numbers to address-book names lazily: the book's change signals call invalidate,
 * which empties the map and emits changed, and the next nameOf rebuilds the map in one pass.
 */
#include "messages/SenderNameCache.h"

#include "platform/MemTable.h"

using namespace Qt::StringLiterals;

SenderNameCache::SenderNameCache(QObject* parent)
    : QObject(parent) {
}

void SenderNameCache::setBook(MemTable* book) {
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_book = book;
    if (book) {
        const auto stale = [this] { invalidate(); };
        m_connections = {
            connect(book, &MemTable::recordChanged, this, stale),
            connect(book, &MemTable::recordInserted, this, stale),
            connect(book, &MemTable::recordRemoved, this, stale),
            connect(book, &MemTable::tableReset, this, stale),
            connect(book, &QObject::destroyed, this, stale),
        };
    }
    invalidate();
}

void SenderNameCache::invalidate() {
    m_valid = false;
    m_names.clear();
    Q_EMIT changed();
}

QString SenderNameCache::nameOf(const QString& sender) const {
    // An empty number returns at once and never causes a rebuild.
    if (sender.isEmpty())
        return QString();
    if (!m_valid)
        rebuild();
    return m_names.value(sender);
}

void SenderNameCache::rebuild() const {
    m_names.clear();
    // The map is marked valid even when the book is missing or inactive, or lacks a field. Those
    // cases then answer empty names without scanning again until the next invalidate.
    m_valid = true;
    ++m_rebuilds;
    if (!m_book || !m_book->isActive())
        return;
    const int phone = m_book->fieldIndex(u"Phone");
    const int name = m_book->fieldIndex(u"Name");
    if (phone < 0 || name < 0)
        return;
    const int count = m_book->recordCount();
    for (int row = 0; row < count; ++row) {
        // Posted values: a record being typed into names nobody new yet.
        const MemRecord record = m_book->record(m_book->bookmarkAt(row));
        const QString number = record.asText(phone);
        // The first record with a number keeps it: two records with the same Phone, named A and
        // then B, give A.
        if (!number.isEmpty() && !m_names.contains(number))
            m_names.insert(number, record.asText(name));
    }
}
