#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Builds the operator table "operators.ini" (section "NetworkOperators",
// key = what the handset reports for its network, value = the name to show)
// from a hand-kept table and the network codes of mobile-broadband-provider-info.
//
// The hand-kept names come first, so they win: the program's INI reader keeps
// the first of two equal keys, and codes already kept by hand are not written
// again. From serviceproviders.xml every GSM network-id becomes one line
// MCC+MNC=name, the MNC taken as written (two or three digits). When several
// providers list one code, one name is kept: the provider marked
// primary="true" (the network's owner) wins over unmarked ones, and those over
// virtual operators marked primary="false"; among equals the first in the file. A provider's
// Russian name (xml:lang="ru") is taken when it has one, otherwise its name without a language,
// otherwise its first name.
//
// The file is written as UTF-8 with a byte-order mark (which the reader
// understands), so names outside Windows-1251 keep their letters.
class OperatorTable {
public:
    // Reads section "NetworkOperators" of a hand-kept INI file (Windows-1251,
    // or UTF-8 with a byte-order mark). False, with `error` set, when the file
    // cannot be read or lacks the section.
    bool addHandKept(const QString& fileName, QString* error);
    // Reads every GSM network-id of serviceproviders.xml. False, with `error`
    // set, when the file cannot be read, is not well-formed, is not a provider
    // database or names no network at all. Network-ids whose codes are not
    // digits of the right length are skipped and listed in `warnings`.
    bool addProviders(const QString& fileName, QString* error);
    // Writes the table; the old file stays until the new one is complete.
    bool write(const QString& fileName, QString* error) const;

    const QStringList& warnings() const { return m_warnings; }
    qsizetype handKeptCount() const { return m_handKept.size(); }
    qsizetype networkCount() const { return m_networks.size(); }

private:
    struct HandKept {
        QString key;
        QString name;
    };
    struct Network {
        QString code;
        QString name;
        qsizetype country = 0; // index into m_countries
        int rank = 1;          // 2 primary, 1 unmarked, 0 marked primary="false"
    };
    bool isHandKept(const QString& key) const;
    void addNetwork(const QString& code, const QString& name, qsizetype country, int rank);

    QString m_handKeptFile;
    QString m_providersFile;
    QList<HandKept> m_handKept;
    QList<Network> m_networks;
    QStringList m_countries;
    QStringList m_warnings;
};
