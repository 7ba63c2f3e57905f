#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Reads a Windows INI file the way the classic profile functions do: the
// file is Windows-1251 text (UTF-8 when it starts with a byte-order mark),
// section and key names are matched without regard to letter case (Cyrillic
// included), blanks around names and values are dropped, a value in matching
// quotes loses them, lines starting with ';' are comments. When a section or
// a key appears twice, the first one counts. A missing or unreadable file
// reads as empty.
//
// Used for the language files and, by the main window, for "operators.ini"
// (`OperatorsIni`): ReadString(u"NetworkOperators"_s, code, code).
class IniFileReader {
public:
    explicit IniFileReader(const QString& fileName);

    const QString& FileName() const { return m_fileName; }
    // The value of a key, or `defaultValue` when the section or key is missing.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // The keys of a section in file order, as they are written in the file.
    QStringList ReadSection(const QString& section) const;
    bool SectionExists(const QString& section) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> byKey; // case-folded key -> its entry
    };
    const Section* find(const QString& section) const;

    QString m_fileName;
    QList<Section> m_sections;
    // Names are found through their case-folded form: a file of many keys
    // reads in time proportional to its size.
    QHash<QString, qsizetype> m_byName;
};
