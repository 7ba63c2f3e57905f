#pragma once

#include "messages/MessageList.h"
#include "messages/SenderNameCache.h"

#include <QWidget>
#include <functional>

class ActionList;
class LookupPanel;
class MemTableModel;
class MessageEditorPage;
class MessageTreePage;
class QAction;
class QKeyEvent;
class QLabel;
class QStackedWidget;
class TCOMPort;

// The work page "MessageBook": the program's local list of messages with its
// folders ("MessageTree") and the editor of one message ("Message"). New
// messages are written here, stored in the handset's memory and exported to
// files; nothing is ever sent.
//
// The main window creates it and hands it what it needs: its action list (the
// page's commands belong to it), the left address book whose names the
// senders are shown with, the look-up panel the recipient is chosen in, and a
// way to select a work page. It sets Port once
// the channel exists, adds the folder nodes, opens and loads MessageTable at
// start-up, and at exit ends a message being composed before the list is
// kept.
class MessageBookPage : public QWidget {
    Q_OBJECT
public:
    using SelectPage = std::function<void(const QString& name)>;

    MessageBookPage(ActionList* actions, MemTable* addressBook, LookupPanel* lookup,
                    SelectPage selectPage, QWidget* parent = nullptr);
    ~MessageBookPage() override;

    // The message list and its view source.
    MessageList MessageTable;
    SenderNameCache SenderNames;
    MemTableModel* MessageDS = nullptr;
    // The main window's channel; not owned.
    TCOMPort* Port = nullptr;

    // The name shown for a message's sender (SenderFullName).
    QString SenderFullName(const MemRecord& record) const;
    // Makes "MessageTree" the shown inner page (start-up).
    void ShowList();
    // Exit: a message being composed is kept with the list when it holds
    // something (see MessageList::finishComposing).
    void PostComposedMessage();

    // Actions and events.
    void AC_REFRESH_SMS_FOLDERSUpdate(QAction& action);
    void AC_REFRESH_SMS_FOLDERSExecute();
    void acNewMessageExecute();
    void acReplayMessageUpdate(QAction& action);
    void acReplayMessageExecute();
    void acDelteMessageExecute();
    void acExportMessageExecute();
    void acStoreMessageUpdate(QAction& action);
    void acStoreMessageExecute();
    void acSendMessageUpdate(QAction& action);
    void MessageViewDblClick();
    void MessageTableAfterCancel();
    bool MsgTextKeyPress(QKeyEvent* event);
    void ToolButton14Click();
    void MsgHeaderSenderInitPopup();
    void MsgHeaderSenderCloseUp(QString& text, bool accepted);

    // Components, named as their objectName.
    QLabel* LABEL_MESSAGES = nullptr;
    QStackedWidget* MessagePage = nullptr;
    MessageTreePage* MessageTree = nullptr;
    MessageEditorPage* MessageEditor = nullptr;

    QAction* AC_REFRESH_SMS_FOLDERS = nullptr;
    QAction* acSentAll = nullptr;
    QAction* acNewMessage = nullptr;
    QAction* acReplayMessage = nullptr;
    QAction* acExportMessage = nullptr;
    QAction* acDelteMessage = nullptr;
    QAction* acStoreMessage = nullptr;
    QAction* acSendMessage = nullptr;

private:
    void buildActions(ActionList* actions);
    void buildSource();
    bool connected() const;
    bool editorShown() const;
    void showEditor(QWidget* focus);
    void senderNamesChanged();

    SelectPage m_selectPage;
    LookupPanel* m_lookup;
};
