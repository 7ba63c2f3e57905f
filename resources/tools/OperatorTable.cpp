/*
 * Collects hand-kept entries and the provider database's GSM networks into one table, then writes
 * it as an INI file. addHandKept and addProviders fill the lists, and each records its source file
 * only on success. write then emits the hand-kept entries first, followed by the database networks
 * that no hand-kept key covers, grouped by country. ProviderNames chooses one name per provider,
 * and addNetwork settles a code listed by several providers by rank.
 */
#include "resources/tools/OperatorTable.h"

#include "app/IniFileReader.h"
#include "platform/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString sectionName = u"NetworkOperators"_s;

// Prefix for messages that point at the reader's current line, such as "serviceproviders.xml:120:
// ".
QString located(const QString& fileName, const QXmlStreamReader& xml) {
    return fileName + u':' + QString::number(xml.lineNumber()) + u": "_s;
}

// One line, no control characters, single blanks, none at either end.
QString oneLine(const QString& text) {
    // Control characters become blanks first, so simplified() folds them in with other whitespace
    // and trims both ends: "A\tB  C " gives "A B C".
    QString line = text;
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line.simplified();
}

// A provider's names as the database lists them, with their languages.
struct ProviderNames {
    QString russian;
    QString plain;
    QString first;

    // Each slot keeps the first name that qualifies for it. A name that is empty after oneLine is
    // ignored, so it never counts as first.
    void add(const QString& language, const QString& text) {
        const QString name = oneLine(text);
        if (name.isEmpty())
            return;
        if (first.isEmpty())
            first = name;
        if (russian.isEmpty() && language.compare(u"ru"_s, Qt::CaseInsensitive) == 0)
            russian = name;
        if (plain.isEmpty() && language.isEmpty())
            plain = name;
    }
    // Russian wins, then the name without a language, then whichever came first. Names en=A,
    // none=B, ru=C give C; without the ru name, B; with only en=A, A.
    QString best() const {
        if (!russian.isEmpty())
            return russian;
        return plain.isEmpty() ? first : plain;
    }
};

struct NetworkId {
    QString code;
    // File line of the network-id, used to place the warning about a nameless provider.
    qint64 line = 0;
};

// The reader drops blanks around a value, then one pair of matching quotes:
// quote a value it would change.
QString readBackAsIs(const QString& value) {
    // A value starting with a blank, or one wrapped in matching single or double quotes, gets
    // double quotes around it, so the reader's stripping gives it back unchanged. An empty value
    // or a lone quote character (size below 2) is left as it is.
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (quoted || value != value.trimmed())
        return u'"' + value + u'"';
    return value;
}

} // namespace

bool OperatorTable::addHandKept(const QString& fileName, QString* error) {
    if (!QFileInfo(fileName).isFile()) {
        *error = fileName + u": the hand-kept operator table is missing"_s;
        return false;
    }
    const IniFileReader ini(fileName);
    if (!ini.SectionExists(sectionName)) {
        *error = fileName + u": no section [NetworkOperators]"_s;
        return false;
    }
    // Set only once the section is found; write names this file in its header.
    m_handKeptFile = fileName;
    for (const QString& key : ini.ReadSection(sectionName)) {
        const QString name = ini.ReadString(sectionName, key);
        // An empty name is still kept, only warned about. Its key therefore still keeps the
        // database's line for the same code out of the output.
        if (name.trimmed().isEmpty())
            m_warnings << fileName + u": "_s + key + u" has an empty name"_s;
        m_handKept.append(HandKept{key, name});
    }
    return true;
}

bool OperatorTable::addProviders(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileName + u": "_s + file.errorString();
        return false;
    }
    static const QRegularExpression mccPattern(u"^[0-9]{3}$"_s);
    static const QRegularExpression mncPattern(u"^[0-9]{2,3}$"_s);

    QXmlStreamReader xml(&file);
    // Pushed at each start tag except the name elements that are read whole; popped at each end
    // tag.
    QStringList open; // the names of the enclosing elements
    // country indexes m_countries for the enclosing country element, and is -1 outside one. rank,
    // names and ids describe the provider being read and are reset at each provider start.
    qsizetype country = -1;
    int rank = 1;
    ProviderNames names;
    QList<NetworkId> ids;
    // Success is judged by whether this file grew m_networks. Codes already present from an
    // earlier call don't count, since addNetwork does not append them again.
    const qsizetype before = m_networks.size();

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (open.isEmpty())
                continue;
            if (open.constLast() == u"country"_s)
                country = -1;
            // At a provider's end, its codes are added under the chosen name. A provider with
            // codes but no usable name adds nothing and is warned about once, at its first code's
            // line.
            if (open.constLast() == u"provider"_s) {
                const QString name = names.best();
                if (!ids.isEmpty() && name.isEmpty())
                    m_warnings << fileName + u':' + QString::number(ids.first().line) +
                                      u": a provider without a name; its networks are skipped"_s;
                else
                    for (const NetworkId& id : std::as_const(ids))
                        addNetwork(id.code, name, country, rank);
            }
            open.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;

        const QString element = xml.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.constLast();
        // Only the root is checked: the first start tag must be serviceproviders.
        if (open.isEmpty() && element != u"serviceproviders"_s) {
            *error = located(fileName, xml) + u"not a provider database (the root is <"_s +
                     element + u">, not <serviceproviders>)"_s;
            return false;
        }
        // A name under a provider becomes one of its candidates. A name under a country names that
        // country, the first such name winning. Name elements anywhere else fall through, are
        // pushed and otherwise ignored.
        if (element == u"name"_s && (parent == u"provider"_s || parent == u"country"_s)) {
            const QString language = xml.attributes().value(u"xml:lang"_s).toString();
            // Reads through the end tag, so the name is never pushed.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (parent == u"provider"_s)
                names.add(language, text);
            else if (country >= 0 && m_countries[country].isEmpty())
                m_countries[country] = oneLine(text);
            continue;
        }
        open << element;
        if (element == u"country"_s) {
            m_countries << QString();
            country = m_countries.size() - 1;
        } else if (element == u"provider"_s) {
            const auto marked = xml.attributes().value(u"primary"_s);
            // primary="true" gives 2, primary="false" gives 0, and an absent or any other value
            // gives 1; addNetwork uses these ranks to compete.
            rank = marked == u"true"_s ? 2 : marked == u"false"_s ? 0 : 1;
            names = ProviderNames();
            ids.clear();
        } else if (element == u"network-id"_s && parent == u"gsm"_s) {
            const QString mcc = xml.attributes().value(u"mcc"_s).trimmed().toString();
            const QString mnc = xml.attributes().value(u"mnc"_s).trimmed().toString();
            if (mccPattern.match(mcc).hasMatch() && mncPattern.match(mnc).hasMatch())
                ids.append(NetworkId{mcc + mnc, xml.lineNumber()});
            else
                m_warnings << located(fileName, xml) + u"network-id mcc=\""_s + mcc +
                                  u"\" mnc=\""_s + mnc + u"\" is not a network code; skipped"_s;
        }
    }
    // hasError also covers a file cut off before its root closes.
    if (xml.hasError()) {
        *error = located(fileName, xml) + xml.errorString();
        return false;
    }
    if (m_networks.size() == before) {
        *error = fileName + u": no GSM network-id in the file"_s;
        return false;
    }
    m_providersFile = fileName;
    return true;
}

bool OperatorTable::isHandKept(const QString& key) const {
    // Linear scan; keys compare case-insensitively.
    return std::any_of(m_handKept.cbegin(), m_handKept.cend(), [&](const HandKept& e) {
        return e.key.compare(key, Qt::CaseInsensitive) == 0;
    });
}

void OperatorTable::addNetwork(const QString& code, const QString& name, qsizetype country,
                               int rank) {
    // Linear search by exact code. A later listing replaces the stored one only with a strictly
    // higher rank, so among equals the first in the file stays. An entry marked primary="false"
    // followed by one marked primary="true" ends with the latter's name and country.
    for (Network& n : m_networks) {
        if (n.code != code)
            continue;
        // The network's owner names it, not a virtual operator listed before it.
        if (rank > n.rank)
            n = Network{code, name, country, rank};
        return;
    }
    m_networks.append(Network{code, name, country, rank});
}

bool OperatorTable::write(const QString& fileName, QString* error) const {
    QString text;
    // Every line ends in CR LF.
    const auto line = [&text](const QString& s) { text += s + u"\r\n"_s; };
    line(u"; Network operators: the code or name the handset reports for its network"_s);
    line(u"; (the last field of the answer to at+cops?) = the name to show."_s);
    line(u"; Made when the program is built, from "_s + QFileInfo(m_handKeptFile).fileName() +
         u" (names kept by hand, first, so they win)"_s);
    line(u"; and "_s + m_providersFile + u" (mobile-broadband-provider-info)."_s);
    line(u"; Edit those, not this file."_s);
    line(u"[NetworkOperators]"_s);
    line(u"; Kept by hand"_s);
    // Hand-kept entries come first, in the order they were read.
    for (const HandKept& e : m_handKept)
        line(e.key + u'=' + readBackAsIs(e.name));

    // By country in the database's order, by code within a country.
    QList<const Network*> sorted;
    for (const Network& n : m_networks) {
        // Codes already covered by a hand-kept key, compared case-insensitively, are left out, so
        // each appears once and with the hand-kept name.
        if (!isHandKept(n.code))
            sorted << &n;
    }
    // Country indices follow the database's order, and networks outside any country (-1) come
    // first. Codes compare as strings.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Network* a, const Network* b) {
        return std::pair(a->country, a->code) < std::pair(b->country, b->code);
    });
    // -2 matches no country index, not even -1, so the first network always opens a heading. A
    // country without a name is headed like networks outside any country.
    qsizetype country = -2;
    for (const Network* n : std::as_const(sorted)) {
        if (n->country != country) {
            country = n->country;
            const QString countryName = country >= 0 ? m_countries.value(country) : QString();
            line(u"; "_s + (countryName.isEmpty() ? u"Other networks"_s : countryName));
        }
        line(n->code + u'=' + readBackAsIs(n->name));
    }

    // The text is built whole before the file opens. QSaveFile writes to a temporary file, and
    // commitWhole replaces the target only if every byte arrived.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = fileName + u": "_s + file.errorString();
        return false;
    }
    // The UTF-8 byte-order mark goes first, so the reader takes the rest as UTF-8.
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!commitWhole(file)) {
        *error = fileName + u": "_s + file.errorString();
        return false;
    }
    return true;
}
