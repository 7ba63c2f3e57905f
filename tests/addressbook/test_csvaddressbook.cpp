/*
 * Tests reading and writing the tab-separated address-book file (LoadFromCsv, SaveToCsv) and
 * counting names that the code page cannot hold (namesNotInCodePage). Each test either builds a
 * book through the fixture helpers (takeIn, userEdit, userDelete) or writes bytes into the shared
 * temporary folder. It then runs a load or save with a ProgressRecorder and compares storedRecords
 * against expected StoredRecord values and the recorded progress calls. failureOf turns a failed
 * call into its message text, which is compared with the Russian messages. Load tests finish with
 * verifyCleanedUp, so the book's loading state must be restored on failure as well as on success.
 */
#include "addressbook/AddressBook.h"
#include "addressbook/CsvAddressBook.h"
#include "link/CodePage.h"
#include "platform/Errors.h"
#include "tests/addressbook/BookFixture.h"
#include "tests/support/FailureOf.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReadOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers StoredRecord with Qt's meta-type system so the QList<StoredRecord> data columns below
// can carry it.
Q_DECLARE_METATYPE(StoredRecord)

namespace {

// The message every malformed line fails with; it is compared whole, so it must match exactly.
const QString badFormat = u"Неверный формат адресной книги"_s;

// Fixture files live in the folder named by KELVOR_TEST_DATA; when that variable is unset the path
// becomes "/" plus the name.
QString fixture(const QString& name) {
    return qEnvironmentVariable("KELVOR_TEST_DATA") + u'/' + name;
}

// False on a failed open or a short write; callers wrap it in QVERIFY.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file yields a marker rather than empty bytes, so it cannot pass for an empty file.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Loaded records never carry the changed or deleted mark. Rows here pass 145 where the file's
// number began with "+", which the table stores without it.
StoredRecord loaded(int no, const QString& name, const QString& phone, int flags = 129) {
    return {no, name, phone, flags, false, false};
}

// These macros return only from this helper, so the calling test goes on but is already marked
// failed. Capacity must be back at NoLimit even though loadLines sets 5 and unreadableFile sets
// 250 before loading.
void verifyCleanedUp(AddressBook& book) {
    QVERIFY(!book.Loading);
    QVERIFY(!book.PhoneBook.updatesSuspended());
    QCOMPARE(book.PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(book.Capacity, AddressBook::NoLimit);
}

} // namespace

class TestCsvAddressBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadLines_data();
    void loadLines();
    void loadFixtures_data();
    void loadFixtures();
    void loadStopsAtLineWithoutTab();
    void mergeKeepsMaxNoAboveShown();
    void unreadableFile_data();
    void unreadableFile();
    void saveExample();
    void saveLeavesDeletedOutAndBookAlone();
    void roundTrip();
    void fixtureLoadsBackAsSaved_data();
    void fixtureLoadsBackAsSaved();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void namesNotInCodePageAreCounted();

private:
    // One folder for the whole run, removed with the test object; loadLines rewrites lines.csv for
    // each of its rows.
    QTemporaryDir m_dir;
};

void TestCsvAddressBook::loadLines_data() {
    // Written through CodePage::toBytes, so the file holds code-page bytes, not UTF-16.
    QTest::addColumn<QString>("text"); // stored in Windows-1251
    QTest::addColumn<QList<StoredRecord>>("records");
    // The single value the progress maximum is set to, i.e. the file's line count. "steps" is the
    // number of StepIt calls, one per record line taken.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("error");

    // "+12345" is stored as "12345" with flags 145.
    QTest::newRow("saved record with +")
        << u"5\tАнна\t+12345\r\n"_s << QList{loaded(5, u"Анна"_s, u"12345"_s, 145)} << 1 << 1
        << QString();
    QTest::newRow("blanks around the fields")
        << u" 5 \tАнна \t 12345 \r\n"_s << QList{loaded(5, u"Анна"_s, u"12345"_s)} << 1 << 1
        << QString();
    // Five lines, and the blank-led ";2" is still a comment. Only one line is a record, so steps
    // stays at 1 of 5.
    QTest::newRow("comments and empty lines skipped, bar short of the end")
        << u"; книга\r\n\r\n1\tА\t1\r\n   \r\n  ;2\tБ\t2\r\n"_s << QList{loaded(1, u"А"_s, u"1"_s)}
        << 5 << 1 << QString();
    // Both lines are stepped (2 steps), but the second overwrites record 3, so one record remains.
    QTest::newRow("same number twice: the second wins")
        << u"3\tПервая\t111\r\n3\tВторая\t+222\r\n"_s
        << QList{loaded(3, u"Вторая"_s, u"222"_s, 145)} << 2 << 2 << QString();
    // The fourth line has no terminator and is still read.
    QTest::newRow("LF, CR and CR LF end lines")
        << u"1\tА\t1\n2\tБ\t2\r3\tВ\t3\r\n4\tГ\t4"_s
        << QList{loaded(1, u"А"_s, u"1"_s), loaded(2, u"Б"_s, u"2"_s), loaded(3, u"В"_s, u"3"_s),
                 loaded(4, u"Г"_s, u"4"_s)}
        << 4 << 4 << QString();
    // 45 letters are cut to 40; the 24 digits after "+" are cut to their first 20, and the flag
    // stays 145.
    QTest::newRow("number cut to 20, name to 40")
        << u"1\t"_s + QString(45, u'Я') + u"\t+123456789012345678901234\r\n"_s
        << QList{loaded(1, QString(40, u'Я'), u"12345678901234567890"_s, 145)} << 1 << 1
        << QString();
    QTest::newRow("empty number: line ends with a tab")
        << u"5\tАнна\t\r\n"_s << QList{loaded(5, u"Анна"_s, QString())} << 1 << 1 << QString();
    QTest::newRow("empty name and number: two tabs")
        << u"5\t\t\r\n"_s << QList{loaded(5, QString(), QString())} << 1 << 1 << QString();
    QTest::newRow("two fields: name without number")
        << u"5\tАнна  \r\n"_s << QList{loaded(5, u"Анна"_s, QString())} << 1 << 1 << QString();
    QTest::newRow("lone plus") << u"5\tАнна\t+\r\n"_s << QList{loaded(5, u"Анна"_s, QString(), 145)}
                               << 1 << 1 << QString();
    QTest::newRow("negative number")
        << u"-2\tМинус\t1\r\n"_s << QList{loaded(-2, u"Минус"_s, u"1"_s)} << 1 << 1 << QString();
    QTest::newRow("7 alone") << u"1\tА\t1\r\n7\r\n2\tБ\t2\r\n"_s << QList{loaded(1, u"А"_s, u"1"_s)}
                             << 3 << 1 << badFormat;
    QTest::newRow("number not a number")
        << u"1\tА\t1\r\nx\tБ\t2\r\n"_s << QList{loaded(1, u"А"_s, u"1"_s)} << 2 << 1 << badFormat;
    // The very first line fails, so nothing is stored and no step is taken.
    QTest::newRow("number empty") << u"\tБ\t2\r\n"_s << QList<StoredRecord>{} << 1 << 0
                                  << badFormat;
    // No lines: maximum 0, no steps, no error.
    QTest::newRow("empty file") << QString() << QList<StoredRecord>{} << 0 << 0 << QString();
}

void TestCsvAddressBook::loadLines() {
    QFETCH(QString, text);
    QFETCH(QList<StoredRecord>, records);
    QFETCH(int, lines);
    QFETCH(int, steps);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(u"lines.csv"_s);
    QVERIFY(writeBytes(path, CodePage::toBytes(text)));
    AddressBook book;
    // Both values are set before loading. The checks below demand that MaxNo drops to the highest
    // shown number (for example 1 in the "7 alone" row) and that Capacity returns to NoLimit.
    book.MaxNo = 99;
    book.Capacity = 5;
    ProgressRecorder progress;
    // Rows without an error expect an empty message here.
    QCOMPARE(failureOf([&] { LoadFromCsv(book, path, progress); }), error);
    QCOMPARE(storedRecords(book), records);
    QCOMPARE(book.MaxNo, book.highestShownNo());
    QCOMPARE(progress.maxima, QList<int>{lines});
    QCOMPARE(progress.messages, QStringList{u"Чтение адресной книги"_s});
    QCOMPARE(progress.steps, steps);
    // After a load the cursor is on the first row, or on none when nothing was stored.
    QCOMPARE(book.PhoneBook.row(), records.isEmpty() ? -1 : 0);
    verifyCleanedUp(book);
}

void TestCsvAddressBook::loadFixtures_data() {
    QTest::addColumn<QString>("file");
    // All three encodings must give the same four records. Each file has 7 lines, so the maximum
    // is 7 and there are 4 steps.
    QTest::newRow("Windows-1251") << u"csv-windows-1251.csv"_s;
    QTest::newRow("UTF-8") << u"csv-utf8.csv"_s;
    QTest::newRow("UTF-8 with byte-order mark") << u"csv-utf8-bom.csv"_s;
}

void TestCsvAddressBook::loadFixtures() {
    QFETCH(QString, file);
    AddressBook book;
    ProgressRecorder progress;
    LoadFromCsv(book, fixture(file), progress);
    QCOMPARE(storedRecords(book),
             (QList<StoredRecord>{loaded(1, u"Анна"_s, u"12345"_s, 145),
                                  loaded(2, u"Борис Петров"_s, u"8123"_s),
                                  loaded(3, u"Вера"_s, QString()),
                                  loaded(5, u"Ёжик ёлкин"_s, u"79161234567"_s, 145)}));
    QCOMPARE(book.MaxNo, 5);
    QCOMPARE(progress.maxima, QList<int>{7});
    QCOMPARE(progress.steps, 4);
    verifyCleanedUp(book);
}

void TestCsvAddressBook::loadStopsAtLineWithoutTab() {
    AddressBook book;
    ProgressRecorder progress;
    QCOMPARE(
        failureOf([&] { LoadFromCsv(book, fixture(u"csv-line-without-tab.csv"_s), progress); }),
        badFormat);
    // Records read before the tab-less line are kept, and the cursor still goes to the first of
    // them.
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2}));
    QCOMPARE(book.MaxNo, 2);
    QCOMPARE(book.PhoneBook.row(), 0);
    verifyCleanedUp(book);
}

void TestCsvAddressBook::mergeKeepsMaxNoAboveShown() {
    // "Дополнить": the table holds 1..50, the file 1..10.
    AddressBook book;
    takeIn(book, numbered(1, 50));
    userEdit(book, 5, [](MemTable& t) { t.setText(AddressBook::Name, u"Правка"_s); });
    userEdit(book, 30, [](MemTable& t) { t.setText(AddressBook::Name, u"Правка"_s); });
    QString text;
    for (int i = 1; i <= 10; ++i)
        text += u"%1\tФайл %1\t+7%1\r\n"_s.arg(i);
    const QString path = m_dir.filePath(u"merge.csv"_s);
    QVERIFY(writeBytes(path, CodePage::toBytes(text)));
    // An edit still in progress stays the user's change.
    QVERIFY(book.PhoneBook.locate(AddressBook::No, 40));
    // The edit is left open on purpose: the load must post it, keeping the typed name with the
    // changed mark, rather than drop it.
    book.PhoneBook.edit();
    book.PhoneBook.setText(AddressBook::Name, u"Не дописано"_s);

    ProgressRecorder progress;
    LoadFromCsv(book, path, progress);
    const QList<StoredRecord> records = storedRecords(book);
    QCOMPARE(records.size(), 50);
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(records[i - 1], loaded(i, u"Файл %1"_s.arg(i), u"7%1"_s.arg(i), 145));
    QCOMPARE(records[10], loaded(11, u"Имя 11"_s, u"1011"_s));
    QCOMPARE(records[29], (StoredRecord{30, u"Правка"_s, u"1030"_s, 129, true, false}));
    QCOMPARE(records[39], (StoredRecord{40, u"Не дописано"_s, u"1040"_s, 129, true, false}));
    // A new record must not take a number the table already shows.
    QCOMPARE(book.MaxNo, 50);
    // A new record takes MaxNo+1, here 51. It is cancelled so the table is back in Browse state
    // for verifyCleanedUp.
    book.PhoneBook.append();
    QCOMPARE(book.PhoneBook.asInteger(AddressBook::No), 51);
    book.PhoneBook.cancel();
    verifyCleanedUp(book);
}

void TestCsvAddressBook::unreadableFile_data() {
    QTest::addColumn<QString>("name"); // inside the temporary folder
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << u"missing.csv"_s << u"Не удаётся открыть файл «%1»"_s;
    QTest::newRow("a folder") << u"folder.csv"_s << u"Не удаётся открыть файл «%1»"_s;
}

void TestCsvAddressBook::unreadableFile() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(name);
    // A directory named like the file makes the open fail the same way a missing file does.
    if (name == u"folder.csv"_s)
        QVERIFY(QDir(m_dir.path()).mkpath(name));

    AddressBook book;
    takeIn(book, numbered(1, 3));
    // Set before the failing load: verifyCleanedUp then proves a failed open still restores
    // NoLimit, and the three records stay untouched.
    book.Capacity = 250;
    ProgressRecorder progress;
    const QString message = failureOf([&] { LoadFromCsv(book, path, progress); });
    const QString shown = QDir::toNativeSeparators(path);
    QCOMPARE(message, error.arg(shown));
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 3}));
    QCOMPARE(book.MaxNo, 3);
    verifyCleanedUp(book);
}

void TestCsvAddressBook::saveExample() {
    AddressBook book;
    takeIn(book, {{5, u"Анна"_s, u"12345"_s, 145}});
    const QString path = m_dir.filePath(u"example.csv"_s);
    ProgressRecorder progress;
    SaveToCsv(book, path, progress);
    // Fields are tab-separated, the "+" is written back from flags 145, and the line ends in CR
    // LF.
    QCOMPARE(readBytes(path), QByteArray("5\t\xC0\xED\xED\xE0\t+12345\r\n"));
    QCOMPARE(progress.messages, QStringList{u"Сохранение адресной книги"_s});
    QCOMPARE(progress.maxima, QList<int>{1});
    QCOMPARE(progress.steps, 1);

    AddressBook back;
    // The recorder is reused only to satisfy the call; its later contents are not checked.
    LoadFromCsv(back, path, progress);
    QCOMPARE(storedRecords(back), QList{loaded(5, u"Анна"_s, u"12345"_s, 145)});
}

void TestCsvAddressBook::saveLeavesDeletedOutAndBookAlone() {
    AddressBook book;
    takeIn(book, numbered(1, 4));
    userDelete(book, 2);
    userEdit(book, 3,
             [](MemTable& t) { t.setText(AddressBook::Name, u"Строка\tс табуляцией\r\n"_s); });
    QVERIFY(book.PhoneBook.locate(AddressBook::No, 4));
    // Bookmark and full copy are taken so the save can be shown to move no cursor and change no
    // value or mark.
    const MemBookmark current = book.PhoneBook.bookmark();
    const QList<StoredRecord> before = storedRecords(book);

    const QString path = m_dir.filePath(u"deleted.csv"_s);
    ProgressRecorder progress;
    SaveToCsv(book, path, progress);
    QCOMPARE(book.PhoneBook.bookmark(), current);
    QCOMPARE(storedRecords(book), before);
    // Three lines, not four: the deleted record 2 is left out.
    QCOMPARE(progress.maxima, QList<int>{3});
    QCOMPARE(progress.steps, 3);
    // A tab or a line end inside a field would break the line: it becomes a blank.
    QCOMPARE(QString::fromLatin1(readBytes(path)).count(u'\n'), 3);
    QCOMPARE(CodePage::fromBytes(readBytes(path)),
             u"1\tИмя 1\t1001\r\n3\tСтрока с табуляцией  \t1003\r\n4\tИмя 4\t1004\r\n"_s);
}

void TestCsvAddressBook::roundTrip() {
    AddressBook book;
    // Values at the edges of a load: empty phone, empty name and phone, the 40-character and
    // 20-digit limits, ";" inside a name, non-digit phone characters and a negative number.
    takeIn(book, {{1, u"Анна"_s, u"12345"_s, 145},
                  {2, u"John Smith"_s, u"8123"_s, 129},
                  {3, u"Без номера"_s, QString(), 129},
                  {4, QString(), QString(), 129},
                  {5, QString(40, u'Ж'), u"12345678901234567890"_s, 129},
                  {7, u"Ёлка; ёж"_s, u"*100#"_s, 129},
                  {-1, u"Минус"_s, u"0"_s, 129}});
    // The edit marks record 2 changed; the file carries no mark, so the expectation clears it
    // below.
    userEdit(book, 2, [](MemTable& t) { t.setText(AddressBook::Name, u"John Smith Jr"_s); });
    const QString path = m_dir.filePath(u"round.csv"_s);
    ProgressRecorder progress;
    SaveToCsv(book, path, progress);

    AddressBook back;
    LoadFromCsv(back, path, progress);
    QList<StoredRecord> expected = storedRecords(book);
    for (StoredRecord& r : expected)
        r.changed = false; // loaded records carry no mark
    QCOMPARE(storedRecords(back), expected);
    // The highest number is 7; record -1 does not lower it.
    QCOMPARE(back.MaxNo, 7);
}

// Files that once loaded as one address book and, saved, loaded back as another.
void TestCsvAddressBook::fixtureLoadsBackAsSaved_data() {
    // Each row names a fixture file and the records that loading it, and loading its saved copy,
    // must both give.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<StoredRecord>>("records");
    QTest::newRow("doubled plus") << u"fuzz-csv-doubled-plus.csv"_s
                                  << QList<StoredRecord>{
                                         loaded(5, u"Ёжик ёлкин"_s, u"CMS ERROR:"_s, 145)};
}

// Load, save, load again: both loads must give the same list.
void TestCsvAddressBook::fixtureLoadsBackAsSaved() {
    QFETCH(QString, file);
    QFETCH(QList<StoredRecord>, records);
    AddressBook book;
    ProgressRecorder progress;
    LoadFromCsv(book, fixture(file), progress);
    QCOMPARE(storedRecords(book), records);

    const QString path = m_dir.filePath(u"again.csv"_s);
    SaveToCsv(book, path, progress);
    AddressBook back;
    LoadFromCsv(back, path, progress);
    QCOMPARE(storedRecords(back), records);
}

void TestCsvAddressBook::failedSaveKeepsOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("the file is a folder") << u"folder"_s;
    QTest::newRow("the folder does not exist") << u"no folder"_s;
    QTest::newRow("the disk fills up midway") << u"full"_s;
    QTest::newRow("the disk fills up at the last bytes") << u"full at the end"_s;
    QTest::newRow("the folder is read-only") << u"read-only"_s;
}

void TestCsvAddressBook::failedSaveKeepsOldFile() {
    QFETCH(QString, fault);
    // A folder per row, so the file listing at the end sees only this row's files.
    QTemporaryDir dir;
    QString path = dir.filePath(u"book.csv"_s);
    const QByteArray old = "1\told\t1\r\n";
    // "folder" puts a directory where the file goes, and "no folder" points into a missing
    // directory. Every other fault starts from an existing old file whose bytes must survive.
    if (fault == u"folder"_s)
        QVERIFY(QDir(dir.path()).mkdir(u"book.csv"_s));
    else if (fault == u"no folder"_s)
        path = dir.filePath(u"none/book.csv"_s);
    else
        QVERIFY(writeBytes(path, old));

    // A small book reaches the file only when the last buffered bytes go out.
    const bool small = fault == u"full at the end"_s;
    AddressBook book;
    // The 60 records make about 942 bytes (9 lines of 14 bytes plus 51 of 16), above the 512-byte
    // limit only once the final buffer is written. 5000 records pass 4096 bytes long before the
    // end.
    takeIn(book, numbered(1, small ? 60 : 5000));
    // The cursor is moved off the first row so that any move by the failed save would show in the
    // bookmark.
    book.PhoneBook.gotoRow(7);
    const MemBookmark current = book.PhoneBook.bookmark();
    ProgressRecorder progress;
    QString message;
    if (fault.startsWith(u"full"_s)) {
        FileSizeLimit limit(small ? 512 : 4096);
        // Checked so the row cannot pass without the limit actually in force.
        QVERIFY(limit.isSet());
        message = failureOf([&] { SaveToCsv(book, path, progress); });
    } else if (fault == u"read-only"_s) {
        const ReadOnlyPath folder(dir.path());
        // Skips where the folder cannot be made read-only for this user.
        if (!folder.holds())
            QSKIP("this file system lets the test's user write anything");
        message = failureOf([&] { SaveToCsv(book, path, progress); });
    } else {
        message = failureOf([&] { SaveToCsv(book, path, progress); });
    }
    // The message is checked loosely: a "Не удаётся " start and the native path.
    QVERIFY2(message.startsWith(u"Не удаётся "_s), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));

    // Whatever stood at the path before must still stand there unchanged.
    if (fault == u"folder"_s)
        QVERIFY(QFileInfo(path).isDir());
    else if (fault == u"no folder"_s)
        QVERIFY(!QFileInfo::exists(path));
    else
        QCOMPARE(readBytes(path), old);
    // No half-written file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             fault == u"folder"_s || fault == u"no folder"_s ? QStringList{}
                                                             : QStringList{u"book.csv"_s});
    // A failed save leaves the cursor and the record count alone.
    QCOMPARE(book.PhoneBook.bookmark(), current);
    QCOMPARE(book.PhoneBook.recordCount(), small ? 60 : 5000);
}

// Records 3, 4 and 5 have characters outside the code page; record 2's characters all fit, as its
// exact reload below shows.
void TestCsvAddressBook::namesNotInCodePageAreCounted() {
    AddressBook book;
    takeIn(book, {{1, u"Анна"_s, u"1"_s},
                  {2, u"Who? Ёж №5 «ок»"_s, u"2"_s},
                  {3, u"Ξένια"_s, u"3"_s},
                  {4, u"王 Wang"_s, u"4"_s},
                  {5, u"Ǻ"_s, u"5"_s}});
    // After deleting record 3 the count drops to 2, because hidden records are not saved.
    QCOMPARE(namesNotInCodePage(book), 3);
    // A hidden record is not saved, so it does not count.
    userDelete(book, 3);
    QCOMPARE(namesNotInCodePage(book), 2);

    // Saved anyway, each such character becomes "?".
    const QString path = m_dir.filePath(u"lossy.csv"_s);
    ProgressRecorder progress;
    SaveToCsv(book, path, progress);
    AddressBook back;
    LoadFromCsv(back, path, progress);
    // Index 2 is record 4, since deleted record 3 was not saved; its first character came back as
    // "?". Index 1 keeps its own literal "?".
    QCOMPARE(storedRecords(back).at(2).name, u"? Wang"_s);
    QCOMPARE(storedRecords(back).at(1).name, u"Who? Ёж №5 «ок»"_s);
}

// Runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestCsvAddressBook)
#include "test_csvaddressbook.moc"
