/*
 * Tests that move phone book entries between an AddressBook and a SimulatedHandset over a
 * TCOMPort, reading with ReadPhoneBook and writing or synchronising with WritePhoneBook. Each test
 * seeds a HandsetState, starts the handset and opens the port, then sometimes applies quirks
 * (error replies, silence, unsolicited lines, a dropped line). It then runs one transfer and
 * checks the result from several sides: the commands the handset received, the entries it now
 * stores, the book's records, MaxNo and Capacity, the progress recorder, and the clean-up state.
 * clearCommandsReceived is called after the port opens and before the transfer, so only the
 * transfer's own commands are compared.
 */
#include "addressbook/AddressBook.h"
#include "addressbook/PhoneBookTransfer.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "tests/addressbook/BookFixture.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimulatedHandset.h"
#include "tests/support/TestProfile.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers HandsetOptions as a metatype so it can be a QTest data column and be read back with
// QFETCH in readFailures and writeFailures.
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// The exact failure texts compared with what failureOf returns. Any change in wording on the
// transfer side must be matched here.
const QString charsetRefused = u"Не могу установить кодировку UCS2 для чтения записной книжки"_s;
const QString readMemoryRefused = u"Ошибка при выборе адресной книги"_s;
const QString writeMemoryRefused = u"Ошибка при выборе записной книжки"_s;
const QString unsupported = u"Телефон не поддерживает чтение адресной книги"_s;
const QString noRange = u"Телефон не вернул параметры для чтения адресной книги"_s;
const QString readFailed = u"Не удалось прочитать адресную книгу"_s;
const QString entryRefused = u"Ошибка при записи книги"_s;

// Name used by several tests, both on the handset and in the book.
const QString anna = u"Анна"_s;
// The UCS2 hex text the tests expect inside AT+CPBW commands for anna. It has to stay consistent
// with anna.
const QString annaHex = u"0410043D043D0430"_s;

// Memory index 0 gives "ME" and any other index gives "SM", which matches how the tests pass 0 and
// 1 to ReadPhoneBook and WritePhoneBook.
QString memoryName(int memoryIndex) {
    return memoryIndex == 0 ? u"ME"_s : u"SM"_s;
}

// For example, index 1 gives AT+CPBS="SM". This is the command the tests expect right after the
// charset command.
QString selectCommand(int memoryIndex) {
    return u"AT+CPBS=\"%1\""_s.arg(memoryName(memoryIndex));
}

// Builds an entry, either to seed the simulated handset or to compare against what it stored.
PhoneBookEntry entry(const QString& number, int type, const QString& name) {
    PhoneBookEntry e;
    e.number = number;
    e.type = type;
    e.name = name;
    return e;
}

// A phone whose memory holds `count` entries in slots 1..count.
HandsetState phoneWith(const QString& memory, int count, int capacity = 0) {
    // Starting from empty() means every memory not touched here stays as empty() leaves it.
    HandsetState s = HandsetState::empty();
    PhoneMemory& m = s.memories[memory];
    // Capacity is the larger of count and the requested capacity, or the existing capacity when 0
    // is passed. So phoneWith("ME", 340, 400) gives 400, and a capacity smaller than count is
    // raised to count.
    m.capacity = std::max(capacity ? capacity : m.capacity, count);
    // Slot i holds "8916" plus i zero-padded to seven digits, with type 129 and name "Запись i".
    // Slot 2 is therefore 89160000002, a value other tests compare against.
    for (int i = 1; i <= count; ++i)
        m.entries.insert(i,
                         entry(u"8916%1"_s.arg(i, 7, 10, QChar(u'0')), 129, u"Запись %1"_s.arg(i)));
    return s;
}

// The commands that reached the handset since the last clear, keep-alives left out.
QStringList commands(SimulatedHandset& handset) {
    // removeAll drops every bare "AT", wherever it appears. The rest is everything received since
    // the last clearCommandsReceived.
    QStringList list = handset.server().commandsReceived();
    list.removeAll(u"AT"_s);
    return list;
}

// value() yields an empty memory for a name that is missing, so an unused memory compares as an
// empty map.
QMap<int, PhoneBookEntry> stored(SimulatedHandset& handset, const QString& memory) {
    return handset.server().state().memories.value(memory).entries;
}

// The state every read, write and synchronisation leaves behind, whatever happened.
void verifyCleanedUp(AddressBook& book) {
    // QVERIFY and QCOMPARE return only from this helper, so the calling test keeps running after a
    // failed check here. QTest still records the failure.
    QVERIFY(!book.Loading);
    QVERIFY(!book.PhoneBook.updatesSuspended());
    QCOMPARE(book.PhoneBook.state(), MemTable::State::Browse);
    QVERIFY(book.PhoneBook.isFilterAttached());
}

} // namespace

// Test slots grouped by transfer: reading, writing changed records, synchronising over the whole
// range, and failures. Each *_data slot feeds the slot of the same name.
class TestPhoneBookTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Reading
    void readTheEntryExample_data();
    // Reads one entry from each memory with each number type and checks the exact command
    // sequence.
    void readTheEntryExample();
    void readDuplicateIndexOverwrites();
    void readEmptyMemory();
    void readMoreThan300Entries();
    void readDropsEarlierRecordsAndMarks();
    void readFailures_data();
    void readFailures();
    void readOnAClosedPort();
    void readHangUpIsNoWholeRead();

    // Writing changed records
    void writeNewRecord_data();
    void writeNewRecord();
    void writeDeletedRecord_data();
    void writeDeletedRecord();
    void writeAdjacentDeletedAndChanged();
    void writeNothingChangedSendsOnlySelections();
    void writeSimNameCut_data();
    void writeSimNameCut();
    void writeEmptyNumberWithTypeZero();
    void writeInternationalNumber();

    // Synchronising
    void synchroniseExample();
    void synchroniseLeavesRecordAboveLastIndex();
    void twoRecordsSharingANumber_data();
    void twoRecordsSharingANumber();
    void synchroniseErasesDeletedRecord();
    void synchroniseSendsNewRecordOverDeletedOne();

    // Failures and clean-up
    void writeFailures_data();
    void writeFailures();
    void refusedEntryStopsTheWrite_data();
    void refusedEntryStopsTheWrite();
    void writeHangUp_data();
    void writeHangUp();
    void silentHandsetStopsTheErasing();

private:
    // Held by the test object for its whole life, across every slot.
    TestProfile m_profile;
};

// --- Reading -----------------------------------------------------------------

void TestPhoneBookTransfer::readTheEntryExample_data() {
    // memoryIndex selects ME (0) or SM (1). shown is the Phone field's display text, with a "+"
    // only for type 145.
    QTest::addColumn<int>("memoryIndex");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ME, type 129") << 0 << 129 << u"12345"_s;
    QTest::newRow("SM, type 129") << 1 << 129 << u"12345"_s;
    QTest::newRow("ME, type 145") << 0 << 145 << u"+12345"_s;
    QTest::newRow("SM, type 145") << 1 << 145 << u"+12345"_s;
}

void TestPhoneBookTransfer::readTheEntryExample() {
    QFETCH(int, memoryIndex);
    QFETCH(int, type);
    QFETCH(QString, shown);

    // Both memories start empty apart from the entries inserted below.
    HandsetState state = HandsetState::empty();
    state.memories[memoryName(memoryIndex)].entries.insert(7, entry(u"12345"_s, type, anna));
    // The other memory holds something else: the selection must pick the right one.
    state.memories[memoryName(1 - memoryIndex)].entries.insert(3, entry(u"999"_s, 129, u"X"_s));
    // Copies the seeded state into the simulated handset before it starts.
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Clears what the handset received while the port was being opened, so that only the read's
    // commands are compared below.
    handset.server().clearCommandsReceived();

    AddressBook book;
    ProgressRecorder progress;
    // The read goes through charset, selection, a range query and one ranged read.
    ReadPhoneBook(port, book, memoryIndex, progress);

    // The ranged read spans 1..250 on ME and 1..100 on SM, taken from the handset's range reply.
    // The entry in the other memory must not appear in the book.
    QCOMPARE(commands(handset),
             (QStringList{u"AT+CSCS=\"UCS2\""_s, selectCommand(memoryIndex), u"AT+CPBR=?"_s,
                          u"AT+CPBR=1,%1"_s.arg(memoryIndex == 0 ? 250 : 100)}));
    // Fields in order: number, name, phone, type, changed, deleted. A freshly read record is never
    // marked changed or deleted.
    QCOMPARE(storedRecords(book), (QList<StoredRecord>{{7, anna, u"12345"_s, type, false, false}}));
    QCOMPARE(book.PhoneBook.recordAt(0).displayText(AddressBook::Phone), shown);
    // MaxNo follows the highest slot read (7), not the count of entries (1).
    QCOMPARE(book.MaxNo, 7);
    // A plain read leaves Capacity unset. Only a synchronising write sets it from the range reply.
    QCOMPARE(book.Capacity, AddressBook::NoLimit);
    QCOMPARE(book.PhoneBook.row(), 0);
    // The progress maximum is a fixed 300, whatever the range. Steps count the entries received,
    // here 1.
    QCOMPARE(progress.maxima, QList<int>{300});
    QCOMPARE(progress.messages, QStringList{u"Чтение адресной книги"_s});
    QCOMPARE(progress.steps, 1);
    verifyCleanedUp(book);
}

// After every reply the handset adds a RING and an extra line for slot 7. The later line replaces
// the earlier record for that slot instead of adding a second one.
void TestPhoneBookTransfer::readDuplicateIndexOverwrites() {
    // The handset sends slot 7 twice: its own entry, then one more line with
    // the same index just before the final OK of each reply.
    HandsetState state = HandsetState::empty();
    state.memories[u"ME"_s].entries.insert(7, entry(u"12345"_s, 129, anna));
    state.memories[u"ME"_s].entries.insert(9, entry(u"555"_s, 129, u"Борис"_s));
    // unsolicitedEvery = 1 sends the extra lines after each reply. The second one arrives during
    // the ranged read.
    SimulatedHandset handset(
        state, quirks([](HandsetOptions& o) {
            o.unsolicitedEvery = 1;
            o.unsolicitedLines = {u"RING"_s, u"+CPBR: 7,\"777\",145,\"0042\""_s};
        }));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);

    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 0, progress);
    // Slot 7 now carries the duplicate's phone 777 and type 145. Slot 9 is untouched.
    QCOMPARE(storedRecords(book),
             (QList<StoredRecord>{{7, u"B"_s, u"777"_s, 145, false, false},
                                  {9, u"Борис"_s, u"555"_s, 129, false, false}}));
    QCOMPARE(book.MaxNo, 9);
    // Three steps: entries 7 and 9 plus the duplicate line. RING does not count.
    QCOMPARE(progress.steps, 3);
    verifyCleanedUp(book);
}

// An empty SM memory still clears the records taken in beforehand. The book ends empty with MaxNo
// 0 and no progress steps.
void TestPhoneBookTransfer::readEmptyMemory() {
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);

    AddressBook book;
    // Records 1..3 are in the book before the read.
    takeIn(book, numbered(1, 3));
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 1, progress);
    QVERIFY(storedRecords(book).isEmpty());
    QCOMPARE(book.MaxNo, 0);
    QCOMPARE(progress.steps, 0);
    verifyCleanedUp(book);
}

// 340 entries in a memory of 400 slots. The progress maximum stays at 300 while steps reach 340,
// and every entry is kept.
void TestPhoneBookTransfer::readMoreThan300Entries() {
    const HandsetState state = phoneWith(u"ME"_s, 340, 400);
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);

    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 0, progress);
    // The maximum does not grow when the entry count passes it.
    QCOMPARE(progress.maxima, QList<int>{300});
    QCOMPARE(progress.steps, 340);
    QCOMPARE(book.PhoneBook.recordCount(), 340);
    QCOMPARE(book.MaxNo, 340);
    const PhoneBookEntry last = state.memories.value(u"ME"_s).entries.value(340);
    QCOMPARE(storedRecords(book).last(),
             (StoredRecord{340, last.name, last.number, 129, false, false}));
    verifyCleanedUp(book);
}

// Earlier records are dropped whatever their marks. Edits, deletions and new records are all
// replaced by what the handset holds.
void TestPhoneBookTransfer::readDropsEarlierRecordsAndMarks() {
    SimulatedHandset handset(phoneWith(u"SM"_s, 2));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);

    // Records 1..4 from an earlier read: 1 edited, 2 deleted (hidden), 4 new.
    AddressBook book;
    // Three records 1..3; the new record appended below takes No 4, so MaxNo reaches 4.
    takeIn(book, numbered(1, 3));
    userEdit(book, 1, [](MemTable& t) { t.setText(AddressBook::Name, u"Правка"_s); });
    userDelete(book, 2);
    book.PhoneBook.append();
    book.PhoneBook.setText(AddressBook::Name, u"Новая"_s);
    book.PhoneBook.post();
    QCOMPARE(book.MaxNo, 4);

    ProgressRecorder progress;
    // Reading SM with its two entries.
    ReadPhoneBook(port, book, 1, progress);
    QCOMPARE(storedRecords(book),
             (QList<StoredRecord>{{1, u"Запись 1"_s, u"89160000001"_s, 129, false, false},
                                  {2, u"Запись 2"_s, u"89160000002"_s, 129, false, false}}));
    // MaxNo falls back from 4 to 2, following the records actually read.
    QCOMPARE(book.MaxNo, 2);
    verifyCleanedUp(book);
}

void TestPhoneBookTransfer::readFailures_data() {
    // Each row gives the quirk, the expected message, the record numbers left in the book, and the
    // resulting MaxNo.
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("numbers"); // what the book holds afterwards
    QTest::addColumn<int>("maxNo");

    // Before the read the book holds records 20..22 (as "Дополнить" leaves them).
    const QList<int> before{20, 21, 22};
    // A failure before the range query (charset or memory selection) leaves the earlier records
    // 20..22 and MaxNo 22 untouched.
    QTest::newRow("charset refused") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CSCS"_s, u"ERROR"_s}};
    }) << charsetRefused << before << 22;
    QTest::newRow("memory refused") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBS"_s, u"ERROR"_s}};
    }) << readMemoryRefused << before
                                    << 22;
    // From the range query on, the book is already cleared, so even a refused range query leaves
    // it empty with MaxNo 0.
    QTest::newRow("range query refused") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"ERROR"_s}};
    }) << unsupported << QList<int>{} << 0;
    QTest::newRow("no +CPBR line in the range reply") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"OK"_s}};
    }) << noRange << QList<int>{} << 0;
    // A refused ranged read counts as an empty memory. The expected message is empty and the book
    // ends empty.
    QTest::newRow("read command refused: no entries, no error") << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=1"_s, u"ERROR"_s}};
    }) << QString() << QList<int>{} << 0;
    // Silence is no refusal: the read does not pass for an empty book.
    QTest::newRow("read command unanswered (25 s)")
        << quirks([](auto& o) { o.silentFor = {u"AT+CPBR=1"_s}; }) << readFailed << QList<int>{}
        << 0;
    // A bad line arrives after the three entries of the read (and also after
    // the range line, where the reader does not look at it).
    QTest::newRow("non-numeric index") << quirks([](auto& o) {
        // The bad line is compared only when it follows the ranged read. The three entries read
        // before it stay, so the book holds 1..3 and MaxNo is 3.
        o.unsolicitedEvery = 1;
        o.unsolicitedLines = {u"RING"_s, u"+CPBR: x7,\"1\",129,\"0041\""_s};
    }) << u"'x7' is not a valid integer value"_s
                                       << QList<int>{1, 2, 3} << 3;
    // The same case for the type field instead of the index.
    QTest::newRow("non-numeric type") << quirks([](auto& o) {
        o.unsolicitedEvery = 1;
        o.unsolicitedLines = {u"RING"_s, u"+CPBR: 9,\"1\",abc,\"0041\""_s};
    }) << u"'abc' is not a valid integer value"_s
                                      << QList<int>{1, 2, 3} << 3;
}

void TestPhoneBookTransfer::readFailures() {
    QFETCH(HandsetOptions, options);
    QFETCH(QString, error);
    QFETCH(QList<int>, numbers);
    QFETCH(int, maxNo);

    // Three entries in ME give the ranged read something to return before any injected line.
    SimulatedHandset handset(phoneWith(u"ME"_s, 3));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Options are applied only after the port is open, so opening the port meets none of the
    // quirks.
    handset.applyOptions(options);

    AddressBook book;
    // Records 20..22 stand in the book before the read.
    takeIn(book, numbered(20, 22));
    ProgressRecorder progress;
    QCOMPARE(failureOf([&] { ReadPhoneBook(port, book, 0, progress); }), error);
    QCOMPARE(storedNumbers(book), numbers);
    QCOMPARE(book.MaxNo, maxNo);
    // Whatever failed, no surviving record is marked changed or deleted.
    for (const StoredRecord& r : storedRecords(book))
        QVERIFY(!r.changed && !r.deleted);
    verifyCleanedUp(book);
    // These failures leave the port open, unlike the hang-up case.
    QVERIFY(port.Opened());
}

// With the port closed, the very first step fails with the charset message. Nothing reaches the
// book.
void TestPhoneBookTransfer::readOnAClosedPort() {
    SimulatedHandset handset(phoneWith(u"ME"_s, 3));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Closed before any transfer command is sent.
    port.ClosePort();
    AddressBook book;
    ProgressRecorder progress;
    // The expected failure is the charset message, not a port error.
    QCOMPARE(failureOf([&] { ReadPhoneBook(port, book, 0, progress); }), charsetRefused);
    QVERIFY(book.PhoneBook.isEmpty());
    QCOMPARE(book.MaxNo, 0);
    verifyCleanedUp(book);
}

// The line drops after 2 + 2 + 5 = 9 lines: the two selection OKs, the range line and its OK, then
// five entries.
void TestPhoneBookTransfer::readHangUpIsNoWholeRead() {
    SimulatedHandset handset(phoneWith(u"ME"_s, 20));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // From here the server counts the lines it sends: the selections' OKs,
    // the range line and its OK, then five entries, and the line drops.
    handset.applyOptions(quirks([](auto& o) { o.hangUpAfterLines = 2 + 2 + 5; }));

    // The book starts empty, so anything in it afterwards came from the truncated read.
    AddressBook book;
    ProgressRecorder progress;
    QCOMPARE(failureOf([&] { ReadPhoneBook(port, book, 0, progress); }), readFailed);
    // A dropped line leaves the port closed.
    QVERIFY(!port.Opened());
    // What came before the drop is kept; it is just not taken for the whole book.
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 3, 4, 5}));
    // MaxNo follows the five entries that arrived, 1..5.
    QCOMPARE(book.MaxNo, 5);
    verifyCleanedUp(book);
}

// --- Writing changed records ---------------------------------------------------

void TestPhoneBookTransfer::writeNewRecord_data() {
    // The new record is written to each memory in turn.
    QTest::addColumn<int>("memoryIndex");
    QTest::newRow("ME") << 0;
    QTest::newRow("SM") << 1;
}

// A single new record written with wholeRange false: no range query is sent, and the record keeps
// the number the book gave it.
void TestPhoneBookTransfer::writeNewRecord() {
    QFETCH(int, memoryIndex);
    const QString memory = memoryName(memoryIndex);
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    // With MaxNo 11, the appended record is numbered 12.
    book.MaxNo = 11;
    MemTable& t = book.PhoneBook;
    t.append();
    // enterText takes "8123" as typed, with no "+", so it is stored with type 129.
    t.enterText(AddressBook::Phone, u"8123"_s);
    t.setText(AddressBook::Name, anna);
    t.post();
    // Posting a new record marks it Changed, and only Changed records are sent here.
    QVERIFY(t.asBoolean(AddressBook::Changed));

    ProgressRecorder progress;
    WritePhoneBook(port, book, memoryIndex, false, progress);

    // Charset, selection, then one AT+CPBW with slot, number, type and the name as UCS2 hex.
    QCOMPARE(commands(handset), (QStringList{u"AT+CSCS=\"UCS2\""_s, selectCommand(memoryIndex),
                                             u"AT+CPBW=12,\"8123\",129,\""_s + annaHex + u"\""_s}));
    QCOMPARE(stored(handset, memory),
             (QMap<int, PhoneBookEntry>{{12, entry(u"8123"_s, 129, anna)}}));
    QCOMPARE(storedRecords(book), (QList<StoredRecord>{{12, anna, u"8123"_s, 129, false, false}}));
    QCOMPARE(book.MaxNo, 12);
    QCOMPARE(progress.messages, QStringList{u"Запись адресной книги"_s});
    // The progress maximum is the number of stored records, here 1.
    QCOMPARE(progress.maxima, QList<int>{1});
    QCOMPARE(progress.steps, 1);
    verifyCleanedUp(book);
}

// The erase of slot 3 is either answered OK or refused.
void TestPhoneBookTransfer::writeDeletedRecord_data() {
    QTest::addColumn<bool>("eraseRefused");
    QTest::newRow("erase answered OK") << false;
    QTest::newRow("erase answered with an error") << true;
}

// Erasing a deleted record. The book drops it whether or not the handset accepted the erase.
void TestPhoneBookTransfer::writeDeletedRecord() {
    QFETCH(bool, eraseRefused);
    SimulatedHandset handset(phoneWith(u"ME"_s, 4));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The error applies only to commands starting with AT+CPBW=3.
    if (eraseRefused)
        handset.applyOptions(quirks([](auto& o) { o.errorFor = {{u"AT+CPBW=3"_s, u"ERROR"_s}}; }));

    AddressBook book;
    ProgressRecorder progress;
    // A read fills the book with 1..4, all unmarked.
    ReadPhoneBook(port, book, 0, progress);
    userDelete(book, 3);
    // The deleted record is hidden, so the count drops to 3.
    QCOMPARE(book.PhoneBook.recordCount(), 3);
    // The read's commands are cleared, so only the write's commands are checked.
    handset.server().clearCommandsReceived();

    WritePhoneBook(port, book, 0, false, progress);
    // mid(2) skips the charset and selection commands. The erase is AT+CPBW= plus the slot alone,
    // with no fields.
    QCOMPARE(commands(handset).mid(2), QStringList{u"AT+CPBW=3"_s});
    // A refused erase leaves slot 3 on the handset.
    QCOMPARE(stored(handset, u"ME"_s).keys(),
             eraseRefused ? (QList<int>{1, 2, 3, 4}) : (QList<int>{1, 2, 4}));
    // Even after a refused erase, the book no longer holds record 3.
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 4}));
    verifyCleanedUp(book);
}

// A deleted record and a changed one in adjacent slots are sent in slot order, and the cursor is
// restored afterwards.
void TestPhoneBookTransfer::writeAdjacentDeletedAndChanged() {
    SimulatedHandset handset(phoneWith(u"ME"_s, 4));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);

    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 0, progress);
    userDelete(book, 2);
    userEdit(book, 3, [](MemTable& t) { t.setText(AddressBook::Name, anna); });
    // The cursor stands on record 4 before the write and comes back to it.
    QVERIFY(book.PhoneBook.locate(AddressBook::No, 4));
    // This bookmark is compared after the write, so the transfer must put the cursor back on
    // record 4.
    const MemBookmark before = book.PhoneBook.bookmark();
    handset.server().clearCommandsReceived();

    ProgressRecorder writing;
    WritePhoneBook(port, book, 0, false, writing);
    // The erase of slot 2 comes first, then the full write of slot 3 with its unchanged number and
    // the new name.
    QCOMPARE(
        commands(handset).mid(2),
        (QStringList{u"AT+CPBW=2"_s, u"AT+CPBW=3,\"89160000003\",129,\""_s + annaHex + u"\""_s}));
    // The cursor is back on record 4.
    QCOMPARE(book.PhoneBook.bookmark(), before);
    verifyCleanedUp(book);
    QCOMPARE(stored(handset, u"ME"_s).keys(), (QList<int>{1, 3, 4}));
    QCOMPARE(stored(handset, u"ME"_s)[3].name, anna);
    QCOMPARE(storedNumbers(book), (QList<int>{1, 3, 4}));
    for (const StoredRecord& r : storedRecords(book))
        QVERIFY(!r.changed);
    // Every stored record is counted and stepped, the deleted one included.
    QCOMPARE(writing.maxima, QList<int>{4});
    // Four records counted, one of them deleted. Records with nothing to send still take a step.
    QCOMPARE(writing.steps, 4);
}

// With no record marked, a write sends only the charset and selection commands, with no range
// query and no AT+CPBW.
void TestPhoneBookTransfer::writeNothingChangedSendsOnlySelections() {
    SimulatedHandset handset(phoneWith(u"SM"_s, 3));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 1, progress);
    handset.server().clearCommandsReceived();
    WritePhoneBook(port, book, 1, false, progress);
    // Exactly two commands reached the handset.
    QCOMPARE(commands(handset), (QStringList{u"AT+CSCS=\"UCS2\""_s, selectCommand(1)}));
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 3}));
    verifyCleanedUp(book);
}

// The same 12-character name is written to SIM and to handset memory.
void TestPhoneBookTransfer::writeSimNameCut_data() {
    QTest::addColumn<int>("memoryIndex");
    QTest::addColumn<QString>("sentName");
    // The name that is cut for SIM.
    const QString name = u"Александрина"_s; // 12 characters
    // SM (index 1) receives only the first 9 characters.
    QTest::newRow("SIM: first 9 characters") << 1 << name.left(9);
    QTest::newRow("handset memory: whole name") << 0 << name;
}

void TestPhoneBookTransfer::writeSimNameCut() {
    QFETCH(int, memoryIndex);
    QFETCH(QString, sentName);
    const QString name = u"Александрина"_s;
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    MemTable& t = book.PhoneBook;
    t.append();
    t.setText(AddressBook::Name, name);
    t.enterText(AddressBook::Phone, u"+79160000000"_s);
    t.post();
    ProgressRecorder progress;
    // A fresh single record, numbered 1.
    WritePhoneBook(port, book, memoryIndex, false, progress);

    const QString hex = UCS2HexEncode(sentName);
    // Four hex digits per character, so the 9-character SIM name gives 36.
    QCOMPARE(hex.size(), sentName.size() * 4);
    QCOMPARE(commands(handset).last(), u"AT+CPBW=1,\"79160000000\",145,\"%1\""_s.arg(hex));
    QCOMPARE(stored(handset, memoryName(memoryIndex))[1].name, sentName);
    // The book keeps the whole name. Only the text sent is shortened.
    QCOMPARE(storedRecords(book).first().name, name);
}

// A record with a name but no number is written with an empty number and type 0.
void TestPhoneBookTransfer::writeEmptyNumberWithTypeZero() {
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    MemTable& t = book.PhoneBook;
    t.append();
    t.setText(AddressBook::Name, anna);
    t.post();
    ProgressRecorder progress;
    WritePhoneBook(port, book, 0, false, progress);
    // Empty quotes for the number, then type 0.
    QCOMPARE(commands(handset).last(), u"AT+CPBW=1,\"\",0,\""_s + annaHex + u"\""_s);
    QCOMPARE(stored(handset, u"ME"_s)[1], entry(QString(), 0, anna));
    // The write clears the record's Changed mark.
    QVERIFY(!storedRecords(book).first().changed);
}

// A stored international number goes out without "+", with type 145.
void TestPhoneBookTransfer::writeInternationalNumber() {
    // Record 5, stored 12345 with type 145, Анна: the "+" travels as the type.
    SimulatedHandset handset(HandsetState::empty());
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();
    AddressBook book;
    // The fourth value is the stored type. Here it is 145 for the number 12345.
    takeIn(book, {{5, anna, u"12345"_s, 145}});
    // Setting the same name again marks the record changed, so that it is sent.
    userEdit(book, 5, [](MemTable& t) { t.setText(AddressBook::Name, anna); });
    ProgressRecorder progress;
    WritePhoneBook(port, book, 0, false, progress);
    // The number is sent as stored, 12345, and type 145 carries the international form.
    QCOMPARE(commands(handset).last(), u"AT+CPBW=5,\"12345\",145,\""_s + annaHex + u"\""_s);
}

// --- Synchronising -------------------------------------------------------------

void TestPhoneBookTransfer::synchroniseExample() {
    // The memory has five slots, all in use; the book holds 1, 2 and 4.
    SimulatedHandset handset(phoneWith(u"ME"_s, 5, 5));
    // ME has capacity 5 with all five slots used.
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    // Rows without a type are written with 129, as the expected commands show. Record 2 carries
    // 145.
    takeIn(book, {{1, u"Один"_s, u"111"_s}, {2, u"Два"_s, u"222"_s, 145}, {4, anna, u"444"_s}});
    ProgressRecorder progress;
    // wholeRange true walks every slot of the range, whether or not a record is marked.
    WritePhoneBook(port, book, 0, true, progress);

    // After the range query, slots 1..5 go in order. Slots 3 and 5 have no record and are erased
    // with a bare AT+CPBW.
    QCOMPARE(
        commands(handset),
        (QStringList{u"AT+CSCS=\"UCS2\""_s, selectCommand(0), u"AT+CPBR=?"_s,
                     u"AT+CPBW=1,\"111\",129,\"%1\""_s.arg(UCS2HexEncode(u"Один")),
                     u"AT+CPBW=2,\"222\",145,\"%1\""_s.arg(UCS2HexEncode(u"Два")), u"AT+CPBW=3"_s,
                     u"AT+CPBW=4,\"444\",129,\""_s + annaHex + u"\""_s, u"AT+CPBW=5"_s}));
    QCOMPARE(stored(handset, u"ME"_s),
             (QMap<int, PhoneBookEntry>{{1, entry(u"111"_s, 129, u"Один"_s)},
                                        {2, entry(u"222"_s, 145, u"Два"_s)},
                                        {4, entry(u"444"_s, 129, anna)}}));
    // Capacity is taken from the range reply, here 5.
    QCOMPARE(book.Capacity, 5);
    // MaxNo becomes 4, the highest record number.
    QCOMPARE(book.MaxNo, 4);
    // The last progress maximum is the number of slots, and each slot takes a step.
    QCOMPARE(progress.maxima.last(), 5);
    QCOMPARE(progress.steps, 5);
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 4}));
    verifyCleanedUp(book);
}

// Range 1..3 in SM. A record numbered 7 lies beyond it.
void TestPhoneBookTransfer::synchroniseLeavesRecordAboveLastIndex() {
    // SM has no entries and capacity 3.
    SimulatedHandset handset(phoneWith(u"SM"_s, 0, 3));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    takeIn(book, {{2, u"Два"_s, u"222"_s}});
    // append numbers the record 3, then setInteger moves it to 7.
    book.PhoneBook.append(); // numbered 3 by the book, then moved above the range
    book.PhoneBook.setInteger(AddressBook::No, 7);
    book.PhoneBook.setText(AddressBook::Name, u"Семь"_s);
    book.PhoneBook.post();

    ProgressRecorder progress;
    // Synchronising SM.
    WritePhoneBook(port, book, 1, true, progress);
    // mid(3) skips charset, selection and the range query. Slots 1 and 3 are erased and slot 2 is
    // written.
    QCOMPARE(
        commands(handset).mid(3),
        (QStringList{u"AT+CPBW=1"_s, u"AT+CPBW=2,\"222\",129,\"%1\""_s.arg(UCS2HexEncode(u"Два")),
                     u"AT+CPBW=3"_s}));
    QCOMPARE(book.Capacity, 3);
    // Record 7 was never sent. It keeps its Changed mark, an empty phone and type 0.
    QCOMPARE(storedRecords(book), (QList<StoredRecord>{{2, u"Два"_s, u"222"_s, 129, false, false},
                                                       {7, u"Семь"_s, QString(), 0, true, false}}));
    QCOMPARE(stored(handset, u"SM"_s).keys(), QList<int>{2});
}

// wholeRange chooses synchronise or write-changed. onHandset is the name expected in slot 1.
void TestPhoneBookTransfer::twoRecordsSharingANumber_data() {
    QTest::addColumn<bool>("wholeRange");
    QTest::addColumn<QString>("onHandset");
    QTest::addColumn<bool>("secondChanged");
    QTest::newRow("synchronise: the first one, the other unsent") << true << u"Первая"_s << true;
    QTest::newRow("write changed: both, the later one stays") << false << u"Вторая"_s << false;
}

// Two records share No 1, and the mode decides which one the handset keeps.
void TestPhoneBookTransfer::twoRecordsSharingANumber() {
    QFETCH(bool, wholeRange);
    QFETCH(QString, onHandset);
    QFETCH(bool, secondChanged);

    SimulatedHandset handset(phoneWith(u"ME"_s, 0, 2));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    handset.server().clearCommandsReceived();

    AddressBook book;
    // Resetting MaxNo to 0 before each append gives both records No 1.
    for (const QString& name : {u"Первая"_s, u"Вторая"_s}) {
        book.MaxNo = 0;
        book.PhoneBook.append();
        book.PhoneBook.setText(AddressBook::Name, name);
        book.PhoneBook.post();
    }
    // Both numbered 1.
    QCOMPARE(storedNumbers(book), (QList<int>{1, 1}));
    ProgressRecorder progress;
    // Write-changed sends both records to slot 1, the second over the first. Synchronise sends
    // only the first.
    WritePhoneBook(port, book, 0, wholeRange, progress);

    // Either way the handset holds only slot 1.
    QCOMPARE(stored(handset, u"ME"_s).keys(), QList<int>{1});
    QCOMPARE(stored(handset, u"ME"_s)[1].name, onHandset);
    const QList<StoredRecord> records = storedRecords(book);
    QCOMPARE(records.size(), 2);
    QVERIFY(!records[0].changed);
    // Synchronise leaves the second record marked, because it was never sent.
    QCOMPARE(records[1].changed, secondChanged);
}

// A deleted record is erased during synchronise at its slot's turn.
void TestPhoneBookTransfer::synchroniseErasesDeletedRecord() {
    SimulatedHandset handset(phoneWith(u"ME"_s, 3, 3));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 0, progress);
    userDelete(book, 2);
    handset.server().clearCommandsReceived();

    // Slots 1..3 are each walked once.
    WritePhoneBook(port, book, 0, true, progress);
    // Index 4 is slot 2's command, after charset, selection, the range query and slot 1.
    QCOMPARE(commands(handset).at(4), u"AT+CPBW=2"_s);
    QCOMPARE(stored(handset, u"ME"_s).keys(), (QList<int>{1, 3}));
    QCOMPARE(storedNumbers(book), (QList<int>{1, 3}));
    verifyCleanedUp(book);
}

// Capacity 6 with five entries.
void TestPhoneBookTransfer::synchroniseSendsNewRecordOverDeletedOne() {
    SimulatedHandset handset(phoneWith(u"ME"_s, 5, 6));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    AddressBook book;
    ProgressRecorder progress;
    ReadPhoneBook(port, book, 0, progress);
    // Record 5 deleted (MaxNo back to 4), then a new record takes number 5.
    userDelete(book, 5);
    // highestShownNo skips the hidden record, so MaxNo goes from 5 to 4 and the new record takes
    // No 5.
    book.MaxNo = book.highestShownNo();
    book.PhoneBook.append();
    book.PhoneBook.setText(AddressBook::Name, u"Новая"_s);
    book.PhoneBook.enterText(AddressBook::Phone, u"+7495"_s);
    book.PhoneBook.post();
    // The hidden deleted record 5 is still listed, next to the new 5.
    QCOMPARE(storedNumbers(book), (QList<int>{1, 2, 3, 4, 5, 5}));
    handset.server().clearCommandsReceived();

    WritePhoneBook(port, book, 0, true, progress);
    // Among the slot commands, index 4 is slot 5. It carries the new record, with the number sent
    // without "+" and type 145.
    QCOMPARE(commands(handset).mid(3).at(4),
             u"AT+CPBW=5,\"7495\",145,\"%1\""_s.arg(UCS2HexEncode(u"Новая")));
    QCOMPARE(stored(handset, u"ME"_s).value(5), entry(u"7495"_s, 145, u"Новая"_s));
    // The deleted record went with its slot; the new one is sent and unmarked.
    const QList<StoredRecord> records = storedRecords(book);
    // Five records remain, because the deleted one went with its slot.
    QCOMPARE(records.size(), 5);
    QCOMPARE(records.last(), (StoredRecord{5, u"Новая"_s, u"7495"_s, 145, false, false}));
    verifyCleanedUp(book);
}

// --- Failures and clean-up -----------------------------------------------------

void TestPhoneBookTransfer::writeFailures_data() {
    // Rows cover charset and memory failures in both modes, and range failures only when
    // synchronising.
    QTest::addColumn<bool>("wholeRange");
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("sent"); // every command of the write

    const QString cscs = u"AT+CSCS=\"UCS2\""_s;
    const QString cpbs = selectCommand(0);
    const QString range = u"AT+CPBR=?"_s;
    // Charset and memory failures are added once for write and once for synchronise.
    for (const bool whole : {false, true}) {
        const char* kind = whole ? "synchronise" : "write";
        QTest::addRow("%s: charset refused", kind) << whole << quirks([](auto& o) {
            o.errorFor = {{u"AT+CSCS"_s, u"ERROR"_s}};
        }) << charsetRefused << QStringList{cscs};
        QTest::addRow("%s: memory refused", kind) << whole << quirks([](auto& o) {
            o.errorFor = {{u"AT+CPBS"_s, u"ERROR"_s}};
        }) << writeMemoryRefused << QStringList{cscs, cpbs};
    }
    // A write of changed records sends no range query, so these rows exist only for synchronise.
    QTest::newRow("synchronise: range query refused") << true << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"ERROR"_s}};
    }) << unsupported << QStringList{cscs, cpbs, range};
    QTest::newRow("synchronise: no +CPBR line, no slot touched") << true << quirks([](auto& o) {
        o.errorFor = {{u"AT+CPBR=?"_s, u"OK"_s}};
    }) << noRange << QStringList{cscs, cpbs, range};
    // Without parentheses in the range reply, the text read as the last index is "5,40,30". The
    // conversion message is the error.
    QTest::newRow("synchronise: last index not a number")
        << true << quirks([](auto& o) { o.rangeShape = RangeShape::NoParentheses; })
        << u"'5,40,30' is not a valid integer value"_s << QStringList{cscs, cpbs, range};
}

// A failure before any slot is written must leave the handset, the book and the cursor exactly as
// they were.
void TestPhoneBookTransfer::writeFailures() {
    QFETCH(bool, wholeRange);
    QFETCH(HandsetOptions, options);
    QFETCH(QString, error);
    QFETCH(QStringList, sent);

    // Five entries in ME with capacity 5.
    const HandsetState state = phoneWith(u"ME"_s, 5, 5);
    SimulatedHandset handset(state);
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // Options are applied after the port is open.
    handset.applyOptions(options);
    handset.server().clearCommandsReceived();

    AddressBook book;
    // Records 1..4; record 1 is then edited and record 2 deleted.
    takeIn(book, numbered(1, 4));
    userEdit(book, 1, [](MemTable& t) { t.setText(AddressBook::Name, anna); });
    userDelete(book, 2);
    QVERIFY(book.PhoneBook.locate(AddressBook::No, 3));
    const MemBookmark before = book.PhoneBook.bookmark();
    const QList<StoredRecord> records = storedRecords(book);

    ProgressRecorder progress;
    QCOMPARE(failureOf([&] { WritePhoneBook(port, book, 0, wholeRange, progress); }), error);
    QCOMPARE(commands(handset), sent);
    // The handset state is compared as a whole, so no slot was written or erased.
    QCOMPARE(handset.server().state(), state);
    // Capacity stays unset even in synchronise mode.
    QCOMPARE(book.Capacity, AddressBook::NoLimit);
    QCOMPARE(book.PhoneBook.bookmark(), before);
    verifyCleanedUp(book);
    // The deleted record is hidden again, with three records shown.
    QCOMPARE(book.PhoneBook.recordCount(), 3); // the deleted record is hidden again
    QCOMPARE(storedRecords(book), records);
    QCOMPARE(progress.steps, 0);
}

// A refused write in each mode.
void TestPhoneBookTransfer::refusedEntryStopsTheWrite_data() {
    QTest::addColumn<bool>("wholeRange");
    QTest::newRow("write changed") << false;
    QTest::newRow("synchronise") << true;
}

// Four new records go to slots 1..4, and the write of slot 3 is refused.
void TestPhoneBookTransfer::refusedEntryStopsTheWrite() {
    QFETCH(bool, wholeRange);
    // ME is empty with capacity 5.
    SimulatedHandset handset(phoneWith(u"ME"_s, 0, 5));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The trailing comma matches a full write of slot 3, not a bare erase.
    handset.applyOptions(quirks([](auto& o) { o.errorFor = {{u"AT+CPBW=3,"_s, u"ERROR"_s}}; }));

    AddressBook book;
    book.PhoneBook.append();
    book.PhoneBook.setText(AddressBook::Name, u"Один"_s);
    book.PhoneBook.post();
    // Records 2..4 continue the numbering after 1.
    for (int i = 2; i <= 4; ++i) {
        book.PhoneBook.append();
        book.PhoneBook.setText(AddressBook::Name, u"Запись %1"_s.arg(i));
        book.PhoneBook.post();
    }
    // The cursor goes to the first record, and the failure must return it there.
    book.PhoneBook.first();
    const MemBookmark before = book.PhoneBook.bookmark();

    ProgressRecorder progress;
    QCOMPARE(failureOf([&] { WritePhoneBook(port, book, 0, wholeRange, progress); }), entryRefused);
    // Slots 1 and 2 were written before the refusal.
    QCOMPARE(stored(handset, u"ME"_s).keys(), (QList<int>{1, 2}));
    // The refused write was the last command, so nothing followed it.
    QCOMPARE(commands(handset).last().left(10), u"AT+CPBW=3,"_s);
    // Written records lose their marks; the refused one and those not reached
    // keep theirs, so a later write sends them again.
    QList<bool> changed;
    for (const StoredRecord& r : storedRecords(book))
        changed.append(r.changed);
    // Records 1 and 2 lose their marks. Records 3 and 4 keep theirs.
    QCOMPARE(changed, (QList<bool>{false, false, true, true}));
    QCOMPARE(book.PhoneBook.bookmark(), before);
    verifyCleanedUp(book);
    // Synchronise has already set Capacity from the range reply before the failure.
    if (wholeRange)
        QCOMPARE(book.Capacity, 5);
}

// The line drops after two entry answers, in each mode.
void TestPhoneBookTransfer::writeHangUp_data() {
    QTest::addColumn<bool>("wholeRange");
    // Lines sent before the entries' answers: the selections' OKs and, when
    // synchronising, the range line and its OK.
    QTest::addColumn<int>("linesBefore");
    // Two selection OKs for write-changed, plus the range line and its OK for synchronise.
    QTest::newRow("write changed") << false << 2;
    QTest::newRow("synchronise") << true << 2 + 2;
}

// Six records, the last deleted, and the line drops after two entries.
void TestPhoneBookTransfer::writeHangUp() {
    QFETCH(bool, wholeRange);
    QFETCH(int, linesBefore);
    // ME is empty with capacity 6.
    SimulatedHandset handset(phoneWith(u"ME"_s, 0, 6));
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    // The answers to the first two entries get through, then the line drops.
    handset.applyOptions(quirks([&](auto& o) { o.hangUpAfterLines = linesBefore + 2; }));

    // Records 1..6 are new and so marked changed.
    AddressBook book;
    for (int i = 1; i <= 6; ++i) {
        book.PhoneBook.append();
        book.PhoneBook.setText(AddressBook::Name, u"Запись %1"_s.arg(i));
        book.PhoneBook.post();
    }
    // Record 6 is deleted and hidden but still stored.
    userDelete(book, 6);

    ProgressRecorder progress;
    // A dropped line during writing reports entryRefused, not readFailed.
    QCOMPARE(failureOf([&] { WritePhoneBook(port, book, 0, wholeRange, progress); }), entryRefused);
    // The port is closed after the drop.
    QVERIFY(!port.Opened());
    QCOMPARE(stored(handset, u"ME"_s).keys(), (QList<int>{1, 2}));
    // Nothing after the drop counts as sent: the rest keep their marks, and the
    // deleted record stays (hidden) for a later write to erase.
    const QList<StoredRecord> records = storedRecords(book);
    // All six records remain, including the hidden deleted one.
    QCOMPARE(records.size(), 6);
    QList<bool> changed;
    for (const StoredRecord& r : records)
        changed.append(r.changed);
    QCOMPARE(changed, (QList<bool>{false, false, true, true, true, true}));
    QVERIFY(records.last().deleted);
    // Five are shown, because record 6 stays hidden.
    QCOMPARE(book.PhoneBook.recordCount(), 5);
    verifyCleanedUp(book);
}

// A silent erase ends the synchronise with entryRefused, and the records not yet reached keep
// their marks.
void TestPhoneBookTransfer::silentHandsetStopsTheErasing() {
    // Erasing answers do not matter, but a handset that no longer answers at
    // all would hold every further slot for the whole timeout (25 s here).
    SimulatedHandset handset(phoneWith(u"ME"_s, 4, 4));
    // Four entries in ME with capacity 4.
    START_HANDSET(handset);
    TCOMPort port(handset.port(), 115200);
    AddressBook book;
    ProgressRecorder progress;
    // The read fills the book with 1..4.
    ReadPhoneBook(port, book, 0, progress);
    userDelete(book, 2);
    userEdit(book, 4, [](MemTable& t) { t.setText(AddressBook::Name, anna); });
    // Only the erase of slot 2 gets no answer.
    handset.applyOptions(quirks([](auto& o) { o.silentFor = {u"AT+CPBW=2"_s}; }));
    handset.server().clearCommandsReceived();

    // The silent erase fails the synchronise.
    QCOMPARE(failureOf([&] { WritePhoneBook(port, book, 0, true, progress); }), entryRefused);
    // Only two slot commands were sent: the write of slot 1, then the unanswered erase of slot 2.
    QCOMPARE(commands(handset).mid(3).size(), 2); // slot 1, then slot 2 unanswered
    // Record 2 keeps both its changed and deleted marks.
    QCOMPARE(storedRecords(book)[1],
             (StoredRecord{2, u"Запись 2"_s, u"89160000002"_s, 129, true, true}));
    QVERIFY(storedRecords(book)[3].changed);
    // Slot 2 stays on the handset.
    QCOMPARE(stored(handset, u"ME"_s).keys(), (QList<int>{1, 2, 3, 4}));
    verifyCleanedUp(book);
}

// Generates a main that runs every slot without a GUI application. The .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPhoneBookTransfer)
#include "test_phonebooktransfer.moc"
