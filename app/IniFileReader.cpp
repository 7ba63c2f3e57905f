/*
 * Parses the whole INI file once, in the constructor, into sections of key/value entries kept in
 * file order. Hash maps lead from case-folded names to list positions, so the read methods only
 * look names up. Key lines that come before the first section, or under a repeated section, are
 * dropped, as are lines with no '=' or with nothing before it.
 */
#include "app/IniFileReader.h"

#include "link/CodePage.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return CodePage::fromBytes(bytes);
}

// Strips one pair of quotes only when both ends hold the same quote sign. So "a" gives a, while
// "a' and a lone quote stay as they are.
QString unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Names differ in letter case only exactly when their case-folded forms are
// equal (Cyrillic included).
QString folded(const QString& name) {
    return name.toCaseFolded();
}

} // namespace

IniFileReader::IniFileReader(const QString& fileName)
    : m_fileName(fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = decodeText(file.readAll());
    Section* current = nullptr;
    // Splitting on line feeds leaves a carriage return at the end of each Windows line, and
    // trimming removes it together with the blanks.
    for (QStringView rawLine : QStringTokenizer(text, u'\n')) {
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // A header with no closing bracket takes the rest of the line as its name, so [Main
            // gives Main.
            qsizetype end = line.indexOf(u']');
            if (end < 0)
                end = line.size();
            const QString name = line.mid(1, end - 1).trimmed();
            // A repeated section adds nothing: the first one counts.
            current = nullptr;
            if (!m_byName.contains(folded(name))) {
                m_byName.insert(folded(name), m_sections.size());
                m_sections.append(Section{name, {}, {}});
                // This pointer into m_sections is used only until the next header, which resets it
                // before any further append can move the list.
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.isEmpty() || current->byKey.contains(folded(key)))
            continue;
        current->byKey.insert(folded(key), current->entries.size());
        // The value is everything after the first '=', so a=b=c gives key a and value b=c.
        current->entries.append(Entry{key, unquoted(line.mid(equals + 1).trimmed())});
    }
}

const IniFileReader::Section* IniFileReader::find(const QString& section) const {
    // m_byName holds positions rather than pointers, so entries stay valid as m_sections grows.
    const qsizetype at = m_byName.value(folded(section), -1);
    return at < 0 ? nullptr : &m_sections.at(at);
}

QString IniFileReader::ReadString(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    if (const Section* s = find(section)) {
        if (const qsizetype at = s->byKey.value(folded(key), -1); at >= 0)
            return s->entries.at(at).value;
    }
    return defaultValue;
}

QStringList IniFileReader::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries)
            keys << e.key;
    }
    return keys;
}

bool IniFileReader::SectionExists(const QString& section) const {
    return find(section) != nullptr;
}
