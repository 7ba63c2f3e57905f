#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class MemTable;

// The names of the message senders: the Name of the address-book record
// whose Phone is the sender's number exactly (the first such record, in table
// order), empty when there is none.
//
// The book is the left address-book panel's. Whatever changes it (a read from
// the handset, an edit, a copy, a file loaded or merged, a record deleted)
// reaches the cache through the table's own signals: the pairs are dropped at
// once and gathered again at the next look-up, and changed() tells the views
// that names may differ now. Only posted values of the records the panel
// shows count: a record marked deleted names nobody.
class SenderNameCache : public QObject {
    Q_OBJECT
public:
    explicit SenderNameCache(QObject* parent = nullptr);

    // The book to look names up in (not owned; may be null); its fields
    // "Phone" and "Name" are used.
    void setBook(MemTable* book);
    MemTable* book() const { return m_book; }

    QString nameOf(const QString& sender) const;
    // How often the pairs were gathered; for tests and benchmarks.
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    // The book changed: the names looked up before may be stale.
    void changed();

private:
    void invalidate();
    void rebuild() const;

    QPointer<MemTable> m_book;
    QList<QMetaObject::Connection> m_connections;
    mutable QHash<QString, QString> m_names;
    mutable bool m_valid = false;
    mutable int m_rebuilds = 0;
};
