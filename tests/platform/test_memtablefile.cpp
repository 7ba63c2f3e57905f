/*
 * Tests saving MemTable snapshots to files and loading them back. A filled table is saved with
 * save(), read into another table with the same or different fields by load(), and compared
 * through dump(), which lists every stored record with the filter detached. Other cases load
 * fixtures from the KELVOR_TEST_DATA directory. Damaged, truncated or altered files must raise
 * EFileError with an exact message and leave the target table unchanged. A failed or blocked save
 * must keep the previous file and leave no other file behind.
 */
#include "platform/Errors.h"
#include "platform/MemTable.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Resolves a fixture file under the directory named by the KELVOR_TEST_DATA environment variable.
QString dataFile(const QString& name) {
    return QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(name);
}

// Returns an empty array when the file cannot be opened.
QByteArray contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A failing QVERIFY or QCOMPARE here returns only from this helper; the test is marked failed, but
// its caller keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The address book's fields, as the snapshot files keep them.
void addBookFields(MemTable& t) {
    t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
    t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
    t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
    t.addField(u"PhoneHome"_s, MemFieldType::Text, 20);
    t.addField(u"PhoneWork"_s, MemFieldType::Text, 20);
    t.addField(u"EMail"_s, MemFieldType::Text, 40);
    t.addField(u"Group"_s, MemFieldType::Integer);
    t.addField(u"Picture"_s, MemFieldType::Integer);
    t.addField(u"Melody"_s, MemFieldType::Integer);
    t.addField(u"Changed"_s, MemFieldType::Boolean);
    t.addField(u"Deleted"_s, MemFieldType::Boolean);
    t.addField(u"Flags"_s, MemFieldType::Integer);
}

// One line per stored record, every field with "-" for no value.
QStringList dump(MemTable& t) {
    QStringList lines;
    // Remembers whether the filter was applied and reattaches it afterwards, so hidden records are
    // listed without changing the caller's filter; the cursor is left at the last stored record.
    const bool filtered = t.isFilterAttached();
    t.detachFilter();
    for (t.first(); !t.eof(); t.next()) {
        QStringList cells;
        for (int f = 0; f < t.fieldCount(); ++f)
            cells << (t.isNull(f) ? u"-"_s : t.asText(f));
        lines << cells.join(u'|');
    }
    if (filtered)
        t.attachFilter();
    return lines;
}

void hideDeleted(MemTable& t) {
    t.setFilter([](const MemRecord& r) { return !r.asBoolean(u"Deleted"); });
}

} // namespace

class TestMemTableFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripKeepsEveryRowAndNull();
    void roundTripOfMessages();
    void loadingRunsNoEvents();
    void fieldsAreMatchedByName();
    void readsTheDocumentedLayout();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void everyTruncationAndFlippedByteIsRefused();
    void missingFile();
    void saveReplacesTheFileAtomically();
    void failedWriteKeepsThePreviousFile_data();
    void failedWriteKeepsThePreviousFile();
    void unwritablePath();

private:
    QTemporaryDir m_dir;
};

void TestMemTableFile::roundTripKeepsEveryRowAndNull() {
    MemTable book;
    addBookFields(book);
    book.open();
    hideDeleted(book);
    const struct {
        int no;
        const char16_t* name;
        bool deleted;
    } rows[] = {{3, u"Анна", false}, {1, u"Борис", true}, {2, u"", false}};
    for (const auto& r : rows) {
        book.append();
        book.setInteger(u"No", r.no);
        book.setText(u"Name", QString::fromUtf16(r.name));
        book.setBoolean(u"Deleted", r.deleted);
        book.setInteger(u"Flags", 145);
        book.post();
    }
    book.append(); // a record of nulls only
    book.setNull(u"No");
    book.post();
    QCOMPARE(book.recordCount(), 3);
    const QStringList before = dump(book);
    book.append(); // pending: not stored, so not saved
    book.setInteger(u"No", 99);

    const QString path = m_dir.filePath(u"ab.bin"_s);
    book.save(path);
    QCOMPARE(book.state(), MemTable::State::Insert); // saving leaves the edit alone

    MemTable loaded;
    addBookFields(loaded);
    // The filter is set before load, and load is called without open(); load leaves the table
    // active in Browse at row 0.
    hideDeleted(loaded);
    loaded.load(path);
    QCOMPARE(loaded.state(), MemTable::State::Browse);
    QCOMPARE(loaded.storedCount(), 4);
    QCOMPARE(loaded.recordCount(), 3); // the deleted one is stored but hidden
    QCOMPARE(loaded.row(), 0);
    QCOMPARE(dump(loaded), before);
    // dump lists records in stored order, the hidden one included; fields never set come back
    // null.
    QCOMPARE(before.at(1), u"1|Борис|-|-|-|-|-|-|-|-|True|145"_s);
    QCOMPARE(before.at(3), u"-|-|-|-|-|-|-|-|-|-|-|-"_s);
    QVERIFY(loaded.locate(u"No", 2)); // look-ups work on loaded records
    QVERIFY(!loaded.locate(u"No", 1));
}

void TestMemTableFile::roundTripOfMessages() {
    MemTable messages;
    messages.addField(u"No"_s, MemFieldType::Integer);
    messages.addField(u"Mbox"_s, MemFieldType::Integer);
    messages.addField(u"Sender"_s, MemFieldType::Text, 40);
    messages.addField(u"Message"_s, MemFieldType::Memo);
    messages.addField(u"IsNew"_s, MemFieldType::Boolean);
    messages.open();
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 50 == 49) ? u"\r\n"_s : QString(QChar(u'а' + i % 32));
    text += u" 😀 \u0000 end"_s;
    messages.append();
    messages.setInteger(u"Mbox", 2);
    messages.setText(u"Message", text);
    messages.setBoolean(u"IsNew", true);
    messages.post();
    messages.append();
    messages.setInteger(u"Mbox", 1);
    messages.setText(u"Message", QString());
    messages.post(); // IsNew left empty
    // A filter hiding both records leaves the view empty, yet the save still writes every stored
    // record.
    messages.setFilter([](const MemRecord& r) { return r.asInteger(u"Mbox") == 3; });
    QVERIFY(messages.isEmpty());
    const QString path = m_dir.filePath(u"msg.bin"_s);
    messages.save(path);

    MemTable loaded;
    loaded.addField(u"No"_s, MemFieldType::Integer);
    loaded.addField(u"Mbox"_s, MemFieldType::Integer);
    loaded.addField(u"Sender"_s, MemFieldType::Text, 40);
    loaded.addField(u"Message"_s, MemFieldType::Memo);
    loaded.addField(u"IsNew"_s, MemFieldType::Boolean);
    loaded.load(path);
    QCOMPARE(loaded.recordCount(), 2);
    loaded.first();
    QCOMPARE(loaded.asText(u"Message"), text);
    QVERIFY(!loaded.isNull(u"IsNew"));
    QVERIFY(loaded.asBoolean(u"IsNew"));
    loaded.next();
    QVERIFY(loaded.isNull(u"IsNew")); // empty stays empty, not false
    // A Message set to an empty string stays non-null, while the never-set Sender loads null.
    QVERIFY(!loaded.isNull(u"Message"));
    QVERIFY(loaded.isNull(u"Sender"));
}

void TestMemTableFile::loadingRunsNoEvents() {
    MemTable book;
    addBookFields(book);
    book.open();
    book.append();
    book.setInteger(u"No", 1);
    book.post();
    const QString path = m_dir.filePath(u"events.bin"_s);
    book.save(path);

    MemTable target;
    addBookFields(target);
    int events = 0;
    // Every hook counts; a load must run none of them, and it replaces the pending insert opened
    // below.
    target.setOnNewRecord([&](MemTable&) { ++events; });
    target.setBeforePost([&](MemTable&) { ++events; });
    target.setAfterPost([&](MemTable&) { ++events; });
    target.setAfterCancel([&](MemTable&, bool) { ++events; });
    target.open();
    target.append();
    target.setInteger(u"No", 7);
    QSignalSpy reset(&target, &MemTable::tableReset);
    events = 0;
    target.load(path);
    QCOMPARE(events, 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(dump(target), QStringList{u"1|-|-|-|-|-|-|-|-|-|-|-"_s}); // the pending 7 is gone
}

void TestMemTableFile::fieldsAreMatchedByName() {
    MemTable source;
    // The source has a field the target lacks, a different field order, and Kind stored as an
    // Integer, because loading matches fields by name.
    source.addField(u"Extra"_s, MemFieldType::Text, 10);
    source.addField(u"Name"_s, MemFieldType::Text, 40);
    source.addField(u"No"_s, MemFieldType::Integer);
    source.addField(u"Note"_s, MemFieldType::Memo);
    source.addField(u"Kind"_s, MemFieldType::Integer);
    source.open();
    source.append();
    source.setText(u"Extra", u"skipped"_s);
    source.setText(u"Name", u"Александра Петровна"_s);
    source.setInteger(u"No", 5);
    source.setText(u"Note", u"a note longer than ten"_s);
    source.setInteger(u"Kind", 3);
    source.post();
    const QString path = m_dir.filePath(u"fields.bin"_s);
    source.save(path);

    MemTable target;
    target.addField(u"No"_s, MemFieldType::Integer);
    target.addField(u"Name"_s, MemFieldType::Text, 10);   // smaller: cut
    target.addField(u"Note"_s, MemFieldType::Text, 10);   // memo into text: cut
    target.addField(u"Kind"_s, MemFieldType::Text, 10);   // another type: left empty
    target.addField(u"Missing"_s, MemFieldType::Boolean); // not in the file: empty
    target.load(path);
    QVERIFY(target.isActive());
    // No 5, Name and Note cut to 10 characters, Kind and Missing null.
    QCOMPARE(dump(target), QStringList{u"5|Александра|a note lon|-|-"_s});
}

void TestMemTableFile::readsTheDocumentedLayout() {
    // Written by tests/data/table-fixtures.py, independently of the program.
    MemTable book;
    addBookFields(book);
    book.load(dataFile(u"table-addressbook.bin"_s));
    // Record 3 has empty, not null, Name and Phone.
    QCOMPARE(dump(book), (QStringList{u"1|Анна|12345|-|-|-|-|-|-|False|False|145"_s,
                                      u"2|Борис|8123|-|-|-|-|-|-|True|True|129"_s,
                                      u"3|||-|-|-|-|-|-|-|False|-"_s}));
    // And the program writes the very same bytes for the same table.
    const QString path = m_dir.filePath(u"again.bin"_s);
    book.save(path);
    QCOMPARE(contents(path), contents(dataFile(u"table-addressbook.bin"_s)));
}

void TestMemTableFile::damagedFilesAreRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // The path in each message is formatted with native separators.
    const QString damaged = u"Файл «%1» повреждён"_s;
    for (const char* name :
         {"table-truncated.bin", "table-empty.bin", "table-garbage.bin", "table-bad-checksum.bin",
          "table-huge-length.bin", "table-huge-count.bin", "table-bad-type.bin",
          "table-trailing-bytes.bin", "table-bad-mark.bin"})
        QTest::newRow(name) << QString::fromLatin1(name) << damaged;
    // A file marked as written by a newer version gets its own message.
    QTest::newRow("table-newer-version.bin")
        << u"table-newer-version.bin"_s << u"Файл «%1» записан более новой версией программы"_s;
}

void TestMemTableFile::damagedFilesAreRefused() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    const QString path = dataFile(file);
    QVERIFY(QFile::exists(path));
    MemTable book;
    addBookFields(book);
    book.open();
    for (int i = 1; i <= 3; ++i) {
        book.append();
        book.setInteger(u"No", i);
        book.post();
    }
    // dump moves the cursor, so row 1 is set again after it; the last checks confirm that a
    // refused load keeps the row and the records and emits no tableReset.
    book.gotoRow(1);
    const QStringList before = dump(book);
    book.gotoRow(1);
    QSignalSpy reset(&book, &MemTable::tableReset);
    try {
        book.load(path);
        QFAIL("a damaged file was loaded");
    } catch (const EFileError& e) {
        QCOMPARE(e.message(), message.arg(QDir::toNativeSeparators(path)));
    }
    QCOMPARE(reset.count(), 0);
    QCOMPARE(book.row(), 1);
    QCOMPARE(dump(book), before);
}

void TestMemTableFile::everyTruncationAndFlippedByteIsRefused() {
    MemTable book;
    addBookFields(book);
    book.open();
    book.append();
    book.setInteger(u"No", 1);
    book.setText(u"Name", u"Анна"_s);
    book.setBoolean(u"Changed", true);
    book.post();
    const QString path = m_dir.filePath(u"good.bin"_s);
    book.save(path);
    const QByteArray good = contents(path);
    const QString broken = m_dir.filePath(u"broken.bin"_s);
    MemTable target;
    addBookFields(target);
    int refused = 0, tried = 0;
    // Writes the bytes to one file and counts the loads that throw EFileError.
    auto tryLoad = [&](const QByteArray& bytes) {
        writeFile(broken, bytes);
        ++tried;
        try {
            target.load(broken);
        } catch (const EFileError&) {
            ++refused;
        }
    };
    // Every proper prefix, from zero bytes up to one byte short of the whole file.
    for (qsizetype n = 0; n < good.size(); ++n)
        tryLoad(good.left(n));
    // Each byte is altered in turn by an XOR, and every altered file must be refused.
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bytes = good;
        bytes[i] = char(bytes[i] ^ 0x41);
        tryLoad(bytes);
    }
    QCOMPARE(refused, tried);
    QVERIFY(!target.isActive()); // no failed load touched it
}

void TestMemTableFile::missingFile() {
    MemTable book;
    addBookFields(book);
    const QString path = m_dir.filePath(u"none.bin"_s);
    try {
        book.load(path);
        QFAIL("a missing file was loaded");
    } catch (const EFileError& e) {
        // This message formats the path as given, without toNativeSeparators.
        QCOMPARE(e.message(), u"Не удаётся открыть файл «%1»"_s.arg(path));
    }
}

void TestMemTableFile::saveReplacesTheFileAtomically() {
    // The new content goes to a new file that then takes the old one's name:
    // a second name of the old file still shows the old content whole.
    const QString path = m_dir.filePath(u"replace.bin"_s);
    const QString oldName = m_dir.filePath(u"replace-old.bin"_s);
    writeFile(path, "the previous snapshot");
    // A hard link gives the old file a second name; overwriting in place would change what both
    // names show.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldName).constData()),
             0);
    MemTable book;
    addBookFields(book);
    book.open();
    book.save(path);
    // The old content stays whole under the second name, while the main name loads as the new,
    // empty table.
    QCOMPARE(contents(oldName), QByteArray("the previous snapshot"));
    MemTable again;
    addBookFields(again);
    again.load(path);
    QVERIFY(again.isEmpty());
}

void TestMemTableFile::failedWriteKeepsThePreviousFile_data() {
    QTest::addColumn<int>("records");
    // A big table fails while it is written, a small one only when the last
    // buffered bytes go out.
    QTest::newRow("cut while written") << 2000;
    QTest::newRow("cut when the buffer goes out") << 60;
}

void TestMemTableFile::failedWriteKeepsThePreviousFile() {
    QFETCH(int, records);
    // The write runs out of room (a file size limit, as on a full disk).
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    writeFile(path, "the previous snapshot");
    MemTable book;
    addBookFields(book);
    book.open();
    for (int i = 0; i < records; ++i) {
        book.append();
        book.setInteger(u"No", i);
        book.setText(u"Name", u"Имя номер %1"_s.arg(i));
        book.post();
    }
    QString message;
    {
        // The scope limits the file size while the save runs, so the write fails partway.
        const FileSizeLimit limit(1024);
        QVERIFY(limit.isSet());
        try {
            book.save(path);
        } catch (const EFileError& e) {
            message = e.message();
        }
    }
    QCOMPARE(message, u"Не удаётся записать файл «%1»"_s.arg(path));
    // The failed save leaves the previous file with its bytes unchanged.
    QCOMPARE(contents(path), QByteArray("the previous snapshot"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"ab.bin"_s}); // no leftovers
}

void TestMemTableFile::unwritablePath() {
    MemTable book;
    addBookFields(book);
    book.open();
    const QString path = m_dir.filePath(u"no-such-folder/ab.bin"_s);
    // Saving into a folder that does not exist throws EFileError and creates no file.
    QVERIFY_THROWS_EXCEPTION(EFileError, book.save(path));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestMemTableFile)
#include "test_memtablefile.moc"
