#include "tests/e2e/MessageFixture.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const KeptMessage fromAnna{0, u"12345"_s, u"Привет"_s};
const KeptMessage draft{2, u"999"_s, u"draft"_s, true};

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void selectFirst(TAddrBookFrame& frame) {
    frame.TableView->selectionModel()->select(frame.PhoneTableDS->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
}

} // namespace

// The keys of the message commands, pressed on the focused widget as the
// user does: each key reaches one command, never two (Qt would then fire
// neither), whatever page is shown.
class TestMessagesShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ctrlDelWhereTheFocusIs();
    void ctrlSMeansExport();
    void ctrlSWhileExportIsDisabled();
    void newAndReplyFromAnotherPage_data();
    void newAndReplyFromAnotherPage();

private:
    TfrmMain& start();
    MessageBookPage& page() { return *m_program->window->MessageBook; }

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
};

void TestMessagesShortcuts::init() {
    // The profile first: the handset's link goes into its runtime folder.
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>();
    START_HANDSET(*m_handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
    m_program->store[u"SaveLastMessages"_s] = "1";
    writeKeptBook(m_program->lastFile(u"ab.bin"_s),
                  {{1, u"Анна"_s, u"12345"_s}, {2, u"Bob"_s, u"2345678"_s}});
    writeKeptBook(m_program->lastFile(u"ab1.bin"_s), {{1, u"Sim"_s, u"0600"_s}});
    writeKeptMessages(m_program->lastFile(u"msg.bin"_s), {fromAnna, draft});
    // A key two enabled actions claim fires neither; Qt says so only here.
    QTest::failOnWarning(QRegularExpression(u"[Aa]mbiguous"_s));
}

void TestMessagesShortcuts::cleanup() {
    if (m_program) {
        m_program->stopWithNoBoxLeft();
    }
    m_program.reset();
    m_handset.reset();
}

TfrmMain& TestMessagesShortcuts::start() {
    TfrmMain& w = m_program->start();
    w.activateWindow();
    [&] {
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.Port->Connected());
    }();
    return w;
}

void TestMessagesShortcuts::ctrlDelWhereTheFocusIs() {
    TfrmMain& w = start();
    const auto press = [](QWidget* focused) {
        focused->setFocus();
        runUpdateHandlers(); // as the idle interface does before the key
        QTest::keyClick(focused, Qt::Key_Delete, Qt::ControlModifier);
    };
    // A message is focused in the list, so its delete is enabled too.
    w.N14Click();
    QVERIFY(clickMessage(page(), u"Привет"_s));

    // In the left panel: its records.
    w.N13Click();
    TAddrBookFrame& left = *w.LeftFrame;
    selectFirst(left);
    press(left.TableView);
    QCOMPARE(m_program->dialogs.texts(), QStringList{u"Удалить выбранные записи"_s});
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
    QCOMPARE(left.PhoneBook.recordCount(), 1);
    QCOMPARE(page().MessageTable.storedCount(), 2);

    // In the right panel: its own.
    TAddrBookFrame& right = *w.RightFrame;
    selectFirst(right);
    press(right.TableView);
    QCOMPARE(m_program->dialogs.texts(), QStringList{u"Удалить выбранные записи"_s});
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
    QCOMPARE(right.PhoneBook.recordCount(), 0);
    QCOMPARE(left.PhoneBook.recordCount(), 1);
    QCOMPARE(page().MessageTable.storedCount(), 2);

    // In the message list: the focused message, without a question.
    w.N14Click();
    QVERIFY(clickMessage(page(), u"Привет"_s));
    press(page().MessageTree->MessageView);
    QCOMPARE(listed(page()), QStringList{u"|999|draft"_s});
    QCOMPARE(left.PhoneBook.recordCount(), 1);
    QVERIFY(m_program->dialogs.boxes.isEmpty());

    // In the message's text on the editor page it is the memo's own key.
    QVERIFY(clickMessage(page(), u"draft"_s, true));
    QVERIFY(shownIsEditor(page()));
    press(page().MessageEditor->MsgText);
    QCOMPARE(page().MessageTable.storedCount(), 1);
}

void TestMessagesShortcuts::ctrlSMeansExport() {
    TfrmMain& w = start();
    w.N14Click();
    QVERIFY(clickMessage(page(), u"Привет"_s));
    TRIGGER(page().acNewMessage);
    chooseRecipient(page(), *w.LookupPanel, u"12345"_s);
    MessageMemo* text = page().MessageEditor->MsgText;
    text->setFocus();
    typeText(text, u"Hi"_s);
    runUpdateHandlers();
    QVERIFY(page().acStoreMessage->isEnabled());
    m_handset->server().clearCommandsReceived();

    // Ctrl+S exports the message being written; it stores nothing.
    const QString path = m_program->profile.root() + u"/composed.msg"_s;
    m_program->dialogs.paths << path;
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_program->dialogs.boxes, QStringList{u"save: "_s});
    m_program->dialogs.boxes.clear();
    QCOMPARE(m_program->dialogs.fileDialogs.constFirst().proposedName, u"-12345.msg"_s);
    QCOMPARE(readBytes(path), QByteArray("Date: \r\nFrom: Анна <12345>\r\n\r\nHi\r\n")
                                  .replace("Анна", "\xC0\xED\xED\xE0"));
    QVERIFY(m_handset->server().commandsReceived().filter(u"CMG"_s).isEmpty());
    QCOMPARE(page().MessageTable.state(), MemTable::State::Insert);
    QVERIFY(shownIsEditor(page()));
}

void TestMessagesShortcuts::ctrlSWhileExportIsDisabled() {
    TfrmMain& w = start();
    w.N14Click();
    TRIGGER(page().acNewMessage);
    MessageMemo* text = page().MessageEditor->MsgText;
    text->setFocus();
    typeText(text, u"Hi"_s);
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    w.Port->KeepAlive();
    runUpdateHandlers();
    QVERIFY(!page().acExportMessage->isEnabled());
    QVERIFY(page().acStoreMessage->isEnabled());
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    // Neither export nor store.
    QVERIFY(m_program->dialogs.fileDialogs.isEmpty());
    QVERIFY(m_handset->server().commandsReceived().filter(u"CMG"_s).isEmpty());
    QCOMPARE(page().MessageTable.state(), MemTable::State::Insert);
}

void TestMessagesShortcuts::newAndReplyFromAnotherPage_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("key");
    for (const QString& shown : {u"AddressBook"_s, u"CallBook"_s, u"Settings"_s}) {
        QTest::addRow("Ctrl+N on %s", qPrintable(shown)) << shown << int(Qt::Key_N);
        QTest::addRow("Ctrl+R on %s", qPrintable(shown)) << shown << int(Qt::Key_R);
    }
}

void TestMessagesShortcuts::newAndReplyFromAnotherPage() {
    QFETCH(QString, shown);
    QFETCH(int, key);
    TfrmMain& w = start();
    w.N14Click();
    QVERIFY(clickMessage(page(), u"Привет"_s));
    w.selectPage(shown);
    // The information page's poll shows the busy window; the main window is
    // the active one again once it is gone, as the window manager makes it.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* focused = shown == u"AddressBook"_s ? static_cast<QWidget*>(w.LeftFrame->TableView)
                                                 : static_cast<QWidget*>(&w);
    focused->setFocus();
    runUpdateHandlers();
    QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);

    // The message is made where the user sees it.
    QCOMPARE(w.WorkPages->currentWidget(), &page());
    QVERIFY(shownIsEditor(page()));
    QCOMPARE(page().MessageTable.state(), MemTable::State::Insert);
    QCOMPARE(QApplication::focusWidget(),
             key == Qt::Key_N ? static_cast<QWidget*>(page().MessageEditor->MsgHeader)
                              : static_cast<QWidget*>(page().MessageEditor->MsgText));
    QCOMPARE(page().MessageTable.current().asText(MessageList::Sender),
             key == Qt::Key_R ? u"12345"_s : QString());
}

QTEST_MAIN(TestMessagesShortcuts)
#include "test_messages_shortcuts.moc"
