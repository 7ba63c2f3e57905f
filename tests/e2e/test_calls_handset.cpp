// The call-list page in the real main window against the simulated handset.
#include "calls/CallBookPage.h"
#include "link/TCOMPort.h"
#include "platform/ActionList.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/DemoHandset.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/SimulatedHandset.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Builds one stored entry from its parts. An empty time leaves the entry's time as
// default-constructed, which the address-book record below relies on. Any other text is parsed as
// an ISO date-time.
PhoneBookEntry call(const QString& number, int type, const QString& name, const QString& time) {
    PhoneBookEntry e;
    e.number = number;
    e.type = type;
    e.name = name;
    if (!time.isEmpty())
        e.time = QDateTime::fromString(time, Qt::ISODate);
    return e;
}

// Three lists in slots that are not in a row, and an address book of one record.
HandsetState phone() {
    // The slots are spread out (RC in 2, 5 and 9, LD in 1 and 3, MC in 4), so the tests can tell
    // the handset's slot numbers from row positions. Clearing RC must delete 2, 5 and 9, not 1 to
    // 3. The slot-5 entry has no name and type 129; the others use type 145.
    HandsetState s = HandsetState::empty();
    auto& rc = s.memories[u"RC"_s].entries;
    rc.insert(2, call(u"79161234567"_s, 145, u"Анна"_s, u"2026-12-01T10:11:12"_s));
    rc.insert(5, call(u"4957654321"_s, 129, QString(), u"2026-11-30T08:00:01"_s));
    rc.insert(9, call(u"447700900123"_s, 145, u"John Smith"_s, u"2026-11-29T23:59:59"_s));
    auto& ld = s.memories[u"LD"_s].entries;
    ld.insert(1, call(u"*100#"_s, 129, u"Balance"_s, u"2026-12-01T09:00:30"_s));
    ld.insert(3, call(u"+60122256476"_s, 145, u"Мама"_s, u"2026-11-01T12:00:00"_s));
    auto& mc = s.memories[u"MC"_s].entries;
    mc.insert(4, call(u"79031112233"_s, 145, u"Борис"_s, u"2026-10-10T10:10:10"_s));
    // The single address-book record has no time. The test that adds a call to the book expects
    // the new record at the slot after the book's highest record number.
    s.memories[u"ME"_s].entries.insert(1, call(u"12345"_s, 129, u"Книга"_s, QString()));
    return s;
}

// The rows as the grid shows them: the shown columns' texts.
QStringList shownCalls(const CallBookPage& page) {
    // Reads the grid's own model rather than the table behind it, so the rows come out in the
    // order and form the user sees. Hidden columns are skipped, which drops the type column. For
    // example, the RC entry in slot 2 comes out as its number with a "+", its name and its shown
    // time, joined by "|".
    const QAbstractItemModel* model = page.CallGridTableView->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!page.CallGridTableView->isColumnHidden(column))
                cells << model->index(row, column).data().toString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// Returns the slot numbers held in one memory of a handset state. A memory missing from the state
// gives an empty list through value()'s default, so a cleared memory and an absent one compare
// alike.
QList<int> slots(const HandsetState& state, const QString& memory) {
    return state.memories.value(memory).entries.keys();
}

// The state every operation of the page leaves behind.
void verifyCleanedUp(const CallBookPage& page) {
    // Each operation must release what it takes. TfrmProgress::ApplicationOwned() must be false,
    // there must be no override cursor, table updates must be resumed and the port must no longer
    // be held. A failing check returns only from this function, so the caller's later checks still
    // run.
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!page.CallBook.updatesSuspended());
    QVERIFY(!page.Port->IsHeld());
}

} // namespace

// Drives the call-list page of a freshly started main window against a simulated handset. init()
// builds a program and a handset for each test function. cleanup() tears both down and fails the
// test on any message box left unread. Each test calls start() first, because start() is what sets
// m_page.
class TestCallsHandset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pageAndActions();
    // Qt Test runs readEachListInTheHandsetsOrder once for each row added here.
    void readEachListInTheHandsetsOrder_data();
    void readEachListInTheHandsetsOrder();
    void refusedSelectionLeavesAnEmptyList();
    void clearingAsksThenDeletesInTableOrder();
    void clearingDeletesFromTheListThatFilledTheTable();
    void refusedDeletionKeepsItsRecord();
    void callBecomesAnAddressBookRecord();
    void enablingRules();
    void keepAliveWaitsForTheRead();
    void choiceAndLayoutKeptAcrossRuns();
    void demoPhone();

private:
    TfrmMain& start();
    // Chooses a list and reads it as the user does.
    void read(int kind);
    QStringList commands();
    void expectOnlyBox(const QString& text);

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
    // Set by start() and cleared by cleanup(); it is null until start() has run in the current
    // test.
    CallBookPage* m_page = nullptr;
};

// Each test gets its own program profile and handset. The handset's port and the SaveLastBook
// setting go into the store before any test calls start(), so the window finds them when it opens.
void TestCallsHandset::init() {
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>(phone());
    START_HANDSET(*m_handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
    m_program->store[u"SaveLastBook"_s] = "0";
}

// The boxes are copied out before the program is destroyed, because they live in its dialog
// recorder. A test that expects a box clears the list itself, so anything left here is a box no
// test asked for.
void TestCallsHandset::cleanup() {
    m_page = nullptr;
    QStringList boxes;
    if (m_program) {
        m_program->stop();
        boxes = m_program->dialogs.boxes;
    }
    // Gone before the check: a failed test must not leave its profile to the next.
    m_program.reset();
    m_handset.reset();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u" | ")));
}

TfrmMain& TestCallsHandset::start() {
    // The checks sit in a lambda because a failing QVERIFY expands to a plain return, which a
    // function returning a reference cannot use. A failure is still recorded and start() carries
    // on.
    TfrmMain& w = m_program->start();
    m_page = w.CallPage;
    [&] {
        QVERIFY(m_page);
        QVERIFY(w.Port->Connected());
    }();
    w.selectPage(u"CallBook"_s);
    return w;
}

// kind indexes cbCallType, whose items are received, dialled and missed in that order. The index
// is set before the trigger because CALL_READ reads whichever list the selector shows.
void TestCallsHandset::read(int kind) {
    m_page->cbCallType->setCurrentIndex(kind);
    TRIGGER(m_page->CALL_READ);
}

// Returns what the handset received since the previous call and clears that record. Bare "AT"
// commands, the keep-alives, are dropped so that comparisons do not depend on timing.
QStringList TestCallsHandset::commands() {
    QStringList list = m_handset->server().commandsReceived();
    list.removeAll(u"AT"_s);
    m_handset->server().clearCommandsReceived();
    return list;
}

// Fails unless exactly one box with this text was shown. It then clears both recorders so that
// cleanup() does not count the box again.
void TestCallsHandset::expectOnlyBox(const QString& text) {
    QCOMPARE(m_program->dialogs.boxes, QStringList{text});
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
}

void TestCallsHandset::pageAndActions() {
    TfrmMain& w = start();
    CallBookPage& page = *m_page;
    QCOMPARE(w.WorkPages->currentWidget(), &page);
    QCOMPARE(page.objectName(), u"CallBook"_s);
    QCOMPARE(w.cbCallType, page.cbCallType);
    QCOMPARE(page.LABEL_CALLLIST->text(), u" Список вызовов"_s);

    // The selector, the read button and the clearing button on ToolBar2.
    QCOMPARE(page.cbCallType->parentWidget(), page.ToolBar2);
    // The selector has a fixed width. It starts at -1 with no list chosen, which keeps CALL_READ
    // disabled (see enablingRules).
    QCOMPARE(page.cbCallType->width(), 153);
    QCOMPARE(page.cbCallType->currentIndex(), -1);
    QCOMPARE(page.cbCallType->count(), 3);
    QCOMPARE(page.cbCallType->itemText(0), u"Входящие"_s);
    QCOMPARE(page.cbCallType->itemText(1), u"Исходящие"_s);
    QCOMPARE(page.cbCallType->itemText(2), u"Пропущенные"_s);
    QCOMPARE(page.ToolButton7->defaultAction(), page.CALL_READ);
    QCOMPARE(page.BTN_CALL_CLEAR->defaultAction(), page.CALL_CLEAR);

    // The actions belong to the main window's list.
    QCOMPARE(w.Actions->action(u"CALL_READ"_s), page.CALL_READ);
    QCOMPARE(w.Actions->action(u"CALL_CLEAR"_s), page.CALL_CLEAR);
    QCOMPARE(w.Actions->action(u"MI_ADD_TO_BOOK"_s), page.MI_ADD_TO_BOOK);
    QCOMPARE(page.CALL_READ->text(), u"Заместить"_s);
    QCOMPARE(page.CALL_READ->toolTip(), u"Занрузить список звонков"_s);
    QCOMPARE(page.CALL_CLEAR->text(), u"Очистить"_s);
    QCOMPARE(page.MI_ADD_TO_BOOK->text(), u"Добавить в адресную книгу"_s);
    QVERIFY(!page.CALL_READ->icon().isNull());
    QVERIFY(!page.CALL_CLEAR->icon().isNull());

    // The grid: four columns with their headings, the type hidden, whole
    // rows selected several at a time, nothing edited.
    QTableView& view = *page.CallGridTableView;
    QCOMPARE(view.parentWidget(), page.CallGrid);
    QCOMPARE(view.model(), page.PhoneTableDS);
    QCOMPARE(page.PhoneTableDS->table(), &page.CallBook);
    QStringList headings;
    // The fourth column has no heading and is hidden; it is the number type behind the "+" shown
    // before type-145 numbers.
    for (int c = 0; c < view.model()->columnCount(); ++c)
        headings << view.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{u"Телефон"_s, u"Имя"_s, u"Время звонка"_s, QString()}));
    QVERIFY(!view.isColumnHidden(0) && !view.isColumnHidden(1) && !view.isColumnHidden(2));
    QVERIFY(view.isColumnHidden(3));
    QCOMPARE(view.columnWidth(0), 201);
    QCOMPARE(view.columnWidth(1), 273);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!view.isSortingEnabled());

    // The pop-up: the item N16 for the address book, and the clearing.
    QCOMPARE(page.Callpopup->actions().first(), page.N16);
    QVERIFY(page.Callpopup->actions().contains(page.CALL_CLEAR));
    QCOMPARE(page.N16->text(), page.MI_ADD_TO_BOOK->text());

    // The cells are checked once the model has rows, because an index into an empty model would be
    // invalid.
    read(CallList::Received);
    for (int c = 0; c < 3; ++c) {
        const QModelIndex cell = page.PhoneTableDS->index(0, c);
        QVERIFY(!(page.PhoneTableDS->flags(cell) & Qt::ItemIsEditable));
    }
}

// Rows come in slot order. Numbers of type 145 gain a leading "+", a missing name shows as
// "Неизвестный", and the ISO time is shown as yy/MM/dd,hh:mm:ss. For example, the RC slot-5 entry
// (type 129, no name) becomes "4957654321|Неизвестный|" followed by its time.
void TestCallsHandset::readEachListInTheHandsetsOrder_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QStringList>("rows"); // Телефон|Имя|Время звонка
    QTest::newRow("received") << int(CallList::Received) << u"RC"_s
                              << QStringList{u"+79161234567|Анна|26/12/01,10:11:12"_s,
                                             u"4957654321|Неизвестный|26/11/30,08:00:01"_s,
                                             u"+447700900123|John Smith|26/11/29,23:59:59"_s};
    QTest::newRow("dialled") << int(CallList::Dialled) << u"LD"_s
                             << QStringList{u"*100#|Balance|26/12/01,09:00:30"_s,
                                            u"+60122256476|Мама|26/11/01,12:00:00"_s};
    QTest::newRow("missed") << int(CallList::Missed) << u"MC"_s
                            << QStringList{u"+79031112233|Борис|26/10/10,10:10:10"_s};
}

// The first commands() call discards what start() sent. A read then sends exactly four commands:
// the UCS2 character set, the chosen memory, the range query and a single read of slots 1 to 20.
// The slots actually used do not change this.
void TestCallsHandset::readEachListInTheHandsetsOrder() {
    QFETCH(int, kind);
    QFETCH(QString, memory);
    QFETCH(QStringList, rows);
    start();
    commands();
    read(kind);
    QCOMPARE(shownCalls(*m_page), rows);
    QCOMPARE(commands(), (QStringList{u"AT+CSCS=\"UCS2\""_s, u"AT+CPBS=\"%1\""_s.arg(memory),
                                      u"AT+CPBR=?"_s, u"AT+CPBR=1,20"_s}));
    verifyCleanedUp(*m_page);
    // The first call has the focus.
    QCOMPARE(m_page->CallGridTableView->currentIndex().row(), 0);
}

// The missed list is refused only after a good read of received calls. This shows that a failed
// selection empties the grid instead of leaving the old three rows, and that it does not leave the
// grid disabled.
void TestCallsHandset::refusedSelectionLeavesAnEmptyList() {
    start();
    read(CallList::Received);
    QCOMPARE(shownCalls(*m_page).size(), 3);
    m_handset->setOptions([](HandsetOptions& o) { o.refusedMemories = {u"MC"_s}; });
    read(CallList::Missed);
    expectOnlyBox(u"Kelvor: Адресная книга: Телефон не поддерживает список пропущенных вызовов."_s);
    QCOMPARE(shownCalls(*m_page), QStringList());
    verifyCleanedUp(*m_page);
    QVERIFY(m_page->CallGridTableView->isEnabled());

    // The grid follows the table again at the next read.
    m_handset->setOptions([](HandsetOptions& o) { o.refusedMemories = {}; });
    read(CallList::Missed);
    QCOMPARE(shownCalls(*m_page), QStringList{u"+79031112233|Борис|26/10/10,10:10:10"_s});
}

// First the user answers No. The question is checked field by field, nothing reaches the handset,
// and all three rows stay.
void TestCallsHandset::clearingAsksThenDeletesInTableOrder() {
    start();
    read(CallList::Received);
    commands();

    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(m_page->CALL_CLEAR);
    QCOMPARE(m_program->dialogs.messageBoxes.size(), 1);
    const ScriptedDialogs::Box box = m_program->dialogs.messageBoxes.first();
    QCOMPARE(box.caption, u"Удаление"_s);
    QCOMPARE(box.text, u"Записи списка вызовов будут удалены из телефона. Продолжить?"_s);
    QCOMPARE(box.icon, Dialogs::Icon::Question);
    QCOMPARE(box.buttons, int(Dialogs::Yes | Dialogs::No));
    // Both recorders are cleared so that cleanup() does not take the expected question for a stray
    // box.
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
    QCOMPARE(commands(), QStringList());
    QCOMPARE(shownCalls(*m_page).size(), 3);

    // Through the pop-up menu this time.
    m_program->dialogs.answers = {Dialogs::Yes};
    QVERIFY(m_page->Callpopup->actions().contains(m_page->CALL_CLEAR));
    TRIGGER(m_page->CALL_CLEAR);
    // The Yes question is recorded as a box too and must not reach cleanup().
    m_program->dialogs.boxes.clear();
    // One memory selection is sent, then one AT+CPBW with only a slot number for each row, which
    // under 3GPP TS 27.007 empties that slot. The slots go out in table order: 2, 5, then 9.
    QCOMPARE(commands(),
             (QStringList{u"AT+CPBS=\"RC\""_s, u"AT+CPBW=2"_s, u"AT+CPBW=5"_s, u"AT+CPBW=9"_s}));
    QCOMPARE(shownCalls(*m_page), QStringList());
    QCOMPARE(slots(m_handset->server().state(), u"RC"_s), QList<int>());
    verifyCleanedUp(*m_page);
    // Enabled states change only when the update handlers run, so they run before the empty
    // table's states are checked.
    runUpdateHandlers();
    QVERIFY(!m_page->CALL_CLEAR->isEnabled());
    QVERIFY(!m_page->BTN_CALL_CLEAR->isEnabled());
}

// The selector changes after the read, so clearing must use the memory the table came from, LD
// with slots 1 and 3, and leave RC's 2, 5 and 9 on the handset. The click goes through the tool
// button. No answer is scripted here, yet the commands show that the deletion ran.
void TestCallsHandset::clearingDeletesFromTheListThatFilledTheTable() {
    start();
    read(CallList::Dialled);
    // The user looks at another list in the selector, but does not read it.
    m_page->cbCallType->setCurrentIndex(CallList::Received);
    commands();
    CLICK(m_page->BTN_CALL_CLEAR);
    m_program->dialogs.boxes.clear();
    QCOMPARE(commands(), (QStringList{u"AT+CPBS=\"LD\""_s, u"AT+CPBW=1"_s, u"AT+CPBW=3"_s}));
    const HandsetState state = m_handset->server().state();
    QCOMPARE(slots(state, u"LD"_s), QList<int>());
    QCOMPARE(slots(state, u"RC"_s), (QList<int>{2, 5, 9}));
}

// Only the deletion of slot 5 is made to fail. The other two rows go, while slot 5 stays in both
// the grid and the handset. The second of the two boxes, after the question, reports the number of
// failures, here 1.
void TestCallsHandset::refusedDeletionKeepsItsRecord() {
    start();
    read(CallList::Received);
    m_handset->setOptions([](HandsetOptions& o) {
        o.errorFor = {ForcedReply{u"AT+CPBW=5"_s, u"ERROR"_s}};
    });
    m_program->dialogs.answers = {Dialogs::Yes};
    TRIGGER(m_page->CALL_CLEAR);
    QCOMPARE(m_program->dialogs.boxes.size(), 2);
    QCOMPARE(m_program->dialogs.boxes.last(),
             u"Kelvor: Адресная книга: Не удалось удалить записей из списка вызовов: 1."_s);
    m_program->dialogs.boxes.clear();
    QCOMPARE(shownCalls(*m_page), QStringList{u"4957654321|Неизвестный|26/11/30,08:00:01"_s});
    QCOMPARE(slots(m_handset->server().state(), u"RC"_s), QList<int>{5});
    verifyCleanedUp(*m_page);
}

// The left address book is read first. Adding a call stays disabled until the book holds records
// (see enablingRules), and the book's MaxNo decides the new record's number.
void TestCallsHandset::callBecomesAnAddressBookRecord() {
    TfrmMain& w = start();
    TAddrBookFrame& left = *w.LeftFrame;
    TRIGGER(left.AC_READ_BOOK);
    w.selectPage(u"CallBook"_s);
    const int maxNo = left.MaxNo;
    read(CallList::Received);

    // Two calls selected, the third focused: only the focused one counts.
    QTableView& view = *m_page->CallGridTableView;
    view.selectRow(0);
    view.selectionModel()->setCurrentIndex(m_page->PhoneTableDS->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 0 and 2 are both selected, yet N16 must take only the current row, 2, which holds the
    // type-145 number 447700900123.
    QCOMPARE(m_page->PhoneTableDS->selectedBookmarks(&view).size(), 2);
    TRIGGER(m_page->N16);

    QCOMPARE(w.WorkPages->currentWidget()->objectName(), u"AddressBook"_s);
    MemTable& book = left.PhoneBook;
    // The new record stores the number without "+" but keeps type 145 in Flags, so the book
    // displays it with "+". The name is left null for the user, and the record number is MaxNo +
    // 1.
    QCOMPARE(book.state(), MemTable::State::Insert);
    QCOMPARE(book.asText(AddressBook::Phone), u"447700900123"_s);
    QCOMPARE(book.asInteger(AddressBook::Flags), 145);
    QCOMPARE(book.displayText(AddressBook::Phone), u"+447700900123"_s);
    QVERIFY(book.isNull(AddressBook::Name));
    QCOMPARE(book.asInteger(AddressBook::No), maxNo + 1);
    // Open for editing in the left panel, at the name.
    const QModelIndex at = left.TableView->currentIndex();
    QCOMPARE(at.column(), left.PhoneTableDS->columnOf(u"TableViewName"));
    QVERIFY(left.PhoneTableDS->isPendingRow(at.row()));
    auto* editor = left.TableView->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());

    // The user names it and leaves the row: a changed record of the panel.
    book.setText(AddressBook::Name, u"Джон"_s);
    book.post();
    // Moving with last() leaves the posted row as the user would. The record then counts as
    // changed, and MaxNo has grown by one.
    book.last();
    QCOMPARE(book.asText(AddressBook::Name), u"Джон"_s);
    QVERIFY(book.asBoolean(AddressBook::Changed));
    QCOMPARE(left.MaxNo, maxNo + 1);
    // The call list itself is unchanged.
    QCOMPARE(shownCalls(*m_page).size(), 3);

    // It goes to the handset with its type.
    TRIGGER(left.AC_WRITE_BOOK);
    // AC_WRITE_BOOK stores the record in ME at the slot equal to its record number. It carries the
    // call's number and type and the typed name.
    const PhoneBookEntry written =
        m_handset->server().state().memories.value(u"ME"_s).entries.value(maxNo + 1);
    QCOMPARE(written.number, u"447700900123"_s);
    QCOMPARE(written.type, 145);
    QCOMPARE(written.name, u"Джон"_s);
}

void TestCallsHandset::enablingRules() {
    TfrmMain& w = start();
    CallBookPage& page = *m_page;
    // Runs the update handlers before reading the states, since enabled states change only then.
    // The order is read, clear, add, then the pop-up's N16.
    const auto enabled = [&] {
        runUpdateHandlers();
        return QList<bool>{page.CALL_READ->isEnabled(), page.CALL_CLEAR->isEnabled(),
                           page.MI_ADD_TO_BOOK->isEnabled(), page.N16->isEnabled()};
    };
    // No list chosen, nothing read, no address book.
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
    QVERIFY(!triggerEnabled(page.CALL_READ));
    page.cbCallType->setCurrentIndex(CallList::Received);
    QCOMPARE(enabled(), (QList<bool>{true, false, false, false}));

    // A call has the focus, but the left address book holds no record yet.
    read(CallList::Received);
    QVERIFY(page.CallGridTableView->currentIndex().isValid());
    QCOMPARE(enabled(), (QList<bool>{true, true, false, false}));
    // Reading the left book is what enables adding a call, both as the action and as its pop-up
    // item.
    TRIGGER(w.LeftFrame->AC_READ_BOOK);
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));
    QVERIFY(page.ToolButton7->isEnabled());

    // No focused call.
    page.CallGridTableView->setCurrentIndex(QModelIndex());
    QCOMPARE(enabled(), (QList<bool>{true, true, false, false}));

    // A handset that stops answering: no reading until it is back.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    w.Port->KeepAlive();
    QCOMPARE(enabled().first(), false);
    QVERIFY(!page.ToolButton7->isEnabled());
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {}; });
    w.Port->KeepAlive();
    QCOMPARE(enabled().first(), true);

    // An empty list: nothing to clear.
    m_handset->setOptions([](HandsetOptions& o) { o.refusedMemories = {u"LD"_s}; });
    read(CallList::Dialled);
    m_program->dialogs.boxes.clear();
    QCOMPARE(enabled(), (QList<bool>{true, false, false, false}));
}

void TestCallsHandset::keepAliveWaitsForTheRead() {
    TfrmMain& w = start();
    // Slow enough that the keep-alive falls due while the busy window lets
    // timers run between the read's commands.
    m_handset->setOptions(
        [](HandsetOptions& o) { o.delayMs = 2 * TCOMPort::KeepAliveInterval / 3; });
    m_handset->server().clearCommandsReceived();
    read(CallList::Received);
    // The delay is lifted before the checks, so the rest of the test and cleanup() run at full
    // speed.
    m_handset->setOptions([](HandsetOptions& o) { o.delayMs = 0; });
    // The raw record is used instead of commands(), because commands() drops "AT". A keep-alive
    // sent in the middle of the read must break the four-command run compared below. If each reply
    // takes 2I/3 of an interval I, two replies already span 4I/3, so a keep-alive falls due during
    // the read.
    const QStringList sent = m_handset->server().commandsReceived();
    const qsizetype first = sent.indexOf(u"AT+CSCS=\"UCS2\""_s);
    QVERIFY2(first >= 0, qPrintable(sent.join(u", ")));
    QCOMPARE(sent.mid(first, 4), (QStringList{u"AT+CSCS=\"UCS2\""_s, u"AT+CPBS=\"RC\""_s,
                                              u"AT+CPBR=?"_s, u"AT+CPBR=1,20"_s}));
    QCOMPARE(shownCalls(*m_page).size(), 3);
    QVERIFY(w.Port->Connected());
    QVERIFY(m_program->dialogs.boxes.isEmpty());
    verifyCleanedUp(*m_page);
}

// A stop() and a new start() of the same program keep the selector's choice and a column width,
// and column 3 stays hidden.
void TestCallsHandset::choiceAndLayoutKeptAcrossRuns() {
    start();
    m_page->cbCallType->setCurrentIndex(CallList::Missed);
    m_page->CallGridTableView->setColumnWidth(1, 150);
    m_program->stop();

    TfrmMain& again = m_program->start();
    CallBookPage& page = *again.CallPage;
    QCOMPARE(page.cbCallType->currentIndex(), int(CallList::Missed));
    QCOMPARE(again.cbCallType, page.cbCallType);
    QCOMPARE(page.CallGridTableView->columnWidth(1), 150);
    QVERIFY(page.CallGridTableView->isColumnHidden(3));
    // The list itself is not kept.
    QVERIFY(page.CallBook.isEmpty());
}

// The demo: kelvor-handset with the bundled demo phone in its state file.
void TestCallsHandset::demoPhone() {
    // The simulated handset from init() is dropped. This test runs a demo handset in the program's
    // own profile and points PORT at its link before the window starts.
    m_handset.reset();
    DemoHandset handset(m_program->profile);
    QVERIFY(handset.start());
    const std::optional<HandsetState>& demo = handset.demo;
    m_program->store[u"PORT"_s] = QFile::encodeName(handset.link);

    TfrmMain& w = start();
    TRIGGER(w.LeftFrame->AC_READ_BOOK);
    // The demo's address book must hold records, so that the added call's slot, maxNo + 1, is
    // known.
    const int maxNo = w.LeftFrame->MaxNo;
    QVERIFY(maxNo > 0);
    w.selectPage(u"CallBook"_s);

    // Each list as the phone keeps it, names and numbers as the user reads them.
    const QStringList memories{u"RC"_s, u"LD"_s, u"MC"_s};
    // kind 0, 1 and 2 are the selector's received, dialled and missed lists, matched here to RC,
    // LD and MC. Expected rows are rebuilt from the demo entries with the page's rules: a "+" for
    // type 145 and "Неизвестный" for an empty name. Times are left out because only the first two
    // fields of each row are compared.
    for (int kind = 0; kind < 3; ++kind) {
        read(kind);
        const auto& entries = demo->memories.value(memories[kind]).entries;
        QStringList expected;
        for (const PhoneBookEntry& e : entries) {
            expected << (e.type == 145 ? u"+"_s : QString()) + e.number + u'|' +
                            (e.name.isEmpty() ? u"Неизвестный"_s : e.name);
        }
        QStringList shown;
        for (const QString& row : shownCalls(*m_page))
            shown << row.section(u'|', 0, 1);
        QCOMPARE(shown, expected);
        // This is checked after the comparison so that an empty demo list cannot pass with nothing
        // compared.
        QVERIFY(!entries.isEmpty());
    }

    // A received call becomes a record of the address book, and of the phone.
    read(CallList::Received);
    QCOMPARE(shownCalls(*m_page).first(), u"+79161234501|Анна Смирнова|24/05/17,09:12:40"_s);
    // The first received call is added through MI_ADD_TO_BOOK, then named, posted and written to
    // the handset.
    TRIGGER(m_page->MI_ADD_TO_BOOK);
    w.LeftFrame->PhoneBook.setText(AddressBook::Name, u"Анна С."_s);
    w.LeftFrame->PhoneBook.post();
    TRIGGER(w.LeftFrame->AC_WRITE_BOOK);

    // Clearing the missed calls empties them on the phone: its file shows it.
    w.selectPage(u"CallBook"_s);
    read(CallList::Missed);
    m_program->dialogs.answers = {Dialogs::Yes};
    TRIGGER(m_page->CALL_CLEAR);
    m_program->dialogs.boxes.clear();
    QVERIFY(m_page->CallBook.isEmpty());
    // saved() reads back the demo handset's state file. The missed calls must be gone, the
    // received ones unchanged by the add, and the new record must sit in ME at maxNo + 1.
    const std::optional<HandsetState> saved = handset.saved();
    QVERIFY(saved);
    QVERIFY(saved->memories.value(u"MC"_s).entries.isEmpty());
    QCOMPARE(saved->memories.value(u"RC"_s).entries, demo->memories.value(u"RC"_s).entries);
    const PhoneBookEntry added = saved->memories.value(u"ME"_s).entries.value(maxNo + 1);
    QCOMPARE(added.number, u"79161234501"_s);
    QCOMPARE(added.type, 145);
    QCOMPARE(added.name, u"Анна С."_s);
    m_program->stop();
}

QTEST_MAIN(TestCallsHandset)
#include "test_calls_handset.moc"
