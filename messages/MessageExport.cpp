/*
 * Builds the proposed file name and the bytes of an exported message, and writes them through
 * QSaveFile, so the target path is replaced only after the whole text is written and committed.
 */
#include "messages/MessageExport.h"

#include "link/CodePage.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

QString ProposedExportName(const QString& date, const QString& sender) {
    QString name = date + u'-' + sender + u".msg"_s;
    // Example: date "10:15/2" and sender "+7" first give "10:15/2-+7.msg", then "10.15/2-+7.msg",
    // then "10.15-2-+7.msg", and finally "10.15-2- 7.msg".
    name.replace(u':', u'.');
    name.replace(u'/', u'-');
    name.replace(u'+', u' ');
    return name;
}

QByteArray ExportText(const ExportedMessage& message) {
    const QString text = u"Date: "_s + message.date + u"\r\n"_s + u"From: "_s + message.senderName +
                         u" <"_s + message.sender + u">\r\n"_s + u"\r\n"_s + message.text +
                         u"\r\n"_s;
    return CodePage::toBytes(text);
}

void ExportMessage(const QString& path, const ExportedMessage& message) {
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(u"Не удаётся создать файл «%1»"_s.arg(shown));
    const QByteArray bytes = ExportText(message);
    // If the write comes up short, commitWhole is not called, and both failures raise the same
    // error for the same file.
    if (file.write(bytes) != bytes.size() || !commitWhole(file))
        throw EFileError(u"Не удаётся записать файл «%1»"_s.arg(shown));
}
