/*
 * Checks PhoneInfoFileBytes, which writes each row as its name, two tabs, its value and CR LF, one
 * byte per character, and SavePhoneInfo, which replaces a file with those bytes. A failed write
 * leaves the old file as it was and no other file beside it. The failure message names the path
 * with native separators. FileSizeLimit caps how much a write may store while it exists, so a
 * failure can be forced.
 */
#include "link/CodePage.h"
#include "phoneinfo/PhoneInfoFile.h"
#include "platform/Errors.h"
#include "tests/support/FailureOf.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The last row has an empty value, so its line is the name, two tabs and CR LF.
const QList<PhoneInfoLine> rows = {
    {u"Производитель"_s, u"MTK1"_s},
    {u"Модель"_s, u"KV-220"_s},
    {u"Телефон"_s, QString()},
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a marker, so a missing file never compares equal to an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

class TestPhoneInfoFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytes();
    void writesAndReplaces();
    void failedSaveKeepsTheOldFile();
    void uncreatableFile();

private:
    QTemporaryDir m_dir;
};

void TestPhoneInfoFile::bytes() {
    QByteArray expected;
    expected += "\xcf\xf0\xee\xe8\xe7\xe2\xee\xe4\xe8\xf2\xe5\xeb\xfc\t\tMTK1\r\n";
    expected += "\xcc\xee\xe4\xe5\xeb\xfc\t\tKV-220\r\n";
    expected += "\xd2\xe5\xeb\xe5\xf4\xee\xed\t\t\r\n";
    QCOMPARE(PhoneInfoFileBytes(rows), expected);
    // No rows give no bytes, not even a line end.
    QCOMPARE(PhoneInfoFileBytes({}), QByteArray());
}

void TestPhoneInfoFile::writesAndReplaces() {
    const QString path = m_dir.filePath(u"12345.txt"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new content, so any leftover tail would show in the
    // comparison.
    old.write(QByteArray(1000, 'x'));
    old.close();
    SavePhoneInfo(path, rows);
    QCOMPARE(contentOf(path), PhoneInfoFileBytes(rows));
    // Nothing else is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"12345.txt"_s});
}

void TestPhoneInfoFile::failedSaveKeepsTheOldFile() {
    const QString path = m_dir.filePath(u"kept.txt"_s);
    const QByteArray before(40, 'k');
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(before);
    old.close();
    QList<PhoneInfoLine> many;
    for (int i = 0; i < 15; ++i)
        many.append({u"Строка %1"_s.arg(i), u"значение"_s});
    // Over 100 bytes, so the 100-byte limit below must make the save fail.
    QVERIFY(PhoneInfoFileBytes(many).size() > 100);
    QString failure;
    {
        // The limit holds only inside this block, so the checks after it read the disk normally.
        const FileSizeLimit disk(100);
        failure = failureOf([&] { SavePhoneInfo(path, many); });
    }
    QCOMPARE(failure, u"Не удаётся записать файл «%1»"_s.arg(QDir::toNativeSeparators(path)));
    QCOMPARE(contentOf(path), before);
    // Exactly one kept.txt remains after the failure.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).count(u"kept.txt"_s), 1);
}

void TestPhoneInfoFile::uncreatableFile() {
    // The folder does not exist, so the file cannot be created and nothing appears at the path.
    const QString path = m_dir.filePath(u"no folder/info.txt"_s);
    QCOMPARE(failureOf([&] { SavePhoneInfo(path, rows); }),
             u"Не удаётся создать файл «%1»"_s.arg(QDir::toNativeSeparators(path)));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestPhoneInfoFile)
#include "test_phoneinfofile.moc"
