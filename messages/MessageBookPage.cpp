/*
 * Builds the messages page: a sorted view model over MessageTable, the page's commands registered
 * in the shared action list, and a stacked widget that switches between the folder list and the
 * one-message editor. buildSource and buildActions must run before the two inner pages are made,
 * because MessageTreePage is given *MessageDS and both pages are given the action pointers. The
 * handlers share MessageTable's current record. New and reply append a row and show the editor;
 * cancel, Escape and store lead back to the list through MessageTableAfterCancel. Storing and the
 * enabled state of several actions depend on Port, which stays null until the main window sets it.
 */
#include "messages/MessageBookPage.h"

#include "addressbook/LookupPanel.h"
#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "messages/MessageEditorPage.h"
#include "messages/MessageExport.h"
#include "messages/MessageImages.h"
#include "messages/MessageMemo.h"
#include "messages/MessageTreePage.h"
#include "messages/StoreMessage.h"
#include "platform/ActionList.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/HandlerGuard.h"
#include "platform/HeadingLabel.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Descriptions and patterns alternate, separated by bars; the ".msg" default extension passed with
// it matches the first pair.
const QString exportFilter = u"Сообщения|*.msg|Текстовые файлы|*.txt|Все файлы|*.*"_s;

} // namespace

MessageBookPage::MessageBookPage(ActionList* actions, MemTable* addressBook, LookupPanel* lookup,
                                 SelectPage selectPage, QWidget* parent)
    : QWidget(parent)
    , m_selectPage(std::move(selectPage))
    , m_lookup(lookup) {
    setObjectName(u"MessageBook"_s);
    MessageTable.setObjectName(u"MessageTable"_s);
    // Whenever the table cancels an edit, the editor gives way to the list; the destructor clears
    // this hook first.
    MessageTable.setAfterCancel([this](MemTable&, bool) { MessageTableAfterCancel(); });
    // Sender names come from the address book; the cache's changed signal, connected below, makes
    // the view re-sort and re-read them.
    SenderNames.setBook(addressBook);
    // Must come before the pages are built: they are handed *MessageDS and the action pointers,
    // which are null until these two calls have run.
    buildSource();
    buildActions(actions);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    LABEL_MESSAGES = HeadingLabel(u" Сообщения"_s, this);
    LABEL_MESSAGES->setObjectName(u"LABEL_MESSAGES"_s);
    column->addWidget(LABEL_MESSAGES);
    MessagePage = new QStackedWidget(this);
    MessagePage->setObjectName(u"MessagePage"_s);
    column->addWidget(MessagePage, 1);

    // One getter is shared by the list and the editor's heading, so both show the same name for a
    // number.
    const auto senderName = [this](const MemRecord& record) { return SenderFullName(record); };
    MessageTree = new MessageTreePage(MessageTable, *MessageDS,
                                      {.AC_REFRESH_SMS_FOLDERS = AC_REFRESH_SMS_FOLDERS,
                                       .acSentAll = acSentAll,
                                       .acNewMessage = acNewMessage,
                                       .acReplayMessage = acReplayMessage,
                                       .acExportMessage = acExportMessage,
                                       .acDelteMessage = acDelteMessage},
                                      senderName, MessagePage);
    MessageEditor = new MessageEditorPage(MessageTable,
                                          {.acSendMessage = acSendMessage,
                                           .acStoreMessage = acStoreMessage,
                                           .acExportMessage = acExportMessage},
                                          senderName, MessagePage);
    MessagePage->addWidget(MessageTree);
    MessagePage->addWidget(MessageEditor);

    // Where the keys act: Ctrl+Del only inside the list page, where no
    // address-book panel can claim it too; Ctrl+Enter only in the editor.
    MessageTree->addAction(acDelteMessage);
    MessageEditor->addAction(acSendMessage);

    connect(MessageTree->MessageView, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded(window(), [this] { MessageViewDblClick(); }); });
    // The memo is told whether the key was consumed; only Escape is (see MsgTextKeyPress), so
    // every other key still reaches the text.
    MessageEditor->MsgText->setKeyHandler([this](QKeyEvent* event) {
        bool taken = false;
        runGuarded(window(), [&] { taken = MsgTextKeyPress(event); });
        return taken;
    });
    connect(MessageEditor->ToolButton14, &QToolButton::clicked, this,
            [this] { runGuarded(window(), [this] { ToolButton14Click(); }); });
    connect(&SenderNames, &SenderNameCache::changed, this, [this] { senderNamesChanged(); });

    // The recipient is chosen in the look-up panel, lent to the row's pop-up.
    InspectorRow* recipient = MessageEditor->MsgHeader->findRow(u"MsgHeaderSender");
    // The same look-up panel serves as this row's pop-up: the init handler resets its accepted
    // flag, and the close-up handler reads it.
    recipient->setPopupWidget(m_lookup);
    recipient->setInitPopupHandler([this](InspectorRow&) { MsgHeaderSenderInitPopup(); });
    recipient->setCloseUpHandler([this](InspectorRow&, QString& text, bool accepted) {
        MsgHeaderSenderCloseUp(text, accepted);
    });
}

// Clearing the hook first means a cancel of MessageTable can no longer reach
// MessageTableAfterCancel, which reads MessagePage, once that is deleted.
MessageBookPage::~MessageBookPage() {
    // The pages and their views go before the model and the table they show.
    MessageTable.setAfterCancel({});
    delete MessagePage;
    // Deleted here rather than left to QObject parenting: children are deleted only after members
    // such as MessageTable are already destroyed.
    delete MessageDS;
}

void MessageBookPage::buildSource() {
    MessageDS = new MemTableModel(&MessageTable, this);
    MessageDS->setObjectName(u"MessageDS"_s);
    // The hidden record-id column shows the record's bookmark as a number.
    const auto recId = [](const MemRecord& record) { return QString::number(record.bookmark()); };
    MessageDS->setColumns({
        {.name = u"MessageViewRecId"_s, .editable = false, .hidden = true, .text = recId},
        {.name = u"MessageViewNo"_s, .field = u"No"_s, .editable = false, .hidden = true},
        {.name = u"MessageViewMbox"_s, .field = u"Mbox"_s, .editable = false, .hidden = true},
        {.name = u"MessageViewDate"_s,
         .field = u"Date"_s,
         .header = u"Дата получения"_s,
         .width = 178,
         .editable = false},
        {.name = u"MessageViewSenderName"_s,
         .header = u"Имя"_s,
         .width = 144,
         .editable = false,
         .text = [this](const MemRecord& record) { return SenderFullName(record); }},
        {.name = u"MessageViewSender"_s,
         .field = u"Sender"_s,
         .header = u"Телефон"_s,
         .width = 125,
         .editable = false},
        {.name = u"MessageViewName"_s, .field = u"Name"_s, .editable = false, .hidden = true},
        {.name = u"MessageViewMessage"_s, .field = u"Message"_s, .editable = false, .hidden = true},
        {.name = u"MessageViewIsNew"_s, .field = u"IsNew"_s, .editable = false, .hidden = true},
    });
    // By name as a Russian user expects, as the look-up panel orders them.
    MessageDS->setSortCompare(MemTableModel::collation(QLocale(QLocale::Russian, QLocale::Russia)));
    // The first order is by the computed sender-name column; senderNamesChanged re-sorts when
    // names change, so the order keeps following the names.
    MessageDS->sort(MessageDS->columnOf(u"MessageViewSenderName"), Qt::AscendingOrder);
}

void MessageBookPage::buildActions(ActionList* list) {
    // pictures.value returns an empty icon for an index outside the list, so a missing picture
    // leaves the action without an icon.
    const QList<QIcon> pictures = MessageImages(style());
    const auto action = [&](const QString& name, const QString& hint, int picture,
                            ActionList::Handler execute, ActionList::UpdateHandler update) {
        QAction* a = list->add(name, hint, std::move(execute), std::move(update));
        a->setToolTip(hint);
        a->setIcon(pictures.value(picture));
        return a;
    };
    // In this order in the list: export before store, so Ctrl+S means export.
    AC_REFRESH_SMS_FOLDERS = action(
        u"AC_REFRESH_SMS_FOLDERS"_s, u"Прочитать сообщения с телефона"_s, 1,
        [this] { AC_REFRESH_SMS_FOLDERSExecute(); },
        [this](QAction& a) { AC_REFRESH_SMS_FOLDERSUpdate(a); });
    // This has no execute handler, and its update handler always disables it, so it stays off.
    acSentAll = action(u"acSentAll"_s, u"Отправить новые сообщения"_s, 0, {},
                       [](QAction& a) { a.setEnabled(false); });
    // Disabled at once as well, not only when the update handler first runs.
    acSentAll->setEnabled(false);
    acNewMessage =
        action(u"acNewMessage"_s, u"Новое сообщение"_s, 4, [this] { acNewMessageExecute(); }, {});
    acReplayMessage = action(
        u"acReplayMessage"_s, u"Ответить на сообщение"_s, 2, [this] { acReplayMessageExecute(); },
        [this](QAction& a) { acReplayMessageUpdate(a); });
    // Export and delete share the reply's update handler; its Mbox test applies only to
    // acReplayMessage, so these two need only a focused message and a connection.
    acExportMessage = action(
        u"acExportMessage"_s, u"Сохранить сообщение"_s, 6, [this] { acExportMessageExecute(); },
        [this](QAction& a) { acReplayMessageUpdate(a); });
    acDelteMessage = action(
        u"acDelteMessage"_s, u"Удалить сообщение"_s, 3, [this] { acDelteMessageExecute(); },
        [this](QAction& a) { acReplayMessageUpdate(a); });
    acSendMessage = action(
        u"acSendMessage"_s, u"Отправить сообщение"_s, 0,
        [] {
            // Sending is not offered by the handset software: nothing happens.
        },
        [this](QAction& a) { acSendMessageUpdate(a); });
    acStoreMessage = action(
        u"acStoreMessage"_s, u"Сохранить сообщение"_s, 5, [this] { acStoreMessageExecute(); },
        [this](QAction& a) { acStoreMessageUpdate(a); });
    // These start disabled until their update handlers enable them.
    for (QAction* a : {acReplayMessage, acExportMessage, acDelteMessage, acStoreMessage})
        a->setEnabled(false);

    // The list gives each key to the first action that carries it.
    list->setShortcut(acNewMessage, QKeySequence(Qt::CTRL | Qt::Key_N));
    list->setShortcut(acReplayMessage, QKeySequence(Qt::CTRL | Qt::Key_R));
    list->setShortcut(acExportMessage, QKeySequence(Qt::CTRL | Qt::Key_S));
    list->setShortcut(acDelteMessage, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    list->setShortcuts(acSendMessage, {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                       QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    list->setShortcut(acStoreMessage, QKeySequence(Qt::CTRL | Qt::Key_S));
    // New, reply and export work from every page of the window; delete and
    // send only on their own pages (see the constructor).
    for (QAction* a : {acNewMessage, acReplayMessage, acExportMessage, acStoreMessage}) {
        // window() is the top-level widget of the constructor's parent, or this page itself when
        // there is no parent; the action must be added there for a window-wide key to fire.
        a->setShortcutContext(Qt::WindowShortcut);
        window()->addAction(a);
    }
    // These keys fire only while the focus is inside the widget the action was added to, which is
    // MessageTree for delete and MessageEditor for send.
    acDelteMessage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acSendMessage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

// --- state ---

QString MessageBookPage::SenderFullName(const MemRecord& record) const {
    // The lookup is keyed by the message's Sender number text.
    return SenderNames.nameOf(record.asText(MessageList::Sender));
}

bool MessageBookPage::connected() const {
    // False until the main window sets Port; after that it follows the result of the port's last
    // keep-alive.
    return Port && Port->Connected();
}

bool MessageBookPage::editorShown() const {
    return MessagePage->currentWidget() == MessageEditor;
}

void MessageBookPage::ShowList() {
    MessagePage->setCurrentWidget(MessageTree);
}

void MessageBookPage::showEditor(QWidget* focus) {
    MessagePage->setCurrentWidget(MessageEditor);
    focus->setFocus();
}

// The null checks matter because setBook runs in the constructor before the model and pages exist,
// so a change reported then finds them null.
void MessageBookPage::senderNamesChanged() {
    // Names shown are never stale: the list takes its order again and the
    // headings read the names anew.
    if (MessageDS)
        MessageDS->resort();
    if (MessageTree)
        MessageTree->refreshSenderNames();
    if (MessageEditor)
        MessageEditor->refreshSenderNames();
}

void MessageBookPage::PostComposedMessage() {
    MessageTable.finishComposing();
}

// --- actions ---

void MessageBookPage::AC_REFRESH_SMS_FOLDERSUpdate(QAction& action) {
    action.setEnabled(connected());
}

void MessageBookPage::AC_REFRESH_SMS_FOLDERSExecute() {
    // Messages are never read from the handset: the list stays as it is.
}

void MessageBookPage::acNewMessageExecute() {
    // The new message is made where the user sees it.
    m_selectPage(objectName());
    // Mbox set to UnsentMbox keeps the new row out of reply, and IsNew true is what lets store and
    // double-click editing accept it.
    MessageTable.append();
    MessageTable.setInteger(MessageList::Mbox, MessageList::UnsentMbox);
    MessageTable.setBoolean(MessageList::IsNew, true);
    showEditor(MessageEditor->MsgHeader);
    MessageEditor->MsgHeader->setCurrentIndex(MessageEditor->MsgHeader->inspectorModel()->indexOf(
        MessageEditor->MsgHeader->findRow(u"MsgHeaderSender"), 1));
}

// Example: a focused message with Mbox equal to UnsentMbox, or with no Mbox at all, leaves reply
// disabled even when connected.
void MessageBookPage::acReplayMessageUpdate(QAction& action) {
    bool enabled = MessageTree->hasFocusedMessage() && connected();
    if (enabled && &action == acReplayMessage) {
        const MemRecord focused = MessageTree->focusedRecord();
        enabled = focused.isValid() && !focused.isNull(MessageList::Mbox) &&
                  focused.asInteger(MessageList::Mbox) < MessageList::UnsentMbox;
    }
    action.setEnabled(enabled);
}

void MessageBookPage::acReplayMessageExecute() {
    // Read before the append, which makes a new, empty row current.
    const QString sender = MessageTree->focusedText(u"MessageViewSender"_s);
    m_selectPage(objectName());
    MessageTable.append();
    MessageTable.setInteger(MessageList::Mbox, MessageList::UnsentMbox);
    MessageTable.setText(MessageList::Sender, sender);
    // The recipient is already filled in, so the focus goes straight to the text.
    showEditor(MessageEditor->MsgText);
}

void MessageBookPage::acDelteMessageExecute() {
    MessageTable.remove();
}

void MessageBookPage::acExportMessageExecute() {
    const MemRecord record = MessageTable.current();
    // An invalid record, as with an empty list, exports nothing.
    if (!record.isValid())
        return;
    const ExportedMessage message{record.asText(MessageList::Date), SenderFullName(record),
                                  record.asText(MessageList::Sender),
                                  record.asText(MessageList::Message)};
    const QString path =
        Dialogs::current().saveFileName(window(), QString(), exportFilter, u".msg"_s,
                                        ProposedExportName(message.date, message.sender));
    // An empty path ends the command without writing anything.
    if (path.isEmpty())
        return;
    ExportMessage(path, message);
}

void MessageBookPage::acStoreMessageUpdate(QAction& action) {
    const MemRecord current = MessageTable.current();
    // Example: a received message, whose IsNew is false or null, cannot be stored, even when it
    // has text.
    action.setEnabled(!MessageEditor->MsgText->toPlainText().isEmpty() && current.isValid() &&
                      !current.isNull(MessageList::IsNew) && current.asBoolean(MessageList::IsNew));
}

void MessageBookPage::acStoreMessageExecute() {
    // Storing needs the channel; before Port is set, the command fails with an error.
    if (!Port)
        throw EKelvorError(u"Ошибка при сохранении сообщения в телефоне"_s);
    // The values are the ones posted; taken now, since a folder that does not
    // list unsent messages moves the cursor off the row once it is posted.
    const MemRecord current = MessageTable.current();
    const QString recipient = current.asText(MessageList::Sender);
    const QString text = current.asText(MessageList::Message);
    // Asked before posting, because posting to a folder that does not list the row moves the
    // cursor off it.
    const bool staysListed = MessageTable.accepts(current);
    if (MessageTable.isEditing())
        MessageTable.post();
    try {
        // The busy cursor and the progress window are scoped to the try block, so both are gone
        // before the catch runs or the page returns to the list.
        BusyCursor hourglass;
        TfrmProgress busy(TfrmProgress::OwnedByApplication);
        StoreMessage(*Port, recipient, text, busy);
    } catch (...) {
        // The editor stays with the message that was not stored, unless the
        // folder shown does not list it.
        if (!staysListed)
            MessageTableAfterCancel();
        throw;
    }
    // After a successful store, the page goes back to the list.
    MessageTableAfterCancel();
}

void MessageBookPage::acSendMessageUpdate(QAction& action) {
    // Send is enabled only on the editor page, only with text and only while the handset answers.
    action.setEnabled(editorShown() && !MessageEditor->MsgText->toPlainText().isEmpty() &&
                      connected());
}

// --- events ---

void MessageBookPage::MessageViewDblClick() {
    const MemRecord focused = MessageTree->focusedRecord();
    // Only a message still marked IsNew goes into edit mode; any other is just shown in the
    // editor.
    if (focused.isValid() && !focused.isNull(MessageList::IsNew) &&
        focused.asBoolean(MessageList::IsNew))
        MessageTable.edit();
    showEditor(MessageEditor->MsgText);
}

void MessageBookPage::MessageTableAfterCancel() {
    // The same call follows a store as well as a cancel, and it does nothing while the list is
    // already shown.
    if (editorShown())
        ShowList();
}

bool MessageBookPage::MsgTextKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    // Escape drops the edit and leaves the editor; returning true stops the memo from acting on
    // the key.
    MessageTable.cancel();
    MessageTableAfterCancel();
    return true;
}

// Resetting the flag means a choice from an earlier opening of the pop-up cannot count at this
// close-up.
void MessageBookPage::MsgHeaderSenderInitPopup() {
    // The number box keeps what it had; it is not filled from the recipient.
    if (m_lookup)
        m_lookup->LookupAccepted = false;
}

void MessageBookPage::MsgHeaderSenderCloseUp(QString& text, bool) {
    // Only a number chosen in the panel counts, however the pop-up closed.
    if (!m_lookup || !m_lookup->LookupAccepted)
        return;
    text = m_lookup->edPhone->text();
    // Numbers are kept without their "+" (one only).
    if (text.startsWith(u'+'))
        text.remove(0, 1);
}

void MessageBookPage::ToolButton14Click() {
    // The cancel button behaves exactly like Escape in the text.
    MessageTable.cancel();
    MessageTableAfterCancel();
}
