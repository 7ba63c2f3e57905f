#pragma once

#include "messages/MessageList.h"
#include "platform/InspectorRow.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QWidget>

class Inspector;
class MemTableModel;
class MessageMemo;
class QAction;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct MemRowStyle;

// The inner page "MessageTree" of the messages page: the folders on the
// left, the list of the chosen folder's messages (sorted by the sender's
// name), the heading of the focused message and its text.
class MessageTreePage : public QWidget {
    Q_OBJECT
public:
    // The commands on the page's tool bar, in its order.
    struct ToolActions {
        QAction* AC_REFRESH_SMS_FOLDERS = nullptr;
        QAction* acSentAll = nullptr;
        QAction* acNewMessage = nullptr;
        QAction* acReplayMessage = nullptr;
        QAction* acExportMessage = nullptr;
        QAction* acDelteMessage = nullptr;
    };

    // `senderName` looks up the name of a message's sender.
    MessageTreePage(MessageList& table, MemTableModel& source, const ToolActions& actions,
                    InspectorRow::TextGetter senderName, QWidget* parent = nullptr);
    ~MessageTreePage() override;

    // Adds the three folders under the root and unfolds them (start-up).
    void AddFolderNodes();

    // Events.
    void FolderTreeChange(QTreeWidgetItem* node);
    MemRowStyle MessageViewStylesGetContentStyle(const MemRecord& record) const;

    // The sender names changed: the heading shows them anew.
    void refreshSenderNames();

    // Whether the list has a focused message (the message being composed
    // counts: it is the list's last row while it is pending).
    bool hasFocusedMessage() const;
    // The text the focused row shows in a column of the list; empty when none.
    QString focusedText(const QString& column) const;
    // The focused row's record as the list shows it; invalid when none.
    MemRecord focusedRecord() const;

    // Components, named as their objectName.
    QToolBar* ToolBar4 = nullptr;
    QToolButton* ToolButton13 = nullptr;
    QTreeWidget* FolderTree = nullptr;
    QTreeWidgetItem* InboxNode = nullptr;
    QTreeWidgetItem* SentNode = nullptr;
    QTreeWidgetItem* UnsentNode = nullptr;
    QWidget* MessageGrid = nullptr;
    QTableView* MessageView = nullptr;
    Inspector* MessageHeader = nullptr;
    MessageMemo* cxDBMemo1 = nullptr;

    // The folder pictures (16 x 16), by index, and the look of new messages.
    QList<QIcon> TreeImages;
    QFont ChangedStyle;

private:
    void buildToolBar(const ToolActions& actions);
    void buildHeader();

    MessageList& m_table;
    MemTableModel& m_source;
    InspectorRow::TextGetter m_senderName;
};
