/*
 * Builds the information file's text from caption and text pairs and writes it through QSaveFile,
 * so the file on disk is replaced only by a complete new one.
 */
#include "phoneinfo/PhoneInfoFile.h"

#include "link/CodePage.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

QByteArray PhoneInfoFileBytes(const QList<PhoneInfoLine>& lines) {
    QString text;
    for (const PhoneInfoLine& line : lines)
        text += line.caption + u"\t\t"_s + line.text + u"\r\n"_s;
    return CodePage::toBytes(text);
}

void SavePhoneInfo(const QString& path, const QList<PhoneInfoLine>& lines) {
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(u"Не удаётся создать файл «%1»"_s.arg(shown));
    const QByteArray bytes = PhoneInfoFileBytes(lines);
    // A short write also counts as a failure. Leaving by throw leaves the QSaveFile uncommitted,
    // and its destructor then discards the temporary file.
    if (file.write(bytes) != bytes.size() || !commitWhole(file))
        throw EFileError(u"Не удаётся записать файл «%1»"_s.arg(shown));
}
