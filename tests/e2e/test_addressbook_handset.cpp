#include "link/CodePage.h"
#include "link/SerialLine.h"
#include "link/TCOMPort.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/SimulatedHandset.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QTableView>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// ME with 10 slots, SM with 5 slots and names of up to 14 characters.
HandsetState phone() {
    HandsetState s = HandsetState::empty();
    PhoneMemory& me = s.memories[u"ME"_s];
    me.capacity = 10;
    me.entries.insert(1, {u"79161234501"_s, 145, u"Анна Петровна Сидорова"_s, {}});
    me.entries.insert(2, {u"2345678"_s, 129, u"Bob"_s, {}});
    me.entries.insert(7, {u"12345"_s, 129, u"Анна"_s, {}});
    PhoneMemory& sm = s.memories[u"SM"_s];
    sm.capacity = 5;
    sm.maxNameLength = 14;
    sm.entries.insert(1, {u"0600"_s, 129, u"Voice"_s, {}});
    return s;
}

QStringList shown(const TAddrBookFrame& frame) {
    QStringList rows;
    for (int row = 0; row < frame.PhoneBook.recordCount(); ++row) {
        const MemRecord r = frame.PhoneBook.recordAt(row);
        rows << r.asText(AddressBook::No) + u'|' + r.asText(AddressBook::Name) + u'|' +
                    r.displayText(AddressBook::Phone) +
                    (r.asBoolean(AddressBook::Changed) ? u"*"_s : QString());
    }
    return rows;
}

QStringList stored(const HandsetState& state, const QString& memory) {
    QStringList rows;
    const auto& entries = state.memories.value(memory).entries;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        rows << u"%1|%2|%3|%4"_s.arg(it.key()).arg(it->name, it->number).arg(it->type);
    return rows;
}

} // namespace

class TestAddressBookHandset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void readCopyWriteRestart();
    void replaceAsksOnlyOverRecords();
    void enablingFollowsTheHandset();
    void synchroniseLearnsCapacity();
    void failuresAreShownAndCleanedUp_data();
    void failuresAreShownAndCleanedUp();
    void csvFilesThroughThePanel();
    void cutShortReadIsAnError_data();
    void cutShortReadIsAnError();
    void deletingMarksTheSelectedRecordAmongEqualNumbers();
    void editInProgressIsWritten_data();
    void editInProgressIsWritten();

private:
    TfrmMain& start();
    void expectOnlyBox(const QString& text);

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
};

void TestAddressBookHandset::init() {
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>(phone());
    START_HANDSET(*m_handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
}

void TestAddressBookHandset::cleanup() {
    QStringList boxes;
    if (m_program) {
        m_program->stop();
        boxes = m_program->dialogs.boxes;
    }
    // Gone before the check, so that a failing test leaves nothing to the next.
    m_program.reset();
    m_handset.reset();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u" | ")));
}

TfrmMain& TestAddressBookHandset::start() {
    TfrmMain& w = m_program->start();
    [&] { QVERIFY(w.Port->Connected()); }();
    return w;
}

void TestAddressBookHandset::expectOnlyBox(const QString& text) {
    QCOMPARE(m_program->dialogs.boxes, QStringList{text});
    m_program->dialogs.boxes.clear();
}

void TestAddressBookHandset::readCopyWriteRestart() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TAddrBookFrame& right = *w.RightFrame;
    TRIGGER(left.AC_READ_BOOK);
    TRIGGER(right.AC_READ_BOOK);
    QCOMPARE(shown(left), (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s,
                                       u"2|Bob|2345678"_s, u"7|Анна|12345"_s}));
    QCOMPARE(left.MaxNo, 7);
    QCOMPARE(shown(right), QStringList{u"1|Voice|0600"_s});
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());

    // Two records go to the SIM: one over its slot 1, one new.
    left.TableView->selectionModel()->clearSelection();
    for (int row : {0, 1})
        left.TableView->selectionModel()->select(left.PhoneTableDS->index(row, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
    TRIGGER(w.acLeftToRight);
    QCOMPARE(shown(right),
             (QStringList{u"1|Анна Петровна Сидорова|+79161234501*"_s, u"2|Bob|2345678*"_s}));
    TRIGGER(right.AC_WRITE_BOOK);
    // The SIM takes names of 9 characters; the table keeps the whole name.
    QCOMPARE(stored(m_handset->server().state(), u"SM"_s),
             (QStringList{u"1|Анна Петр|79161234501|145"_s, u"2|Bob|2345678|129"_s}));
    QCOMPARE(shown(right),
             (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s, u"2|Bob|2345678"_s}));

    TfrmMain& again = m_program->restart();
    QCOMPARE(shown(*again.RightFrame),
             (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s, u"2|Bob|2345678"_s}));
    QCOMPARE(shown(*again.LeftFrame).size(), 3);
    QCOMPARE(stored(m_handset->server().state(), u"ME"_s).size(), 3);
}

void TestAddressBookHandset::replaceAsksOnlyOverRecords() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TRIGGER(left.AC_READ_BOOK);
    QVERIFY(m_program->dialogs.boxes.isEmpty()); // an empty table: nothing to ask
    left.PhoneBook.first();
    left.PhoneBook.edit();
    left.PhoneBook.setText(AddressBook::Name, u"Правка"_s);
    left.PhoneBook.post();
    const QStringList edited = shown(left);

    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(left.AC_READ_BOOK);
    expectOnlyBox(u"Чтение: Открытая адресная книга будет удалена. Продолжить?"_s);
    QCOMPARE(shown(left), edited);
    QCOMPARE(left.MaxNo, 7);

    // "Дополнить" from the handset replaces the table too: with a change not
    // yet written it asks the same question; No keeps the change.
    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(left.AC_READ_ADD);
    expectOnlyBox(u"Чтение: Открытая адресная книга будет удалена. Продолжить?"_s);
    QCOMPARE(shown(left), edited);
    TRIGGER(left.AC_READ_ADD);
    expectOnlyBox(u"Чтение: Открытая адресная книга будет удалена. Продолжить?"_s);
    QCOMPARE(shown(left).first(), u"1|Анна Петровна Сидорова|+79161234501"_s);

    // Nothing unwritten, nothing asked; a record marked deleted (hidden) counts.
    TRIGGER(left.AC_READ_ADD);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
    left.PhoneBook.last();
    left.PhoneBook.edit();
    left.PhoneBook.setBoolean(AddressBook::Deleted, true);
    left.PhoneBook.post();
    QCOMPARE(shown(left).size(), 2);
    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(left.AC_READ_ADD);
    expectOnlyBox(u"Чтение: Открытая адресная книга будет удалена. Продолжить?"_s);
    QCOMPARE(shown(left).size(), 2);
}

void TestAddressBookHandset::enablingFollowsTheHandset() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    const auto enabled = [&] {
        runUpdateHandlers();
        return QList<bool>{left.AC_READ_BOOK->isEnabled(), left.AC_WRITE_BOOK->isEnabled(),
                           left.AC_SYNCRO->isEnabled()};
    };
    QCOMPARE(enabled(), (QList<bool>{true, true, false})); // nothing to synchronise yet
    TRIGGER(left.AC_READ_BOOK);
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    left.pbSelect->setCurrentIndex(2);
    QCOMPARE(enabled(), (QList<bool>{true, true, false}));
    left.pbSelect->setCurrentIndex(0);
    // A handset that stops answering disables them at the next keep-alive.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    w.Port->KeepAlive();
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
}

void TestAddressBookHandset::synchroniseLearnsCapacity() {
    TfrmMain& w = start();
    TAddrBookFrame& right = *w.RightFrame;
    TRIGGER(right.AC_READ_BOOK);
    right.PhoneBook.first();
    right.PhoneBook.edit();
    right.PhoneBook.setText(AddressBook::Name, u"Автоответ"_s);
    for (int no : {2, 4}) {
        right.PhoneBook.append();
        right.PhoneBook.setInteger(AddressBook::No, no);
        right.PhoneBook.enterText(AddressBook::Phone, u"+7000%1"_s.arg(no));
        right.PhoneBook.setText(AddressBook::Name, u"Слот %1"_s.arg(no));
    }
    right.PhoneBook.post();
    // Slot 3 holds an entry the table does not know: synchronising erases it.
    HandsetState s = m_handset->server().state();
    s.memories[u"SM"_s].entries.insert(3, {u"333"_s, 129, u"Лишний"_s, {}});
    m_handset->server().setState(s);

    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(right.AC_SYNCRO);
    expectOnlyBox(u"Синхронизация: Вы уверены что хотите синхронизировать адресные книги?\n"
                  u"Все записи в телефоне будут уничтожены"_s);
    QCOMPARE(stored(m_handset->server().state(), u"SM"_s).size(), 2);

    TRIGGER(right.AC_SYNCRO);
    m_program->dialogs.boxes.clear();
    QCOMPARE(
        stored(m_handset->server().state(), u"SM"_s),
        (QStringList{u"1|Автоответ|0600|129"_s, u"2|Слот 2|70002|145"_s, u"4|Слот 4|70004|145"_s}));
    QCOMPARE(right.Capacity, 5);
    QCOMPARE(shown(right).filter(u"*"_s), QStringList());

    // Room is left for slot 5 only.
    right.MaxNo = 4;
    TRIGGER(right.MI_ADD_RECORD);
    right.PhoneBook.setText(AddressBook::Name, u"Пятый"_s);
    right.PhoneBook.post();
    QCOMPARE(right.MaxNo, 5);
    TRIGGER(right.MI_ADD_RECORD);
    expectOnlyBox(u"Остутствие места: В адресной книге нет места"_s);
    QCOMPARE(right.PhoneBook.state(), MemTable::State::Browse);
}

void TestAddressBookHandset::failuresAreShownAndCleanedUp_data() {
    QTest::addColumn<QString>("failing"); // the command prefix the handset refuses
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("message");
    QTest::newRow("read: character set")
        << u"AT+CSCS"_s << false
        << u"Не могу установить кодировку UCS2 для чтения записной книжки."_s;
    QTest::newRow("read: memory") << u"AT+CPBS"_s << false
                                  << u"Ошибка при выборе адресной книги."_s;
    QTest::newRow("read: range") << u"AT+CPBR=?"_s << false
                                 << u"Телефон не поддерживает чтение адресной книги."_s;
    QTest::newRow("write: memory")
        << u"AT+CPBS"_s << true << u"Ошибка при выборе записной книжки."_s;
    QTest::newRow("write: entry") << u"AT+CPBW"_s << true << u"Ошибка при записи книги."_s;
}

void TestAddressBookHandset::failuresAreShownAndCleanedUp() {
    QFETCH(QString, failing);
    QFETCH(bool, writing);
    QFETCH(QString, message);
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TRIGGER(left.AC_READ_BOOK);
    left.PhoneBook.first();
    left.PhoneBook.edit();
    left.PhoneBook.setText(AddressBook::Name, u"Изменено"_s);
    left.PhoneBook.post();
    m_handset->setOptions([&](HandsetOptions& o) {
        o.errorFor = {ForcedReply{failing, u"ERROR"_s}};
    });

    m_program->dialogs.answers = {Dialogs::Yes, Dialogs::Ok};
    TRIGGER(writing ? left.AC_WRITE_BOOK : left.AC_READ_BOOK);
    const QStringList boxes = m_program->dialogs.boxes;
    m_program->dialogs.boxes.clear();
    QCOMPARE(boxes.last(), u"Kelvor: Адресная книга: "_s + message);
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!left.Loading);
    QVERIFY(!left.PhoneBook.updatesSuspended());
    QVERIFY(left.PhoneBook.isFilterAttached());
    if (writing) // nothing leaves the table
        QCOMPARE(shown(left).size(), 3);
    else
        QCOMPARE(shown(left), QStringList()); // "Заменить" emptied it first
}

void TestAddressBookHandset::csvFilesThroughThePanel() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TAddrBookFrame& right = *w.RightFrame;
    TRIGGER(left.AC_READ_BOOK);
    left.PhoneBook.last();
    left.PhoneBook.edit();
    left.PhoneBook.setText(AddressBook::Name, u"Zoë 日本"_s); // no Windows-1251 for these
    left.PhoneBook.post();
    left.pbSelect->setCurrentIndex(TAddrBookFrame::CsvFile);
    const QString path = m_program->profile.root() + u"/book.csv"_s;

    // Answered No: nothing is written.
    m_program->dialogs.paths = {path};
    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(left.AC_WRITE_BOOK);
    QCOMPARE(m_program->dialogs.boxes.size(), 2);
    QVERIFY(m_program->dialogs.boxes[1].contains(u"(1)"_s));
    QVERIFY(!QFileInfo::exists(path));
    m_program->dialogs.boxes.clear();

    m_program->dialogs.paths = {path};
    TRIGGER(left.AC_WRITE_BOOK);
    m_program->dialogs.boxes.clear();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(
        CodePage::fromBytes(file.readAll()),
        u"1\tАнна Петровна Сидорова\t+79161234501\r\n2\tBob\t2345678\r\n7\tZo? ??\t12345\r\n"_s);

    // The other panel loads it; a cancelled dialog changes nothing.
    right.pbSelect->setCurrentIndex(TAddrBookFrame::CsvFile);
    TRIGGER(right.AC_READ_ADD);
    QCOMPARE(m_program->dialogs.boxes, QStringList{u"open: Загрузить адресную книгу из файла"_s});
    m_program->dialogs.boxes.clear();
    QVERIFY(right.PhoneBook.isEmpty());
    m_program->dialogs.paths = {path};
    TRIGGER(right.AC_READ_ADD);
    m_program->dialogs.boxes.clear();
    QCOMPARE(shown(right), (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s,
                                        u"2|Bob|2345678"_s, u"7|Zo? ??|12345"_s}));
    QCOMPARE(right.MaxNo, 7);
    QCOMPARE(right.Capacity, AddressBook::NoLimit);
}

void TestAddressBookHandset::cutShortReadIsAnError_data() {
    QTest::addColumn<HandsetOptions>("options");
    QTest::addColumn<qint64>("replyLimit");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<int>("delivered"); // records shown afterwards; -1: as the reads fall
    const qint64 noSizeBound = SerialLine::DefaultReplyLimit;
    const int noTimeBound = SerialLine::DefaultExchangeTimeLimit;
    // After OK, OK, the range and its OK, six entries; then the handset falls
    // silent for longer than the reply timeout.
    QTest::newRow("handset pauses longer than the reply timeout") << quirks([](auto& o) {
        o.stallAfterLines = 4 + 6;
        o.stallMs = TCOMPort::CommandTimeout + 1500;
    }) << noSizeBound << noTimeBound << 6;
    // The read gives up at its time bound, past a keep-alive's tick, while the
    // rest trickles in, each piece well within a keep-alive's wait: a
    // keep-alive starting then would take the rest and its OK for its own
    // answer and clear the failure.
    QTest::newRow("reply cut by the exchange's time bound") << quirks([](auto& o) {
        o.chunkBytes = 40;
        o.chunkGapMs = 80;
    }) << noSizeBound << TCOMPort::KeepAliveInterval + 500 << -1;
    QTest::newRow("reply cut by the exchange's size bound")
        << HandsetOptions{} << qint64(600) << noTimeBound << -1;
}

void TestAddressBookHandset::cutShortReadIsAnError() {
    QFETCH(HandsetOptions, options);
    QFETCH(qint64, replyLimit);
    QFETCH(int, timeLimit);
    QFETCH(int, delivered);
    HandsetState s = phone();
    PhoneMemory& me = s.memories[u"ME"_s];
    me.capacity = 100;
    for (int i = 1; i <= 100; ++i)
        me.entries.insert(
            i, {u"8916000000"_s + QString::number(i), 129, u"Запись номер %1"_s.arg(i), {}});
    m_handset->server().setState(s);
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    w.Port->SetExchangeLimits(replyLimit, timeLimit);
    m_handset->applyOptions(options);
    m_handset->server().clearCommandsReceived();

    TRIGGER(left.AC_READ_BOOK);
    expectOnlyBox(u"Kelvor: Адресная книга: Не удалось прочитать адресную книгу."_s);
    // What arrived stays, but no part passes for the whole book.
    if (delivered >= 0)
        QCOMPARE(shown(left).size(), delivered);
    QVERIFY(shown(left).size() < 100);
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!left.Loading);
    // The keep-alive kept away while the read held the channel.
    QCOMPARE(m_handset->server().commandsReceived(),
             (QStringList{u"AT+CSCS=\"UCS2\""_s, u"AT+CPBS=\"ME\""_s, u"AT+CPBR=?"_s,
                          u"AT+CPBR=1,100"_s}));
}

void TestAddressBookHandset::deletingMarksTheSelectedRecordAmongEqualNumbers() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TRIGGER(left.AC_READ_BOOK);
    // A record copied in from elsewhere took number 2, which Bob has too.
    left.PhoneBook.append();
    left.PhoneBook.setInteger(AddressBook::No, 2);
    left.PhoneBook.setText(AddressBook::Name, u"Второй два"_s);
    left.PhoneBook.post();
    QCOMPARE(shown(left),
             (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s, u"2|Bob|2345678"_s,
                          u"7|Анна|12345"_s, u"2|Второй два|*"_s}));
    left.TableView->setFocus();
    left.TableView->selectionModel()->select(left.PhoneTableDS->index(3, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    TRIGGER(left.MI_DEL_RECORD);
    expectOnlyBox(u"Удаление: Удалить выбранные записи"_s);
    // The selected record is marked, not the first one with its number.
    QCOMPARE(shown(left), (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s,
                                       u"2|Bob|2345678"_s, u"7|Анна|12345"_s}));
    // Writing drops the deleted record without erasing the slot Bob holds.
    TRIGGER(left.AC_WRITE_BOOK);
    QCOMPARE(stored(m_handset->server().state(), u"ME"_s),
             (QStringList{u"1|Анна Петровна Сидорова|79161234501|145"_s, u"2|Bob|2345678|129"_s,
                          u"7|Анна|12345|129"_s}));
    QCOMPARE(left.PhoneBook.storedCount(), 3);
}

void TestAddressBookHandset::editInProgressIsWritten_data() {
    QTest::addColumn<bool>("synchronise");
    QTest::newRow("write") << false;
    QTest::newRow("synchronise") << true;
}

void TestAddressBookHandset::editInProgressIsWritten() {
    QFETCH(bool, synchronise);
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TRIGGER(left.AC_READ_BOOK);
    // The user is still typing in Bob's name cell when pressing the button.
    left.PhoneBook.locate(AddressBook::No, 2);
    left.PhoneBook.edit();
    left.PhoneBook.setText(AddressBook::Name, u"Боб"_s);
    TRIGGER(synchronise ? left.AC_SYNCRO : left.AC_WRITE_BOOK);
    if (synchronise)
        expectOnlyBox(u"Синхронизация: Вы уверены что хотите синхронизировать адресные книги?\n"
                      u"Все записи в телефоне будут уничтожены"_s);
    QCOMPARE(m_handset->server().state().memories[u"ME"_s].entries.value(2).name, u"Боб"_s);
    QCOMPARE(shown(left), (QStringList{u"1|Анна Петровна Сидорова|+79161234501"_s,
                                       u"2|Боб|2345678"_s, u"7|Анна|12345"_s}));
    QCOMPARE(left.PhoneBook.state(), MemTable::State::Browse);
}

QTEST_MAIN(TestAddressBookHandset)
#include "test_addressbook_handset.moc"
