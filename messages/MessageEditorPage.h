#pragma once

#include "messages/MessageList.h"
#include "platform/InspectorRow.h"

#include <QWidget>

class Inspector;
class MessageMemo;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

// The inner page "Message" of the messages page: the editor of one message,
// its recipient (chosen in a pop-up from the left address book), the
// recipient's name and the text.
class MessageEditorPage : public QWidget {
    Q_OBJECT
public:
    struct ToolActions {
        QAction* acSendMessage = nullptr;
        QAction* acStoreMessage = nullptr;
        QAction* acExportMessage = nullptr;
    };

    // `senderName` looks up the name of a message's recipient.
    MessageEditorPage(MessageList& table, const ToolActions& actions,
                      InspectorRow::TextGetter senderName, QWidget* parent = nullptr);

    // The recipient's names changed: the heading shows them anew.
    void refreshSenderNames();

    // Components, named as their objectName.
    QToolBar* ToolBar3 = nullptr;
    QToolButton* ToolButton10 = nullptr;
    QMenu* MsgMenu = nullptr;
    QToolButton* ToolButton11 = nullptr;
    QToolButton* ToolButton12 = nullptr;
    QToolButton* ToolButton14 = nullptr;
    Inspector* MsgHeader = nullptr;
    MessageMemo* MsgText = nullptr;

private:
    void buildToolBar(const ToolActions& actions);
    void buildHeader();

    MessageList& m_table;
    InspectorRow::TextGetter m_senderName;
};
