#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One row of the information page as the information file has it.
struct PhoneInfoLine {
    QString caption;
    QString text;
};

// The file's bytes: one line per row, caption, two tabs, text, CR LF, in
// Windows-1251.
QByteArray PhoneInfoFileBytes(const QList<PhoneInfoLine>& lines);

// Writes the information file, replacing one that is there only once the new
// one is whole: any failure throws EFileError naming the file and leaves an
// existing file as it was.
void SavePhoneInfo(const QString& path, const QList<PhoneInfoLine>& lines);
