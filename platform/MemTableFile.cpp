// The table's own binary file. Layout (all numbers little-endian):
//
//   magic      8 bytes "KLVTABLE"
//   version    u16 (1)
//   reserved   u16 (0)
//   fields     u32 count, then per field: u8 type (MemFieldType), u32 size,
//              string name
//   records    u32 count, then per record: u8 'R', then per field in the order
//              above: u8 0 (no value) or 1 followed by the value:
//              Integer i32, Boolean u8 (0 or 1), Text / Memo string
//   checksum   u32 CRC-32 (as zlib computes it) of every byte before it
//
// A string is a u32 byte count followed by that many bytes of UTF-8.
// Every length is checked against the bytes that are left before anything is
// allocated, so a damaged file can never make the reader ask for more memory
// than the file's own size.

#include "platform/Errors.h"
#include "platform/MemTable.h"
#include "platform/MemTableRecord.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <QtEndian>
#include <array>
#include <cstring>

using namespace Qt::StringLiterals;
using MemTableDetail::Record;

namespace {

constexpr char fileMagic[8] = {'K', 'L', 'V', 'T', 'A', 'B', 'L', 'E'};
constexpr quint16 fileVersion = 1;
constexpr quint8 recordMark = 'R';
constexpr qsizetype headerSize = 8 + 2 + 2;
constexpr quint32 maxStoredFields = 1024;

quint32 crc32(const uchar* data, qsizetype size) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

EFileError damaged(const QString& path) {
    return EFileError(u"Файл «%1» повреждён"_s.arg(shownPath(path)));
}

class Writer {
public:
    explicit Writer(qsizetype expected) { m_data.reserve(size_t(expected)); }

    void u8(quint8 v) { m_data.push_back(char(v)); }
    void u16(quint16 v) { number(v); }
    void u32(quint32 v) { number(v); }
    void i32(qint32 v) { number(v); }
    void raw(const char* bytes, size_t size) {
        const size_t at = m_data.size();
        m_data.resize(at + size);
        std::memcpy(m_data.data() + at, bytes, size);
    }
    void string(QStringView text) {
        const size_t at = m_data.size();
        m_data.resize(at + 4 + size_t(m_encoder.requiredSpace(text.size())));
        char* begin = m_data.data() + at + 4;
        char* end = m_encoder.appendToBuffer(begin, text);
        const auto length = quint32(end - begin);
        qToLittleEndian(length, m_data.data() + at);
        m_data.resize(at + 4 + length);
    }
    void checksum() {
        u32(crc32(reinterpret_cast<const uchar*>(m_data.data()), qsizetype(m_data.size())));
    }
    const std::vector<char>& data() const { return m_data; }

private:
    template <typename T> void number(T v) {
        const size_t at = m_data.size();
        m_data.resize(at + sizeof(T));
        qToLittleEndian(v, m_data.data() + at);
    }

    std::vector<char> m_data;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// Reads from a byte range; any read past its end throws the file's
// "damaged" error.
class Reader {
public:
    Reader(const uchar* begin, const uchar* end, const QString& path)
        : m_p(begin)
        , m_end(end)
        , m_path(path) {}

    qsizetype left() const { return m_end - m_p; }
    quint8 u8() { return take<quint8>(); }
    quint16 u16() { return take<quint16>(); }
    quint32 u32() { return take<quint32>(); }
    qint32 i32() { return take<qint32>(); }
    QString string() {
        const quint32 length = u32();
        need(length);
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(m_p), qsizetype(length));
        m_p += length;
        return text;
    }
    void skipString() {
        const quint32 length = u32();
        need(length);
        m_p += length;
    }
    [[noreturn]] void fail() const { throw damaged(m_path); }

private:
    void need(quint64 size) const {
        if (size > quint64(left()))
            fail();
    }
    template <typename T> T take() {
        need(sizeof(T));
        const T v = qFromLittleEndian<T>(m_p);
        m_p += sizeof(T);
        return v;
    }

    const uchar* m_p;
    const uchar* m_end;
    const QString& m_path;
};

bool knownType(quint8 type) {
    return type >= quint8(MemFieldType::Integer) && type <= quint8(MemFieldType::Memo);
}

bool isStringType(MemFieldType type) {
    return type == MemFieldType::Text || type == MemFieldType::Memo;
}

} // namespace

void MemTable::save(const QString& path) const {
    Writer w(qsizetype(m_records.size()) * (1 + fieldCount() * 8) + 256);
    w.raw(fileMagic, sizeof fileMagic);
    w.u16(fileVersion);
    w.u16(0);
    w.u32(quint32(fieldCount()));
    for (const MemField& f : m_fields) {
        w.u8(quint8(f.type));
        w.u32(quint32(f.size));
        w.string(f.name);
    }
    w.u32(quint32(m_records.size()));
    for (const Record& r : m_records) {
        w.u8(recordMark);
        for (int f = 0; f < fieldCount(); ++f) {
            if (r.isNull(f)) {
                w.u8(0);
                continue;
            }
            w.u8(1);
            const int slot = m_slot[f];
            switch (m_fields[f].type) {
            case MemFieldType::Integer:
                w.i32(r.numbers[slot]);
                break;
            case MemFieldType::Boolean:
                w.u8(r.numbers[slot] != 0);
                break;
            case MemFieldType::Text:
            case MemFieldType::Memo:
                w.string(r.texts[slot]);
                break;
            }
        }
    }
    w.checksum();

    const QString failed = u"Не удаётся записать файл «%1»"_s.arg(shownPath(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(failed);
    const auto& data = w.data();
    if (file.write(data.data(), qint64(data.size())) != qint64(data.size())) {
        file.cancelWriting();
        throw EFileError(failed);
    }
    if (!commitWhole(file))
        throw EFileError(failed);
}

void MemTable::load(const QString& path) {
    if (m_fields.empty())
        throw EKelvorError(u"В таблице нет полей"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(u"Не удаётся открыть файл «%1»"_s.arg(shownPath(path)));
    // Read whole rather than mapped: a file cut short by someone else while
    // mapped would kill the program.
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(u"Не удаётся прочитать файл «%1»"_s.arg(shownPath(path)));
    const auto* data = reinterpret_cast<const uchar*>(contents.constData());
    const qsizetype length = contents.size();

    if (length < headerSize + 4 || std::memcmp(data, fileMagic, sizeof fileMagic) != 0)
        throw damaged(path);
    const quint16 version = qFromLittleEndian<quint16>(data + 8);
    if (version > fileVersion)
        throw EFileError(u"Файл «%1» записан более новой версией программы"_s.arg(shownPath(path)));
    if (version == 0 || crc32(data, length - 4) != qFromLittleEndian<quint32>(data + length - 4))
        throw damaged(path);

    Reader in(data + headerSize, data + length - 4, path);
    struct Stored {
        MemFieldType type;
        int target; // the table's field, -1 when skipped
    };
    const quint32 storedFields = in.u32();
    // Each stored field takes at least nine bytes.
    if (storedFields > maxStoredFields || storedFields > quint64(in.left()) / 9)
        in.fail();
    std::vector<Stored> stored;
    stored.reserve(storedFields);
    std::vector<bool> taken(size_t(fieldCount()), false);
    for (quint32 i = 0; i < storedFields; ++i) {
        const quint8 type = in.u8();
        in.u32(); // the size it had; the table's own size governs
        const QString name = in.string();
        if (!knownType(type))
            in.fail();
        const auto storedType = MemFieldType(type);
        int target = fieldIndex(name);
        if (target >= 0) {
            const MemFieldType own = m_fields[target].type;
            const bool compatible =
                own == storedType || (isStringType(own) && isStringType(storedType));
            if (!compatible || taken[target])
                target = -1;
            else
                taken[target] = true;
        }
        stored.push_back({storedType, target});
    }

    const quint32 count = in.u32();
    // Each record takes at least its mark and one byte per stored field.
    if (quint64(count) * (1 + storedFields) > quint64(in.left()))
        in.fail();

    // Two passes over the records: the first only checks them, so that a
    // damaged file leaves the table as it was; the second builds them after
    // the old ones are gone, so that the table never needs twice its memory.
    auto readRecords = [&](Reader& from, std::vector<Record>* out) {
        for (quint32 n = 0; n < count; ++n) {
            if (from.u8() != recordMark)
                from.fail();
            Record r = out ? newRecord() : Record();
            for (const Stored& s : stored) {
                const quint8 present = from.u8();
                if (present > 1)
                    from.fail();
                if (!present)
                    continue;
                const bool keep = out && s.target >= 0;
                switch (s.type) {
                case MemFieldType::Integer: {
                    const qint32 v = from.i32();
                    if (keep)
                        r.numbers[m_slot[s.target]] = v;
                    break;
                }
                case MemFieldType::Boolean: {
                    const quint8 v = from.u8();
                    if (v > 1)
                        from.fail();
                    if (keep)
                        r.numbers[m_slot[s.target]] = v;
                    break;
                }
                case MemFieldType::Text:
                case MemFieldType::Memo:
                    if (!keep) {
                        from.skipString();
                        break;
                    }
                    QString text = from.string();
                    const MemField& f = m_fields[s.target];
                    if (f.type == MemFieldType::Text && text.size() > f.size)
                        text.truncate(f.size);
                    r.texts[m_slot[s.target]] = std::move(text);
                    break;
                }
                if (keep)
                    r.setNull(s.target, false);
            }
            if (out) {
                r.bookmark = ++m_lastBookmark;
                out->push_back(std::move(r));
            }
        }
        if (from.left() != 0)
            from.fail();
    };
    Reader check = in;
    readRecords(check, nullptr);

    // The file is sound: now the table changes.
    m_buffer.reset();
    m_modified = false;
    m_records.clear();
    m_records.shrink_to_fit();
    m_shown.clear();
    m_shown.shrink_to_fit();
    dropIndexes();
    m_current = 0;
    m_state = State::Browse;
    m_records.reserve(count);
    readRecords(in, &m_records);
    rebuildShown();
    moveToRowOrLast(0);
    m_bof = true;
    if (emitting()) {
        Q_EMIT tableReset();
        Q_EMIT stateChanged(m_state);
        Q_EMIT currentChanged(row());
    }
}
