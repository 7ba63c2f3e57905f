/*
 * End-to-end checks of the messages page in the main window, run against a simulated handset that
 * init() starts for each test. Before the program starts, init() writes a kept address book of two
 * records and five kept messages into the profile and sets SaveLastMessages to "1". start() then
 * opens the window, waits for it to be active and connected, and brings up the page. Helpers such
 * as listed(), clickFolder() and clickMessage() show each row as "name|number|text". Through them
 * the tests check folders, sender names taken from the left book, bold new messages, the editor's
 * Esc and cancel, which commands are enabled, and choosing a recipient in the look-up panel.
 */
#include "tests/e2e/MessageFixture.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A received, unread message from a record of the left book (international).
const KeptMessage fromAnna{0, u"12345"_s, u"Привет"_s, std::nullopt, u"05/01/02,10:20:30+12"_s};
// The first field is the mailbox code that the folders go by. Codes 0 and 1 are listed under Inbox
// (replyRules' data calls them unread and read), 2 under Unsent and 3 under Sent. Code 7, used by
// odd, appears only in the unfiltered list.
const KeptMessage fromBob{1, u"2345678"_s, u"Hello"_s};
// The fourth field is true only for draft, the one message shown bold at start. fromAnna leaves it
// as nullopt and toBob sets it to false.
const KeptMessage draft{2, u"999"_s, u"draft"_s, true};
const KeptMessage toBob{3, u"2345678"_s, u"sent"_s, false};
const KeptMessage odd{7, u"555"_s, u"odd"_s};

// Names a tool bar's items in order. A separator gives "-", a button gives its default action's
// object name or, without one, its own name (as for ToolButton14), and any other widget gives "?".
QStringList actionsOf(const QToolBar* bar) {
    QStringList names;
    for (QAction* item : bar->actions()) {
        if (item->isSeparator()) {
            names << u"-"_s;
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item));
        names << (button && button->defaultAction() ? button->defaultAction()->objectName()
                  : button                          ? button->objectName()
                                                    : u"?"_s);
    }
    return names;
}

} // namespace

// The messages page in the main window: its parts, the list by folder with
// the senders' names, the editor's ways in and out, and which commands are
// offered when.
class TestMessageBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void structure();
    void listByFolder();
    void senderNamesFollowTheLeftBook();
    void boldForNewMessagesOnly();
    void newMessageTwice();
    void escapeOnNewAndViewed();
    void replyRules_data();
    void replyRules();
    void offeredCommands_data();
    void offeredCommands();
    void deleteAsksNothing();
    void sendAndRefreshDoNothing();
    void recipientFromTheLookUpPanel_data();
    void recipientFromTheLookUpPanel();
    void recipientOfAMessageOnlyViewed();

private:
    MessageBookPage& start();
    // Dereferences the program's window, so it is used only after start().
    TfrmMain& window() { return *m_program->window; }
    QStringList commandsSince(); // to the handset, keep-alives left out

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
};

void TestMessageBook::init() {
    // The profile first: the handset's link goes into its runtime folder.
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>();
    START_HANDSET(*m_handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
    m_program->store[u"SaveLastMessages"_s] = "1";
    // The first record has the international type, so the look-up grid shows its number as
    // "+12345" while messages keep "12345". The second record has the default type.
    writeKeptBook(
        m_program->lastFile(u"ab.bin"_s),
        {{1, u"Анна"_s, u"12345"_s, AddressBook::InternationalType}, {2, u"Bob"_s, u"2345678"_s}});
    // The messages are kept in this order, and the list keeps it among equal sender names (see
    // listByFolder).
    writeKeptMessages(m_program->lastFile(u"msg.bin"_s), {fromAnna, fromBob, draft, toBob, odd});
}

void TestMessageBook::cleanup() {
    if (m_program) {
        m_program->stopWithNoBoxLeft();
    }
    m_program.reset();
    m_handset.reset();
}

// The window is activated and awaited because the tests compare QApplication::focusWidget() and
// send keys and clicks to it. The checks sit in a lambda because a failing QVERIFY returns, which
// this reference-returning function cannot do.
MessageBookPage& TestMessageBook::start() {
    TfrmMain& w = m_program->start();
    w.activateWindow();
    [&] {
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.Port->Connected());
    }();
    // N14Click brings up the messages page, which is then taken from the window.
    w.N14Click();
    return *w.MessageBook;
}

// Drops the bare "AT" keep-alives and clears the record, so that the next call sees only newer
// commands.
QStringList TestMessageBook::commandsSince() {
    QStringList list = m_handset->server().commandsReceived();
    list.removeAll(u"AT"_s);
    m_handset->server().clearCommandsReceived();
    return list;
}

void TestMessageBook::structure() {
    MessageBookPage& page = start();
    QCOMPARE(page.objectName(), u"MessageBook"_s);
    QCOMPARE(page.parentWidget(), window().WorkPages);
    QCOMPARE(page.LABEL_MESSAGES->text(), u" Сообщения"_s);
    QCOMPARE(page.LABEL_MESSAGES->height(), 32);
    QCOMPARE(page.MessagePage->objectName(), u"MessagePage"_s);
    QCOMPARE(page.MessagePage->currentWidget(), page.MessageTree);
    QCOMPARE(page.MessageTree->objectName(), u"MessageTree"_s);
    QCOMPARE(page.MessageEditor->objectName(), u"Message"_s);

    // The tool bars.
    const MessageTreePage& tree = *page.MessageTree;
    QCOMPARE(actionsOf(tree.ToolBar4),
             (QStringList{u"AC_REFRESH_SMS_FOLDERS"_s, u"acSentAll"_s, u"-"_s, u"acNewMessage"_s,
                          u"acReplayMessage"_s, u"acExportMessage"_s, u"acDelteMessage"_s}));
    QCOMPARE(tree.ToolButton13->defaultAction(), page.acExportMessage);
    const MessageEditorPage& editor = *page.MessageEditor;
    QCOMPARE(actionsOf(editor.ToolBar3), (QStringList{u"acSendMessage"_s, u"acStoreMessage"_s,
                                                      u"acExportMessage"_s, u"ToolButton14"_s}));
    QCOMPARE(editor.ToolButton10->defaultAction(), page.acSendMessage);
    QCOMPARE(editor.ToolButton10->menu(), editor.MsgMenu);
    QCOMPARE(editor.ToolButton10->popupMode(), QToolButton::MenuButtonPopup);
    QVERIFY(editor.MsgMenu->actions().isEmpty());
    QCOMPARE(editor.ToolButton11->defaultAction(), page.acStoreMessage);
    QCOMPARE(editor.ToolButton12->defaultAction(), page.acExportMessage);
    QVERIFY(!editor.ToolButton14->defaultAction());
    QCOMPARE(editor.ToolButton14->toolTip(), u"Отменить редактирование"_s);
    QVERIFY(!editor.ToolButton14->icon().isNull());
    // Every action button is 31 by 30 with 24-pixel icons. ToolButton10, which carries MsgMenu as
    // a MenuButtonPopup, is left out of the size check.
    for (QToolBar* bar : {tree.ToolBar4, editor.ToolBar3}) {
        QCOMPARE(bar->iconSize(), QSize(24, 24));
        for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (button != editor.ToolButton10 && bar->actions().contains(button->defaultAction()))
                QCOMPARE(button->size(), QSize(31, 30));
        }
    }

    // The commands: hint, picture, key, in the main window's list.
    const struct {
        QAction* action;
        QString hint;
        QList<QKeySequence> keys;
    } commands[] = {
        {page.AC_REFRESH_SMS_FOLDERS, u"Прочитать сообщения с телефона"_s, {}},
        {page.acSentAll, u"Отправить новые сообщения"_s, {}},
        {page.acNewMessage, u"Новое сообщение"_s, {QKeySequence(u"Ctrl+N"_s)}},
        {page.acReplayMessage, u"Ответить на сообщение"_s, {QKeySequence(u"Ctrl+R"_s)}},
        {page.acExportMessage, u"Сохранить сообщение"_s, {QKeySequence(u"Ctrl+S"_s)}},
        {page.acDelteMessage, u"Удалить сообщение"_s, {QKeySequence(u"Ctrl+Del"_s)}},
        {page.acSendMessage,
         u"Отправить сообщение"_s,
         {QKeySequence(u"Ctrl+Return"_s), QKeySequence(u"Ctrl+Enter"_s)}},
        // Carries Ctrl+S too, but export comes first in the list: no key.
        {page.acStoreMessage, u"Сохранить сообщение"_s, {}},
    };
    // Each command must appear in the window's list after the previous one, so the table also
    // fixes their order there. An index equal to list.size() means the action was not found.
    const std::vector<QAction*>& list = window().Actions->actions();
    qsizetype previous = -1;
    for (const auto& c : commands) {
        QVERIFY2(c.action, qPrintable(c.hint));
        QCOMPARE(c.action->toolTip(), c.hint);
        QVERIFY(!c.action->icon().isNull());
        QCOMPARE(c.action->shortcuts(), c.keys);
        const qsizetype at = std::find(list.begin(), list.end(), c.action) - list.begin();
        QVERIFY2(at < qsizetype(list.size()) && at > previous, qPrintable(c.action->objectName()));
        previous = at;
    }
    // acStoreMessage carries Ctrl+S without having it as a shortcut, because acExportMessage comes
    // earlier in the list and holds it.
    QCOMPARE(window().Actions->carriedShortcuts(page.acStoreMessage),
             QList<QKeySequence>{QKeySequence(u"Ctrl+S"_s)});
    // The update handlers run first; send-all must stay disabled.
    runUpdateHandlers();
    QVERIFY(!page.acSentAll->isEnabled());

    // The list's columns.
    const MemTableModel& model = *page.MessageDS;
    // A width of -1 marks a hidden column. Only shown columns have a heading and a width to check.
    const struct {
        QString name;
        QString heading;
        int width;
    } columns[] = {{u"MessageViewRecId"_s, {}, -1},
                   {u"MessageViewNo"_s, {}, -1},
                   {u"MessageViewMbox"_s, {}, -1},
                   {u"MessageViewDate"_s, u"Дата получения"_s, 178},
                   {u"MessageViewSenderName"_s, u"Имя"_s, 144},
                   {u"MessageViewSender"_s, u"Телефон"_s, 125},
                   {u"MessageViewName"_s, {}, -1},
                   {u"MessageViewMessage"_s, {}, -1},
                   {u"MessageViewIsNew"_s, {}, -1}};
    QCOMPARE(model.columnCount(), int(std::size(columns)));
    for (int c = 0; c < model.columnCount(); ++c) {
        QCOMPARE(model.columns()[c].name, columns[c].name);
        QVERIFY(!model.columns()[c].editable);
        const bool shown = columns[c].width > 0;
        QCOMPARE(tree.MessageView->isColumnHidden(c), !shown);
        if (shown) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), columns[c].heading);
            QCOMPARE(model.columns()[c].width, columns[c].width);
        }
    }
    // Sorting is by sender name, ascending, which is why renaming a record moves its messages in
    // senderNamesFollowTheLeftBook.
    QCOMPARE(model.sortColumn(), model.columnOf(u"MessageViewSenderName"));
    QCOMPARE(model.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(tree.MessageView->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(tree.MessageView->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The headings of the message.
    const auto rows = [](const Inspector* inspector) {
        QStringList names;
        for (const InspectorRow* row : inspector->inspectorModel()->treeOrder())
            names << row->name() + u':' + row->caption() +
                         (row->isHidden() ? u" hidden"_s : u""_s) +
                         (row->isEditable() || !row->isReadOnly() ? u" editable"_s : u""_s);
        return names;
    };
    QCOMPARE(rows(tree.MessageHeader),
             (QStringList{u"MessageHeaderDate:Дата получения"_s,
                          u"MessageHeaderSenderFullName:Отправитель"_s,
                          u"MessageHeaderSender:Телефон"_s, u"MessageHeaderRecId:RecId hidden"_s}));
    QCOMPARE(tree.MessageHeader->findRow(u"MessageHeaderDate")->kind(), InspectorRow::Kind::Button);
    // The sender's number is a child row of the full name, and both have bold captions.
    QCOMPARE(tree.MessageHeader->findRow(u"MessageHeaderSender")->parentRow(),
             tree.MessageHeader->findRow(u"MessageHeaderSenderFullName"));
    for (const char16_t* bold : {u"MessageHeaderSenderFullName", u"MessageHeaderSender"})
        QVERIFY(tree.MessageHeader->findRow(bold)->captionFont()->bold());
    QCOMPARE(tree.MessageHeader->dividerPosition(), 146);
    QCOMPARE(tree.MessageHeader->height(), 54);
    QCOMPARE(rows(editor.MsgHeader),
             (QStringList{u"MsgHeaderSender:Получатель editable"_s,
                          u"MsgHeaderSenderFullName:Имя"_s, u"MsgHeaderRecId:RecId hidden"_s}));
    QCOMPARE(editor.MsgHeader->findRow(u"MsgHeaderSender")->kind(), InspectorRow::Kind::Popup);
    QCOMPARE(editor.MsgHeader->findRow(u"MsgHeaderSender")->boundField(), u"Sender"_s);
    QCOMPARE(editor.MsgHeader->dividerPosition(), 395);
    QCOMPARE(editor.MsgHeader->height(), 39);

    // The folders.
    QCOMPARE(tree.FolderTree->topLevelItem(0)->icon(0).cacheKey(),
             tree.TreeImages.value(0).cacheKey());
    QCOMPARE(tree.InboxNode->icon(0).cacheKey(), tree.TreeImages.value(1).cacheKey());
    QCOMPARE(tree.SentNode->icon(0).cacheKey(), tree.TreeImages.value(3).cacheKey());
    QCOMPARE(tree.UnsentNode->icon(0).cacheKey(), tree.TreeImages.value(2).cacheKey());
}

void TestMessageBook::listByFolder() {
    MessageBookPage& page = start();
    const MessageTreePage& tree = *page.MessageTree;
    // No folder chosen yet: every message, by the sender's name in Russian
    // order, equal names in the order they were kept.
    const QStringList everything{u"|999|draft"_s, u"|555|odd"_s, u"Анна|12345|Привет"_s,
                                 u"Bob|2345678|Hello"_s, u"Bob|2345678|sent"_s};
    QCOMPARE(listed(page), everything);
    QVERIFY(clickFolder(page, tree.InboxNode));
    QCOMPARE(listed(page), (QStringList{u"Анна|12345|Привет"_s, u"Bob|2345678|Hello"_s}));
    QVERIFY(clickFolder(page, tree.SentNode));
    QCOMPARE(listed(page), QStringList{u"Bob|2345678|sent"_s});
    QVERIFY(clickFolder(page, tree.UnsentNode));
    QCOMPARE(listed(page), QStringList{u"|999|draft"_s});
    // The root folder itself lists nothing and leaves no message focused.
    QVERIFY(clickFolder(page, tree.FolderTree->topLevelItem(0)));
    QCOMPARE(listed(page), QStringList());
    QVERIFY(!tree.hasFocusedMessage());
    QVERIFY(clickFolder(page, tree.InboxNode));
    QCOMPARE(listed(page), (QStringList{u"Анна|12345|Привет"_s, u"Bob|2345678|Hello"_s}));

    // The focused message's heading and text.
    QVERIFY(clickMessage(page, u"Привет"_s));
    // The date is shown exactly as kept, zone suffix included, and the text view is read-only.
    QCOMPARE(tree.MessageHeader->findRow(u"MessageHeaderDate")->text(), u"05/01/02,10:20:30+12"_s);
    QCOMPARE(tree.MessageHeader->findRow(u"MessageHeaderSenderFullName")->text(), u"Анна"_s);
    QCOMPARE(tree.MessageHeader->findRow(u"MessageHeaderSender")->text(), u"12345"_s);
    QCOMPARE(tree.cxDBMemo1->toPlainText(), u"Привет"_s);
    QVERIFY(tree.cxDBMemo1->isReadOnly());
}

void TestMessageBook::senderNamesFollowTheLeftBook() {
    MessageBookPage& page = start();
    TAddrBookFrame& left = *window().LeftFrame;
    QVERIFY(clickMessage(page, u"Hello"_s));
    InspectorRow* shownName =
        page.MessageTree->MessageHeader->findRow(u"MessageHeaderSenderFullName");
    QCOMPARE(shownName->text(), u"Bob"_s);

    // Bob renamed in the panel: the list shows the new name at once, in its
    // new place, and so does the heading.
    MemTableModel& book = *left.PhoneTableDS;
    // The row of record number 2 is found and renamed through the model, as a grid edit would do.
    // checkBrowseMode then posts the edit.
    const int bobRow = book.rowOf(left.PhoneBook.lookup(AddressBook::No, 2).value(0));
    QVERIFY(book.setData(book.index(bobRow, book.columnOf(u"TableViewName")), u"Алла"_s));
    left.PhoneBook.checkBrowseMode();
    // "Алла" sorts before "Анна" (л before н), so the two renamed messages move ahead of the
    // message from record 1.
    QCOMPARE(listed(page), (QStringList{u"|999|draft"_s, u"|555|odd"_s, u"Алла|2345678|Hello"_s,
                                        u"Алла|2345678|sent"_s, u"Анна|12345|Привет"_s}));
    QCOMPARE(shownName->text(), u"Алла"_s);
    // The focus stays on the message that moved.
    QCOMPARE(page.MessageTree->focusedText(u"MessageViewMessage"_s), u"Hello"_s);
    QCOMPARE(page.MessageTable.current().asText(MessageList::Message), u"Hello"_s);

    // Анна deleted in the panel: her number names nobody any more.
    window().N13Click();
    left.TableView->selectRow(book.rowOf(left.PhoneBook.lookup(AddressBook::No, 1).value(0)));
    TRIGGER(left.MI_DEL_RECORD);
    QCOMPARE(m_program->dialogs.texts(), QStringList{u"Удалить выбранные записи"_s});
    m_program->dialogs.boxes.clear();
    m_program->dialogs.messageBoxes.clear();
    QVERIFY(listed(page).contains(u"|12345|Привет"_s));

    // The book read again from the handset: its names are the ones shown.
    HandsetState phone = HandsetState::empty();
    // The handset's book now holds only 12345, with type 129, so 2345678 names nobody and four
    // messages have empty names.
    phone.memories[u"ME"_s].entries.insert(1, {u"12345"_s, 129, u"Из телефона"_s, {}});
    m_handset->server().setState(phone);
    TRIGGER(left.AC_READ_BOOK);
    m_program->dialogs.boxes.clear();
    // Equal (empty) names stay in the order the messages were kept.
    QCOMPARE(listed(page), (QStringList{u"|2345678|Hello"_s, u"|999|draft"_s, u"|2345678|sent"_s,
                                        u"|555|odd"_s, u"Из телефона|12345|Привет"_s}));
}

void TestMessageBook::boldForNewMessagesOnly() {
    MessageBookPage& page = start();
    // Column 4 is MessageViewSenderName in the column list that structure checks. A row that is
    // not found gives false.
    const auto bold = [&](const QString& text) {
        const int row = rowOfText(page, text);
        const QVariant font = page.MessageDS->index(row, 4).data(Qt::FontRole);
        return row >= 0 && font.isValid() && font.value<QFont>().bold();
    };
    QVERIFY(bold(u"draft"_s));
    for (const QString& text : {u"Привет"_s, u"Hello"_s, u"sent"_s, u"odd"_s})
        QVERIFY2(!bold(text), qPrintable(text));

    // Written here: bold; a reply: not. Each is posted by starting another
    // message, which Esc then drops.
    TRIGGER(page.acNewMessage);
    typeText(page.MessageEditor->MsgText, u"mine"_s);
    TRIGGER(page.acNewMessage);
    QTest::keyClick(page.MessageEditor->MsgText, Qt::Key_Escape);
    QVERIFY(clickMessage(page, u"Hello"_s));
    TRIGGER(page.acReplayMessage);
    typeText(page.MessageEditor->MsgText, u"answer"_s);
    TRIGGER(page.acNewMessage);
    QTest::keyClick(page.MessageEditor->MsgText, Qt::Key_Escape);
    // The 5 kept messages plus the posted "mine" and "answer" make 7. Both second new messages
    // were dropped by Esc.
    QCOMPARE(page.MessageTable.storedCount(), 7);
    QVERIFY(bold(u"mine"_s));
    QVERIFY(!bold(u"answer"_s));
}

void TestMessageBook::newMessageTwice() {
    MessageBookPage& page = start();
    MessageList& table = page.MessageTable;
    TRIGGER(page.acNewMessage);
    // A new message opens the editor with the focus in its header. It is in Insert state, in
    // mailbox 2 (unsent) and marked new.
    QVERIFY(shownIsEditor(page));
    QCOMPARE(QApplication::focusWidget(), page.MessageEditor->MsgHeader);
    QCOMPARE(table.state(), MemTable::State::Insert);
    QCOMPARE(table.current().asInteger(MessageList::Mbox), 2);
    QVERIFY(table.current().asBoolean(MessageList::IsNew));

    // The second posts the first, still empty, into the unsent folder.
    TRIGGER(page.acNewMessage);
    QCOMPARE(table.state(), MemTable::State::Insert);
    QCOMPARE(table.storedCount(), 6);
    // The last record found with mailbox 2 is the first new message: it has no sender and no text
    // and is still new.
    const MemRecord first = table.record(table.lookup(MessageList::Mbox, 2).constLast());
    QVERIFY(first.isNull(MessageList::Sender) || first.asText(MessageList::Sender).isEmpty());
    QVERIFY(first.asText(MessageList::Message).isEmpty());
    QVERIFY(first.asBoolean(MessageList::IsNew));
    QTest::keyClick(page.MessageEditor->MsgText, Qt::Key_Escape);
    QVERIFY(!shownIsEditor(page));
    QVERIFY(clickFolder(page, page.MessageTree->UnsentNode));
    // It is listed in Unsent after the draft as "||": no name, no number, no text.
    QCOMPARE(listed(page), (QStringList{u"|999|draft"_s, u"||"_s}));
}

void TestMessageBook::escapeOnNewAndViewed() {
    MessageBookPage& page = start();
    MessageList& table = page.MessageTable;
    MessageMemo* text = page.MessageEditor->MsgText;

    // A new message: Esc drops it.
    TRIGGER(page.acNewMessage);
    // Typing goes straight into the current record, as the next comparison shows.
    text->setFocus();
    typeText(text, u"Hi"_s);
    QCOMPARE(table.current().asText(MessageList::Message), u"Hi"_s);
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!shownIsEditor(page));
    QCOMPARE(table.state(), MemTable::State::Browse);
    // Back to the five kept messages.
    QCOMPARE(table.storedCount(), 5);

    // A received message opens for reading only; Esc goes back.
    QVERIFY(clickMessage(page, u"Привет"_s, true));
    QVERIFY(shownIsEditor(page));
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(table.state(), MemTable::State::Browse);
    QVERIFY(text->isReadOnly());
    // Typing into the read-only text leaves it unchanged, and the recipient row cannot be edited.
    typeText(text, u"x"_s);
    QCOMPARE(text->toPlainText(), u"Привет"_s);
    QVERIFY(!page.MessageEditor->MsgHeader->findRow(u"MsgHeaderSender")->isEditable());
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!shownIsEditor(page));
    QCOMPARE(table.state(), MemTable::State::Browse);

    // A message written here opens for editing; Esc gives back what it was.
    QVERIFY(clickMessage(page, u"draft"_s, true));
    QCOMPARE(table.state(), MemTable::State::Edit);
    QVERIFY(!text->isReadOnly());
    // The text is typed at the start, giving "more draft" in the record. Esc then restores
    // "draft".
    typeText(text, u"more "_s);
    QCOMPARE(table.current().asText(MessageList::Message), u"more draft"_s);
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!shownIsEditor(page));
    QVERIFY(listed(page).contains(u"|999|draft"_s));

    // The cancel button does what Esc does.
    TRIGGER(page.acNewMessage);
    typeText(text, u"Hi"_s);
    // ToolButton14 drops the new message as Esc does, so five records remain.
    CLICK(page.MessageEditor->ToolButton14);
    QVERIFY(!shownIsEditor(page));
    QCOMPARE(table.storedCount(), 5);
}

// A reply is offered only for mailbox codes 0 and 1, the received messages.
void TestMessageBook::replyRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offered");
    QTest::newRow("received, unread") << u"Привет"_s << true;
    QTest::newRow("received, read") << u"Hello"_s << true;
    QTest::newRow("unsent") << u"draft"_s << false;
    QTest::newRow("sent") << u"sent"_s << false;
    QTest::newRow("code 7") << u"odd"_s << false;
}

void TestMessageBook::replyRules() {
    QFETCH(QString, text);
    QFETCH(bool, offered);
    MessageBookPage& page = start();
    QVERIFY(clickMessage(page, text));
    // triggerEnabled reports whether the action was enabled. When it was, the reply editor is open
    // afterwards.
    QCOMPARE(triggerEnabled(page.acReplayMessage), offered);
    if (!offered)
        return;
    // This is the original sender's number, the middle field of its listed row.
    const QString sender = listed(page).filter(text).value(0).section(u'|', 1, 1);
    MessageList& table = page.MessageTable;
    QVERIFY(shownIsEditor(page));
    QCOMPARE(QApplication::focusWidget(), page.MessageEditor->MsgText);
    // A reply is a new unsent record (mailbox 2) to the original sender. Its IsNew is left null,
    // which is why replies are not bold.
    QCOMPARE(table.state(), MemTable::State::Insert);
    QCOMPARE(table.current().asText(MessageList::Sender), sender);
    QCOMPARE(table.current().asInteger(MessageList::Mbox), 2);
    QVERIFY(table.current().isNull(MessageList::IsNew));
    QCOMPARE(page.MessageEditor->MsgHeader->findRow(u"MsgHeaderSenderFullName")->text(),
             sender == u"12345"_s ? u"Анна"_s : u"Bob"_s);
    // A reply cannot be stored on the handset.
    typeText(page.MessageEditor->MsgText, u"ok"_s);
    runUpdateHandlers();
    QVERIFY(!page.acStoreMessage->isEnabled());
    QVERIFY(page.acSendMessage->isEnabled());
}

void TestMessageBook::offeredCommands_data() {
    QTest::addColumn<bool>("answering");
    QTest::addColumn<bool>("focused");
    QTest::newRow("handset answers, a message focused") << true << true;
    QTest::newRow("handset answers, no message") << true << false;
    QTest::newRow("handset silent, a message focused") << false << true;
}

void TestMessageBook::offeredCommands() {
    QFETCH(bool, answering);
    QFETCH(bool, focused);
    MessageBookPage& page = start();
    if (focused)
        QVERIFY(clickMessage(page, u"Hello"_s));
    else
        QVERIFY(clickFolder(page, page.MessageTree->FolderTree->topLevelItem(0)));
    // With AT unanswered, the keep-alive leaves the port disconnected.
    if (!answering) {
        m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
        window().Port->KeepAlive();
        QVERIFY(!window().Port->Connected());
    }
    runUpdateHandlers();
    // Delete and export touch only the list, yet wait for the handset.
    QCOMPARE(page.acDelteMessage->isEnabled(), answering && focused);
    QCOMPARE(page.acExportMessage->isEnabled(), answering && focused);
    QCOMPARE(page.acReplayMessage->isEnabled(), answering && focused);
    QCOMPARE(page.AC_REFRESH_SMS_FOLDERS->isEnabled(), answering);
    // New message stays enabled in every row of data. Send-all, store and send stay off on the
    // list page.
    QVERIFY(page.acNewMessage->isEnabled());
    QVERIFY(!page.acSentAll->isEnabled());
    QVERIFY(!page.acStoreMessage->isEnabled());
    QVERIFY(!page.acSendMessage->isEnabled());
}

void TestMessageBook::deleteAsksNothing() {
    MessageBookPage& page = start();
    QVERIFY(clickMessage(page, u"Hello"_s));
    // Deleting the focused message removes it from both the list and the stored records, taking 5
    // down to 4, and shows no question.
    TRIGGER(page.acDelteMessage);
    QCOMPARE(listed(page), (QStringList{u"|999|draft"_s, u"|555|odd"_s, u"Анна|12345|Привет"_s,
                                        u"Bob|2345678|sent"_s}));
    QCOMPARE(page.MessageTable.storedCount(), 4);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
}

void TestMessageBook::sendAndRefreshDoNothing() {
    MessageBookPage& page = start();
    commandsSince();
    // Refreshing leaves the five kept messages listed.
    TRIGGER(page.AC_REFRESH_SMS_FOLDERS);
    QCOMPARE(listed(page).size(), 5);

    TRIGGER(page.acNewMessage);
    runUpdateHandlers();
    QVERIFY(!page.acSendMessage->isEnabled()); // no text yet
    typeText(page.MessageEditor->MsgText, u"Hi"_s);
    // Sending typed text leaves the record in Insert state, still unstored, with the editor open,
    // and sends nothing to the handset.
    TRIGGER(page.acSendMessage);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Insert);
    QCOMPARE(page.MessageTable.storedCount(), 5);
    QVERIFY(shownIsEditor(page));
    QCOMPARE(commandsSince(), QStringList());
    // Its menu offers nothing.
    QVERIFY(page.MessageEditor->MsgMenu->actions().isEmpty());
    // On the list page it is not offered.
    QTest::keyClick(page.MessageEditor->MsgText, Qt::Key_Escape);
    runUpdateHandlers();
    QVERIFY(!page.acSendMessage->isEnabled());
}

void TestMessageBook::recipientFromTheLookUpPanel_data() {
    // how picks the way the pop-up is closed, and recipient is the Sender expected afterwards.
    // Each test first sets "+777", kept as "777", so the "esc" and "outside" rows show that
    // cancelling keeps it despite the typed "5".
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("recipient");
    QTest::newRow("an international record, double-clicked") << u"Анна"_s << u"12345"_s;
    QTest::newRow("a local record, double-clicked") << u"Bob"_s << u"2345678"_s;
    QTest::newRow("typed ++12, OK: one plus dropped") << u"++12"_s << u"+12"_s;
    QTest::newRow("typed, Enter") << u"enter"_s << u"4444"_s;
    QTest::newRow("emptied, OK") << u"empty"_s << QString();
    QTest::newRow("Esc in the grid") << u"esc"_s << u"777"_s;
    QTest::newRow("a click elsewhere") << u"outside"_s << u"777"_s;
}

void TestMessageBook::recipientFromTheLookUpPanel() {
    QFETCH(QString, how);
    QFETCH(QString, recipient);
    MessageBookPage& page = start();
    LookupPanel& lookup = *window().LookupPanel;
    TRIGGER(page.acNewMessage);
    // A recipient chosen before, typed with its "+".
    chooseRecipient(page, lookup, u"+777"_s);
    const auto sender = [&] { return page.MessageTable.current().asText(MessageList::Sender); };
    QCOMPARE(sender(), u"777"_s);

    // The next opening shows the number box as it was left, "+" and all.
    QVERIFY(openRecipientPopup(page));
    QCOMPARE(lookup.edPhone->text(), u"+777"_s);
    QVERIFY(!window().LookupAccepted);
    if (how == u"Анна"_s || how == u"Bob"_s) {
        QTableView* grid = lookup.ViewLookup;
        // Finds the grid row whose first column is the record's name, then clicks and
        // double-clicks it.
        int row = 0;
        while (row < lookup.LookupDS->rowCount() &&
               lookup.LookupDS->index(row, 0).data().toString() != how)
            ++row;
        const QPoint at = grid->visualRect(lookup.LookupDS->index(row, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    } else if (how == u"++12"_s) {
        // cxButton1 empties the number box before typing, as the "empty" row shows: cxButton1 plus
        // cxButton2 alone leaves no recipient. Typed "++12" loses only one "+".
        CLICK(lookup.cxButton1);
        QTest::keyClicks(lookup.edPhone, how);
        CLICK(lookup.cxButton2);
    } else if (how == u"enter"_s) {
        CLICK(lookup.cxButton1);
        QTest::keyClicks(lookup.edPhone, u"4444"_s);
        QTest::keyClick(lookup.edPhone, Qt::Key_Return);
    } else if (how == u"empty"_s) {
        CLICK(lookup.cxButton1);
        CLICK(lookup.cxButton2);
    } else if (how == u"esc"_s) {
        QTest::keyClicks(lookup.edPhone, u"5"_s);
        QTest::keyClick(lookup.ViewLookup, Qt::Key_Escape);
    } else {
        QTest::keyClicks(lookup.edPhone, u"5"_s);
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The pop-up may close only after further events, so QTRY_VERIFY waits for it.
    QTRY_VERIFY(!page.MessageEditor->MsgHeader->isPopupVisible());
    QCOMPARE(sender(), recipient);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Insert);
    // A full name shows only for a record picked from the grid; typed numbers show none.
    QCOMPARE(page.MessageEditor->MsgHeader->findRow(u"MsgHeaderSenderFullName")->text(),
             how == u"Анна"_s  ? u"Анна"_s
             : how == u"Bob"_s ? u"Bob"_s
                               : QString());
    if (how == u"Анна"_s) {
        // As shown in the grid, with its "+".
        QVERIFY(openRecipientPopup(page));
        QCOMPARE(lookup.edPhone->text(), u"+12345"_s);
        // closePopup(false) closes without taking a choice, so the stored sender stays "12345".
        page.MessageEditor->MsgHeader->closePopup(false);
        QCOMPARE(sender(), u"12345"_s);
    }
}

void TestMessageBook::recipientOfAMessageOnlyViewed() {
    MessageBookPage& page = start();
    LookupPanel& lookup = *window().LookupPanel;
    // A received message opened only for viewing stays in Browse state. A recipient chosen in the
    // pop-up is therefore ignored, and the message keeps its sender and its place in the list.
    QVERIFY(clickMessage(page, u"Привет"_s, true));
    QCOMPARE(page.MessageTable.state(), MemTable::State::Browse);
    // The pop-up opens, but a number chosen there changes nothing.
    chooseRecipient(page, lookup, u"999"_s);
    QCOMPARE(page.MessageTable.current().asText(MessageList::Sender), u"12345"_s);
    QCOMPARE(page.MessageTable.state(), MemTable::State::Browse);
    QVERIFY(listed(page).contains(u"Анна|12345|Привет"_s));
}

QTEST_MAIN(TestMessageBook)
#include "test_messagebook.moc"
