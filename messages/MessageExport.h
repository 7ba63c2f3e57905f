#pragma once

#include <QByteArray>
#include <QString>

// Exporting one message to a small text file of four parts:
//     Date: <date>
//     From: <sender's name> <<number>>
//     (an empty line)
//     <the text as stored>
// each ended by CR LF, in Windows-1251 without a byte-order mark.
struct ExportedMessage {
    QString date;
    QString senderName;
    QString sender;
    QString text;
};

// The name the save dialog proposes: date, "-", number, ".msg", with every
// ":" turned into ".", then every "/" into "-", then every "+" into a blank.
QString ProposedExportName(const QString& date, const QString& sender);

// The file's bytes.
QByteArray ExportText(const ExportedMessage& message);

// Writes the file. It is written whole under a temporary name and then put in
// place, so a failed export leaves an existing file as it was. Throws
// EFileError when the file cannot be created or written.
void ExportMessage(const QString& path, const ExportedMessage& message);
