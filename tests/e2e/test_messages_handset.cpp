/*
 * End-to-end tests of the messages page, which run the whole program against a simulated handset
 * reached over a port, with scripted dialogs and a settings store. Before each test, init writes a
 * kept address book and three kept messages into the profile's last files. cleanup then stops the
 * program and drops the handset. Each test calls start(), which opens the main window on the
 * message book page, and then composes, stores, exports or restarts. It checks what the handset
 * server recorded, the table rows through kept() and listed(), and the boxes the scripted dialogs
 * logged. Settings and kept files must be prepared before start() or restart().
 */
#include "link/CodePage.h"
#include "link/HandsetText.h"
#include "messages/StoreMessage.h"
#include "platform/HandlerGuard.h"
#include "tests/e2e/MessageFixture.h"
#include "tests/support/DemoHandset.h"
#include "tests/support/LookupChoice.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Registers HandsetOptions with Qt's meta-type system, so the type can travel in a QVariant.
Q_DECLARE_METATYPE(HandsetOptions)

namespace {

// Mailbox 0 from 12345, the number of the kept book record, so the list names its sender. Its date
// string feeds both the Date header and the proposed file name in exportAMessage.
const KeptMessage fromAnna{0, u"12345"_s, u"Привет"_s, std::nullopt, u"05/01/02,10:20:30+12"_s};
const KeptMessage fromStranger{1, u"555"_s, u"Who is it?"_s};
// Mailbox 2, and the only kept message flagged new, which kept() shows as "True". The other two
// leave the flag null and show "-".
const KeptMessage draft{2, u"999"_s, u"draft"_s, true};

// Compared exactly with the text of the error box, so any change in wording must be made here too.
const QString storeFailed = u"Ошибка при сохранении сообщения в телефоне"_s;
// Pairs of description and pattern, separated by '|', as the save dialog is expected to receive
// them.
const QString exportFilter = u"Сообщения|*.msg|Текстовые файлы|*.txt|Все файлы|*.*"_s;

// A file that cannot be opened yields a fixed marker instead of an empty array, so a missing file
// shows up plainly in a failed comparison.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Collects the raw data of each message the simulated server holds, in server order, as Latin-1
// text for comparison with MessageChunks.
QStringList storedData(SimulatedHandset& handset) {
    QStringList data;
    for (const StoredMessage& m : handset.server().state().messages)
        data << QString::fromLatin1(m.data);
    return data;
}

// Every kept message of the table, whatever the folder: "mbox|sender|text|isNew".
QStringList kept(MessageList& table) {
    QStringList rows;
    // The filter is detached so that records of every folder are read. It is put back only if it
    // was attached before, which leaves the page's folder view as it was found.
    const bool attached = table.isFilterAttached();
    table.detachFilter();
    for (int row = 0; row < table.recordCount(); ++row) {
        const MemRecord r = table.recordAt(row);
        // The IsNew field is shown as "-" when null, so an unset flag reads differently from a
        // false one.
        rows << r.asText(MessageList::Mbox) + u'|' + r.asText(MessageList::Sender) + u'|' +
                    r.asText(MessageList::Message) + u'|' +
                    (r.isNull(MessageList::IsNew) ? u"-"_s : r.asText(MessageList::IsNew));
    }
    if (attached)
        table.attachFilter();
    return rows;
}

} // namespace

// The messages page with the handset and the files: storing on the simulated
// phone, exporting through the save dialog, the kept list across restarts,
// and a message being written when the program ends.
class TestMessagesHandset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storeANewMessage_data();
    void storeANewMessage();
    void storeWithTheKeepAliveRunning();
    void storeRefused_data();
    void storeRefused();
    void exportAMessage_data();
    void exportAMessage();
    void exportCancelledOrFailed();
    void keptAcrossRestarts();
    void emptiedListIsKeptEmpty();
    void notKeptWhenTheSettingIsOff();
    void composedAtExit_data();
    void composedAtExit();
    void damagedKeptFileIsSetAside();
    void demoPhone();

private:
    // Starts the program, waits until its main window is active and returns the message book page.
    MessageBookPage& start();
    // A new message with this recipient and text, typed in as the user does.
    void compose(MessageBookPage& page, const QString& recipient, const QString& text);
    // Expects exactly one message box, with this error text, the program's caption and the error
    // icon, and empties the dialog log.
    void expectOnlyErrorBox(const QString& message);

    // Both are recreated by init for each test and reset by cleanup, the program before the
    // handset.
    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
};

void TestMessagesHandset::init() {
    // The profile first: the handset's link goes into its runtime folder.
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>();
    START_HANDSET(*m_handset);
    // Points the program at the simulated handset's port, as the 8-bit local file name.
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
    // With this on, the message list is kept in msg.bin across restarts.
    // notKeptWhenTheSettingIsOff turns it off.
    m_program->store[u"SaveLastMessages"_s] = "1";
    // Links number 12345 to a name, so messages from that number are listed with it.
    writeKeptBook(m_program->lastFile(u"ab.bin"_s),
                  {{1, u"Анна"_s, u"12345"_s, AddressBook::InternationalType}});
    writeKeptMessages(m_program->lastFile(u"msg.bin"_s), {fromAnna, fromStranger, draft});
}

void TestMessagesHandset::cleanup() {
    if (m_program) {
        m_program->stopWithNoBoxLeft();
    }
    // The program is dropped first, while the handset it is linked to still runs.
    m_program.reset();
    m_handset.reset();
}

MessageBookPage& TestMessagesHandset::start() {
    TfrmMain& w = m_program->start();
    w.activateWindow();
    // QVERIFY returns from the function it is in, and start() returns a reference, so it sits in a
    // void lambda. A failure records the test as failed and start() still goes on.
    [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
    w.N14Click();
    return *w.MessageBook;
}

void TestMessagesHandset::compose(MessageBookPage& page, const QString& recipient,
                                  const QString& text) {
    TRIGGER(page.acNewMessage);
    // An empty recipient skips the look-up, so composedAtExit can leave the recipient blank.
    if (!recipient.isEmpty())
        chooseRecipient(page, *m_program->window->LookupPanel, recipient);
    // Focus is set first, so the typed keys reach the text field.
    page.MessageEditor->MsgText->setFocus();
    typeText(page.MessageEditor->MsgText, text);
}

void TestMessagesHandset::expectOnlyErrorBox(const QString& message) {
    QCOMPARE(m_program->dialogs.messageBoxes.size(), 1);
    // The box is taken out of the list, and the plain log is cleared as well, so later checks and
    // cleanup see nothing left over.
    const ScriptedDialogs::Box box = m_program->dialogs.messageBoxes.takeFirst();
    QCOMPARE(box.text, errorBoxText(message));
    QCOMPARE(box.caption, u"Kelvor: Адресная книга"_s);
    QCOMPARE(box.icon, Dialogs::Icon::Error);
    m_program->dialogs.boxes.clear();
}

void TestMessagesHandset::storeANewMessage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keptText"); // the text as the list keeps it
    // Forty characters is what one phone message holds (see demoPhone). So this row fills exactly
    // one piece, and the next row spills one character into a second piece.
    const QString forty = u"Сорок знаков ровно, for one message....."_s;
    // Guards the row data: if the text were not exactly 40 characters, the boundary rows would
    // test nothing.
    QCOMPARE(forty.size(), 40);
    QTest::newRow("40 characters") << forty << forty;
    QTest::newRow("41 characters") << forty + u'!' << forty + u'!';
    // A typed line break is kept as CR LF.
    QTest::newRow("two lines") << u"ab\ncd"_s << u"ab\r\ncd"_s;
}

void TestMessagesHandset::storeANewMessage() {
    QFETCH(QString, typed);
    QFETCH(QString, keptText);
    MessageBookPage& page = start();
    compose(page, u"12345"_s, typed);
    // Once the recipient is chosen, the header shows the book name for 12345.
    QCOMPARE(page.MessageEditor->MsgHeader->findRow(u"MsgHeaderSenderFullName")->text(), u"Анна"_s);
    CLICK(page.MessageEditor->ToolButton11);

    // The phone keeps each piece as the program sent it.
    QCOMPARE(storedData(*m_handset), MessageChunks(keptText));
    // Each piece is stored with the number given a leading plus.
    for (const StoredMessage& m : m_handset->server().state().messages)
        QCOMPARE(m.number, u"+12345"_s);
    // The message stays in the list, unsent and new, and the list comes back.
    QCOMPARE(kept(page.MessageTable).constLast(), u"2|12345|"_s + keptText + u"|True"_s);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Browse);
    QVERIFY(!shownIsEditor(page));
    // After storing, no progress window or override cursor may be left behind.
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());

    // It can be stored again.
    m_handset->server().clearCommandsReceived();
    // Passing true opens the message again in the editor, as the Edit state checked next shows.
    QVERIFY(clickMessage(page, keptText, true));
    QCOMPARE(page.MessageTable.state(), MemTable::State::Edit);
    CLICK(page.MessageEditor->ToolButton11);
    QCOMPARE(storedData(*m_handset), MessageChunks(keptText) + MessageChunks(keptText));
}

void TestMessagesHandset::storeWithTheKeepAliveRunning() {
    MessageBookPage& page = start();
    TfrmMain& w = *m_program->window;
    // The port's first QTimer child is taken as its keep-alive.
    QTimer* keepAlive = w.Port->findChild<QTimer*>();
    QVERIFY(keepAlive && keepAlive->isActive());
    // Three pieces, each answer 1.8 s late: the keep-alive falls due while
    // the busy window lets timers run.
    const QString text = QString(100, u'k');
    compose(page, u"12345"_s, text);
    m_handset->setOptions([](HandsetOptions& o) { o.delayMs = 1800; });
    m_handset->server().clearCommandsReceived();
    // The spy is created just before the click, so it counts only the ticks that fire during the
    // store.
    QSignalSpy ticks(keepAlive, &QTimer::timeout);
    CLICK(page.MessageEditor->ToolButton11);
    QVERIFY(ticks.count() >= 1);
    // Text mode and the HEX character set come first. Then, for each piece, a write command to the
    // quoted number is followed by the piece, ended by character 26 (Ctrl-Z).
    QStringList expected{u"AT+CMGF=1"_s, u"AT+CSCS=\"HEX\""_s};
    for (const QString& chunk : MessageChunks(text))
        expected << u"AT+CMGW=\"+12345\""_s << chunk + QChar(26);
    QStringList received = m_handset->server().commandsReceived();
    // Empty lines are dropped, and only the leading part is compared, so commands after the store
    // do not break the match.
    received.removeAll(QString());
    QCOMPARE(received.mid(0, expected.size()), expected);
    QCOMPARE(storedData(*m_handset), MessageChunks(text));
    QVERIFY(m_program->dialogs.boxes.isEmpty());
    // The port is released once the store is over.
    QVERIFY(!w.Port->IsHeld());
}

void TestMessagesHandset::storeRefused_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("inboxShown");
    QTest::newRow("piece refused") << u"refused"_s << false;
    QTest::newRow("piece refused, the inbox shown") << u"refused"_s << true;
    QTest::newRow("port closed") << u"closed"_s << false;
}

void TestMessagesHandset::storeRefused() {
    QFETCH(QString, fault);
    QFETCH(bool, inboxShown);
    MessageBookPage& page = start();
    if (inboxShown)
        QVERIFY(clickFolder(page, page.MessageTree->InboxNode));
    compose(page, u"12345"_s, u"Hi"_s);
    if (fault == u"refused"_s)
        m_handset->setOptions([](HandsetOptions& o) { o.errorFor = {{u"AT+CMGW"_s, u"ERROR"_s}}; });
    else
        m_program->window->Port->ClosePort();
    CLICK(page.MessageEditor->ToolButton11);

    expectOnlyErrorBox(storeFailed);
    QVERIFY(storedData(*m_handset).isEmpty());
    // Kept as it was written, in the unsent folder.
    QCOMPARE(kept(page.MessageTable).constLast(), u"2|12345|Hi|True"_s);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Browse);
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The editor stays with the message, unless the folder shown hides it.
    QCOMPARE(shownIsEditor(page), !inboxShown);
    if (!inboxShown) {
        QCOMPARE(page.MessageEditor->MsgText->toPlainText(), u"Hi"_s);
        // Update handlers run first, so the action's enabled state reflects the page as it is now.
        runUpdateHandlers();
        QVERIFY(page.acStoreMessage->isEnabled());
    }
}

void TestMessagesHandset::exportAMessage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QByteArray>("bytes");
    // The proposed name comes from the date "05/01/02,10:20:30+12": slashes become '-', colons
    // '.', and '+' a space. Then '-' and the number follow, giving "05-01-02,10.20.30
    // 12-12345.msg".
    QTest::newRow("received, from the address book")
        << u"Привет"_s << u"05-01-02,10.20.30 12-12345.msg"_s
        << QByteArray("Date: 05/01/02,10:20:30+12\r\nFrom: \xC0\xED\xED\xE0 <12345>\r\n\r\n"
                      "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    // With no date and no book name, the proposed name is just "-555.msg", and the From line has
    // an empty name before "<555>".
    QTest::newRow("sender without a name")
        << u"Who is it?"_s << u"-555.msg"_s
        << QByteArray("Date: \r\nFrom:  <555>\r\n\r\nWho is it?\r\n");
}

void TestMessagesHandset::exportAMessage() {
    QFETCH(QString, text);
    QFETCH(QString, proposed);
    QFETCH(QByteArray, bytes);
    MessageBookPage& page = start();
    QVERIFY(clickMessage(page, text));
    const QString path = m_program->profile.root() + u"/exported.msg"_s;
    // Queued as the answer the scripted save dialog gives.
    m_program->dialogs.paths << path;
    TRIGGER(page.acExportMessage);

    QCOMPARE(m_program->dialogs.fileDialogs.size(), 1);
    const ScriptedDialogs::FileDialog save = m_program->dialogs.fileDialogs.constFirst();
    QCOMPARE(save.proposedName, proposed);
    QCOMPARE(save.defaultSuffix, u".msg"_s);
    QCOMPARE(save.filter, exportFilter);
    // Clears the dialog log, so later checks and cleanup start empty.
    m_program->dialogs.boxes.clear();
    QCOMPARE(readBytes(path), bytes);
    // The message and the page are as they were.
    QVERIFY(!shownIsEditor(page));
    QCOMPARE(page.MessageTree->focusedText(u"MessageViewMessage"_s), text);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Browse);
}

void TestMessagesHandset::exportCancelledOrFailed() {
    MessageBookPage& page = start();
    QVERIFY(clickMessage(page, u"Привет"_s));
    // Cancelled: nothing is written.
    TRIGGER(page.acExportMessage);
    QCOMPARE(m_program->dialogs.boxes, QStringList{u"save: "_s});
    m_program->dialogs.boxes.clear();
    QCOMPARE(QDir(m_program->profile.root()).entryList({u"*.msg"_s}), QStringList());

    // A name that is a folder: the error, and the list is not touched.
    const QString folder = m_program->profile.root() + u"/taken.msg"_s;
    // A folder takes the target name, so creating the file fails.
    QVERIFY(QDir().mkpath(folder));
    m_program->dialogs.paths << folder;
    TRIGGER(page.acExportMessage);
    m_program->dialogs.boxes.removeAll(u"save: "_s);
    expectOnlyErrorBox(u"Не удаётся создать файл «%1»"_s.arg(QDir::toNativeSeparators(folder)));
    QVERIFY(QFileInfo(folder).isDir());
    // The three messages from init are all still there.
    QCOMPARE(kept(page.MessageTable).size(), 3);
}

void TestMessagesHandset::keptAcrossRestarts() {
    MessageBookPage& page = start();
    compose(page, u"12345"_s, u"kept"_s);
    TRIGGER(page.acNewMessage); // posts it
    QTest::keyClick(page.MessageEditor->MsgText, Qt::Key_Escape);
    // The root chosen: the list shows nothing, yet every message is kept.
    QVERIFY(clickFolder(page, page.MessageTree->FolderTree->topLevelItem(0)));
    QCOMPARE(listed(page), QStringList());
    const QStringList before = kept(page.MessageTable);
    // Records keep their order of insertion, with the new one last.
    QCOMPARE(before, (QStringList{u"0|12345|Привет|-"_s, u"1|555|Who is it?|-"_s,
                                  u"2|999|draft|True"_s, u"2|12345|kept|True"_s}));

    m_program->restart();
    MessageBookPage& again = *m_program->window->MessageBook;
    QCOMPARE(kept(again.MessageTable), before);
    // No folder chosen at start: all are listed, new ones in bold.
    QCOMPARE(listed(again), (QStringList{u"|555|Who is it?"_s, u"|999|draft"_s,
                                         u"Анна|12345|Привет"_s, u"Анна|12345|kept"_s}));
    const int keptRow = rowOfText(again, u"kept"_s);
    // The kept message is flagged new, so its row is drawn in bold.
    QVERIFY(again.MessageDS->index(keptRow, 4).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(again.MessagePage->currentWidget(), again.MessageTree);
}

void TestMessagesHandset::emptiedListIsKeptEmpty() {
    MessageBookPage& page = start();
    for (const QString& text : {u"Привет"_s, u"Who is it?"_s, u"draft"_s}) {
        QVERIFY(clickMessage(page, text));
        // Each kept message is deleted in turn through acDelteMessage.
        TRIGGER(page.acDelteMessage);
    }
    QCOMPARE(page.MessageTable.storedCount(), 0);
    m_program->restart();
    // The deleted messages do not come back.
    QCOMPARE(m_program->window->MessageBook->MessageTable.storedCount(), 0);
    // The empty list is written out rather than the file removed, so the messages from init do not
    // come back.
    QVERIFY(QFileInfo::exists(m_program->lastFile(u"msg.bin"_s)));
}

void TestMessagesHandset::notKeptWhenTheSettingIsOff() {
    // Set before start, so nothing is loaded even though msg.bin holds three messages.
    m_program->store[u"SaveLastMessages"_s] = "0";
    const QByteArray before = readBytes(m_program->lastFile(u"msg.bin"_s));
    MessageBookPage& page = start();
    QCOMPARE(page.MessageTable.storedCount(), 0);
    compose(page, u"1"_s, u"lost"_s);
    TRIGGER(page.acNewMessage);
    m_program->restart();
    QCOMPARE(m_program->window->MessageBook->MessageTable.storedCount(), 0);
    // With the setting off, the file is left byte for byte as it was.
    QCOMPARE(readBytes(m_program->lastFile(u"msg.bin"_s)), before);
}

void TestMessagesHandset::composedAtExit_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("last"); // the last kept message at the next start
    // Without a recipient, the kept sender is empty.
    QTest::newRow("new with a text") << u"text"_s << u"2||text|True"_s;
    QTest::newRow("new with a recipient") << u"recipient"_s << u"2|12345||True"_s;
    // An empty new message is dropped, so the last kept row stays the draft from init.
    QTest::newRow("new and empty: dropped") << u"empty"_s << u"2|999|draft|True"_s;
    // A reply is kept in mailbox 2 to 12345, with its flag left null.
    QTest::newRow("a reply") << u"reply"_s << u"2|12345|answer|-"_s;
    // "more " is typed before the existing text, giving "more draft".
    QTest::newRow("reopened and changed") << u"reopened"_s << u"2|999|more draft|True"_s;
}

void TestMessagesHandset::composedAtExit() {
    QFETCH(QString, how);
    QFETCH(QString, last);
    MessageBookPage& page = start();
    if (how == u"text"_s) {
        compose(page, QString(), u"text"_s);
    } else if (how == u"recipient"_s) {
        compose(page, u"12345"_s, QString());
    } else if (how == u"empty"_s) {
        compose(page, QString(), QString());
    } else if (how == u"reply"_s) {
        QVERIFY(clickMessage(page, u"Привет"_s));
        TRIGGER(page.acReplayMessage);
        typeText(page.MessageEditor->MsgText, u"answer"_s);
    } else {
        QVERIFY(clickMessage(page, u"draft"_s, true));
        typeText(page.MessageEditor->MsgText, u"more "_s);
    }
    // The restart happens while the message is still being edited, which is the case under test.
    QVERIFY(page.MessageTable.isEditing());
    m_program->restart();
    QCOMPARE(kept(m_program->window->MessageBook->MessageTable).constLast(), last);
}

void TestMessagesHandset::damagedKeptFileIsSetAside() {
    const QString path = m_program->lastFile(u"msg.bin"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is no table at all");
    file.close();

    MessageBookPage& page = start();
    // One box names the damage and the path the file was moved to.
    QCOMPARE(m_program->dialogs.messageBoxes.size(), 1);
    const QString shown = m_program->dialogs.messageBoxes.constFirst().text;
    QVERIFY2(shown.contains(u"повреждён"_s), qPrintable(shown));
    QVERIFY2(shown.contains(QDir::toNativeSeparators(path + u".damaged"_s)), qPrintable(shown));
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
    QCOMPARE(page.MessageTable.storedCount(), 0);
    // The damaged file is renamed with ".damaged" and its content is untouched.
    QCOMPARE(readBytes(path + u".damaged"_s), QByteArray("this is no table at all"));

    // The next exit writes a sound file; the damaged one stays aside.
    compose(page, QString(), u"after"_s);
    m_program->restart();
    // Only the message written after the damage is kept.
    QCOMPARE(kept(m_program->window->MessageBook->MessageTable), QStringList{u"2||after|True"_s});
    QVERIFY(QFileInfo::exists(path + u".damaged"_s));
}

// The demo: its kept messages, and kelvor-handset with the bundled demo phone in
// its state file.
void TestMessagesHandset::demoPhone() {
    // The demo handset replaces the simulated one, and the share folder comes from an environment
    // variable.
    m_handset.reset();
    DemoHandset handset(m_program->profile);
    QVERIFY(handset.start());
    const std::optional<HandsetState>& demo = handset.demo;
    const QString share = qEnvironmentVariable("KELVOR_SHARE");
    // The demo profile's first start: the kept messages copied in, no kept book.
    QVERIFY(QFile::remove(m_program->lastFile(u"ab.bin"_s)));
    QVERIFY(QFile::remove(m_program->lastFile(u"msg.bin"_s)));
    QVERIFY(QFile::copy(share + u"/demo-msg.bin"_s, m_program->lastFile(u"msg.bin"_s)));
    MessageList demoMessages;
    demoMessages.load(share + u"/demo-msg.bin"_s);
    // kept() works on a standalone MessageList just as on the page's table.
    const QStringList demoKept = kept(demoMessages);
    QVERIFY(!demoKept.isEmpty());

    // The settings the demo writes at its first start.
    m_program->store = {{u"PORT"_s, QFile::encodeName(handset.link)},
                        {u"Baud"_s, "115200"},
                        {u"LeftAddressBook"_s, "0"},
                        {u"RightAddressBook"_s, "1"},
                        {u"UseTwoPanels"_s, "1"},
                        {u"SaveLastMessages"_s, "1"}};

    MessageBookPage& page = start();
    TfrmMain& w = *m_program->window;
    QVERIFY(w.Port->Connected());
    QCOMPARE(kept(page.MessageTable), demoKept);
    // No book read yet: the senders are numbers only.
    for (const QString& row : listed(page))
        QVERIFY2(row.startsWith(u'|'), qPrintable(row));

    // The left book read from the demo phone names the senders it knows.
    TRIGGER(w.LeftFrame->AC_READ_BOOK);
    w.N14Click();
    QHash<QString, QString> names;
    // Only the first name per number is taken.
    for (const PhoneBookEntry& e : demo->memories.value(u"ME"_s).entries) {
        if (!names.contains(e.number))
            names.insert(e.number, e.name);
    }
    // Each folder lists these mailboxes: the inbox 0 and 1, sent 3 and unsent 2.
    const struct {
        QTreeWidgetItem* node;
        QList<int> mboxes;
    } folders[] = {{page.MessageTree->InboxNode, {0, 1}},
                   {page.MessageTree->SentNode, {3}},
                   {page.MessageTree->UnsentNode, {2}}};
    int named = 0;
    for (const auto& folder : folders) {
        QVERIFY(clickFolder(page, folder.node));
        QStringList expected;
        for (const QString& message : demoKept) {
            const QStringList fields = message.split(u'|');
            // Fields are mbox|sender|text|isNew. An unknown number gets an empty name.
            if (folder.mboxes.contains(fields[0].toInt()))
                expected << names.value(fields[1]) + u'|' + fields[1] + u'|' + fields[2];
        }
        QStringList shownRows = listed(page);
        // Both lists are sorted, so the order of rows does not matter.
        shownRows.sort();
        expected.sort();
        QCOMPARE(shownRows, expected);
        QVERIFY(!expected.isEmpty());
        for (const QString& row : expected)
            named += !row.startsWith(u'|');
    }
    QVERIFY(named > 0);

    // A new message to a record of the demo phone chosen in the look-up pop-up.
    const PhoneBookEntry viktor = demo->memories.value(u"ME"_s).entries.value(3);
    // value() yields an empty entry when the index is missing, which this check catches.
    QVERIFY(!viktor.name.isEmpty());
    const QString text = u"Встречаемся завтра в 19:00 у входа в парк, не опаздывай!"_s;
    const int piece = 40; // the characters one message of the phone holds
    QVERIFY(text.size() > piece);
    compose(page, QString(), text);
    QVERIFY(openRecipientPopup(page));
    QVERIFY(doubleClickName(*w.LookupPanel, viktor.name));
    // Waits until the pop-up has closed after the double click.
    QTRY_VERIFY(!page.MessageEditor->MsgHeader->isPopupVisible());
    QCOMPARE(page.MessageEditor->MsgHeader->findRow(u"MsgHeaderSenderFullName")->text(),
             viktor.name);
    CLICK(page.MessageEditor->ToolButton11);
    QCOMPARE(kept(page.MessageTable),
             demoKept + QStringList{u"2|"_s + viktor.number + u'|' + text + u"|True"_s});

    // The phone keeps it in pieces of at most 40 characters, each a message
    // of its own to the chosen number: its file shows them.
    const std::optional<HandsetState> saved = handset.saved();
    QVERIFY(saved);
    // The text has 56 characters, so (56 + 39) / 40 gives two pieces.
    QCOMPARE(saved->messages.size(), (text.size() + piece - 1) / piece);
    QString stored;
    for (const StoredMessage& m : saved->messages) {
        QCOMPARE(m.number, u"+"_s + viktor.number);
        QCOMPARE(m.status, u"STO UNSENT"_s);
        // The data is UCS-2 written as hex, four digits per character, so a 40-character piece
        // takes at most 160 bytes.
        QVERIFY(m.data.size() <= 4 * piece);
        QCOMPARE(m.data.size() % 4, 0);
        stored += UCS2HexDecode(QString::fromLatin1(m.data));
    }
    QCOMPARE(stored, text);
    // Storing messages leaves the phone's memories unchanged.
    QCOMPARE(saved->memories, demo->memories);

    // Exported to a file.
    QVERIFY(clickFolder(page, page.MessageTree->UnsentNode));
    QVERIFY(clickMessage(page, text));
    const QString path = m_program->profile.root() + u"/exported.msg"_s;
    m_program->dialogs.paths << path;
    TRIGGER(page.acExportMessage);
    QCOMPARE(m_program->dialogs.boxes, QStringList{u"save: "_s});
    m_program->dialogs.boxes.clear();
    // A new message has no date, so the proposed name is "-" and the number.
    QCOMPARE(m_program->dialogs.fileDialogs.constLast().proposedName,
             u"-"_s + viktor.number + u".msg"_s);
    const QByteArray bytes = readBytes(path);
    const QList<QByteArray> lines = bytes.split('\n');
    // The expected date is the current record's date, converted through the code page.
    const QByteArray date =
        CodePage::toBytes(page.MessageTable.current().asText(MessageList::Date));
    QCOMPARE(lines.first(), QByteArray("Date: " + date + '\r'));
    QCOMPARE(lines.value(1), CodePage::toBytes(QString(u"From: "_s + viktor.name + u" <"_s +
                                                       viktor.number + u">\r"_s)));
    QCOMPARE(lines.value(3), CodePage::toBytes(QString(text + u'\r')));

    // The list comes back at the next start; the book is read anew.
    const QStringList before = kept(page.MessageTable);
    // A full stop followed by start() is used here, so the next start reads the kept list from the
    // file.
    m_program->stop();
    MessageBookPage& again = start();
    QCOMPARE(kept(again.MessageTable), before);
    // The book is not kept, so it must be read again before the senders are named.
    TRIGGER(m_program->window->LeftFrame->AC_READ_BOOK);
    m_program->window->N14Click();
    QVERIFY(clickFolder(again, again.MessageTree->UnsentNode));
    QVERIFY(listed(again).contains(viktor.name + u'|' + viktor.number + u'|' + text));
    m_program->stop();
}

QTEST_MAIN(TestMessagesHandset)
#include "test_messages_handset.moc"
