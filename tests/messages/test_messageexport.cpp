/*
 * Checks how a message is exported: ProposedExportName and ExportText are compared row by row
 * against expected names and byte strings, and ExportMessage is run against real files in a
 * temporary folder. The failure cases first set up one fault: a size cap, a folder where the file
 * should be, a missing parent folder or a read-only file. failureOf then captures the error text
 * that ExportMessage reports. Each failure case then checks the message text, what is left at the
 * path and that no extra file appeared in the folder.
 */
#include "messages/MessageExport.h"
#include "platform/Errors.h"
#include "tests/support/FailureOf.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives a fixed marker instead of an empty array when the file cannot be opened, so a missing file
// never passes a comparison against empty content.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and every byte went out; WriteOnly truncates an existing file
// first.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Exporting a message to a file: the name proposed, the file's four parts in
// the code page, and a failed export that leaves an existing file whole.
class TestMessageExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void proposedName_data();
    void proposedName();
    void fileBytes_data();
    void fileBytes();
    void writtenFile();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
};

void TestMessageExport::proposedName_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("name");
    QTest::newRow("a received message")
        << u"05/01/02,10:20:30+12"_s << u"12345"_s << u"05-01-02,10.20.30 12-12345.msg"_s;
    // A null date leaves nothing before the dash, so the name starts with "-".
    QTest::newRow("composed here: no date") << QString() << u"12345"_s << u"-12345.msg"_s;
    QTest::newRow("nothing at all") << QString() << QString() << u"-.msg"_s;
    // The plus is replaced by a space, while the dash stays as the separator between date and
    // sender.
    QTest::newRow("a plus in the number") << u"x"_s << u"+7916"_s << u"x- 7916.msg"_s;
    // Backslash, asterisk and question mark pass through unchanged, so the proposed name is not
    // cleaned of such characters.
    QTest::newRow("other characters stay") << u"a\\b*c?"_s << u"1"_s << u"a\\b*c?-1.msg"_s;
}

void TestMessageExport::proposedName() {
    QFETCH(QString, date);
    QFETCH(QString, sender);
    QFETCH(QString, name);
    QCOMPARE(ProposedExportName(date, sender), name);
}

void TestMessageExport::fileBytes_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The expected bytes are the code page form of the Cyrillic name and text, and each line ends
    // in CR LF.
    QTest::newRow("received, named sender")
        << u"05/01/02,10:20:30+12"_s << u"Анна"_s << u"12345"_s << u"Привет\r\nHi"_s
        << QByteArray("Date: 05/01/02,10:20:30+12\r\nFrom: \xC0\xED\xED\xE0 <12345>\r\n\r\n"
                      "\xCF\xF0\xE8\xE2\xE5\xF2\r\nHi\r\n");
    // An empty sender name still leaves its space, so two spaces stand before the angle bracket.
    QTest::newRow("composed, sender without a name")
        << QString() << QString() << u"12345"_s << u"ab"_s
        << QByteArray("Date: \r\nFrom:  <12345>\r\n\r\nab\r\n");
    // Even with no text the body ends with its own CR LF after the blank separator line.
    QTest::newRow("no text") << u"d"_s << u"N"_s << u"1"_s << QString()
                             << QByteArray("Date: d\r\nFrom: N <1>\r\n\r\n\r\n");
    // A name the code page cannot hold comes out as a question mark.
    QTest::newRow("a character the code page lacks")
        << u"d"_s << u"王"_s << u"1"_s << u"€ok"_s
        << QByteArray("Date: d\r\nFrom: ? <1>\r\n\r\n\x88ok\r\n");
}

void TestMessageExport::fileBytes() {
    QFETCH(QString, date);
    QFETCH(QString, senderName);
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // The braced list fills the message in the order date, sender name, sender, text.
    QCOMPARE(ExportText({date, senderName, sender, text}), bytes);
}

void TestMessageExport::writtenFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"05-01-02,10.20.30 12-12345.msg"_s);
    // The old content is far longer than the export, so the comparison below proves the file was
    // truncated and not just overwritten at the start.
    QVERIFY(writeBytes(path, QByteArray(10000, 'x'))); // overwritten whole
    const ExportedMessage message{u"05/01/02"_s, u"Анна"_s, u"12345"_s, u"Hi"_s};
    ExportMessage(path, message);
    QCOMPARE(readBytes(path), ExportText(message));
    // Exactly one file remains, so no temporary or backup file is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

void TestMessageExport::failedExportKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("the disk fills up") << u"full"_s;
    QTest::newRow("the name is a folder") << u"folder"_s;
    QTest::newRow("no such folder") << u"no folder"_s;
    QTest::newRow("the file is read-only") << u"read-only"_s;
}

void TestMessageExport::failedExportKeepsTheOldFile() {
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QString path = dir.filePath(u"old.msg"_s);
    const QByteArray old = "Date: old\r\nFrom: x <1>\r\n\r\nkept\r\n";
    // Builds the fault: a folder with the target's name, a path inside a folder that does not
    // exist, or otherwise an existing file holding the old content.
    if (fault == u"folder"_s)
        QVERIFY(QDir(dir.path()).mkdir(u"old.msg"_s));
    else if (fault == u"no folder"_s)
        path = dir.filePath(u"none/old.msg"_s);
    else
        QVERIFY(writeBytes(path, old));
    // An 8000-character text makes the export larger than the 4096-byte cap, so the "full" case
    // fails in the middle of writing.
    const ExportedMessage message{u"new"_s, u"y"_s, u"2"_s, QString(8000, u'n')};

    QString error;
    if (fault == u"full"_s) {
        // The cap holds only inside this block and is checked as set, so the test cannot pass
        // merely because no limit was applied.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isSet());
        error = failureOf([&] { ExportMessage(path, message); });
    } else if (fault == u"read-only"_s) {
        // The superuser ignores file permissions, so this case would not fail and is skipped.
        if (geteuid() == 0)
            QSKIP("the superuser writes into read-only files");
        // Owner read only, which leaves the file unwritable for a normal user.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        error = failureOf([&] { ExportMessage(path, message); });
    } else {
        error = failureOf([&] { ExportMessage(path, message); });
    }
    // Every fault must give a message that starts with the same Russian prefix and names the path
    // in native separators.
    QVERIFY2(error.startsWith(u"Не удаётся "_s), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    if (fault == u"folder"_s)
        QVERIFY(QFileInfo(path).isDir());
    else if (fault == u"no folder"_s)
        QVERIFY(!QFileInfo::exists(path));
    else
        QCOMPARE(readBytes(path), old);
    // No half-written file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(),
             fault == u"folder"_s || fault == u"no folder"_s ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestMessageExport)
#include "test_messageexport.moc"
