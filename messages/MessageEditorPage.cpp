/*
 * Builds the editor page of one message: a toolbar whose buttons carry the actions passed in, a
 * header inspector bound to the shared MessageList, and a memo bound to its Message field, so
 * every part edits the table's current record. The header has a recipient row with a pop-up, a
 * read-only name row computed by the getter it was given, and a hidden record-id row. The owning
 * page connects the cancel button's click and the pop-up's handlers, and calls refreshSenderNames
 * when names change.
 */
#include "messages/MessageEditorPage.h"

#include "messages/MessageImages.h"
#include "messages/MessageMemo.h"
#include "platform/Inspector.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MessageEditorPage::MessageEditorPage(MessageList& table, const ToolActions& actions,
                                     InspectorRow::TextGetter senderName, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_senderName(std::move(senderName)) {
    setObjectName(u"Message"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar(actions);
    buildHeader();
    MsgText = new MessageMemo(this);
    MsgText->setObjectName(u"MsgText"_s);
    // Edits in the memo go into the Message field of whichever record is current.
    MsgText->bind(&table, MessageList::Message);
    column->addWidget(ToolBar3);
    column->addWidget(MsgHeader);
    column->addWidget(MsgText, 1);
}

void MessageEditorPage::buildToolBar(const ToolActions& actions) {
    ToolBar3 = new QToolBar(this);
    ToolBar3->setObjectName(u"ToolBar3"_s);
    ToolBar3->setMovable(false);
    ToolBar3->setIconSize(QSize(24, 24));

    ToolButton10 = MessageToolButton(ToolBar3, actions.acSendMessage, u"ToolButton10"_s);
    // Sending has no ways to choose from: the menu stays empty.
    MsgMenu = new QMenu(this);
    MsgMenu->setObjectName(u"MsgMenu"_s);
    ToolButton10->setMenu(MsgMenu);
    ToolButton10->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton10->setFixedSize(31 + 12, 30);
    ToolButton11 = MessageToolButton(ToolBar3, actions.acStoreMessage, u"ToolButton11"_s);
    ToolButton12 = MessageToolButton(ToolBar3, actions.acExportMessage, u"ToolButton12"_s);
    // This button has no action; its click is connected by the owning messages page.
    ToolButton14 = MessageToolButton(ToolBar3, nullptr, u"ToolButton14"_s);
    ToolButton14->setIcon(MessageImages(style()).value(7));
    ToolButton14->setToolTip(u"Отменить редактирование"_s);
}

void MessageEditorPage::buildHeader() {
    MsgHeader = new Inspector(this);
    MsgHeader->setObjectName(u"MsgHeader"_s);
    MsgHeader->setFixedHeight(39);
    MsgHeader->setFrameShape(QFrame::NoFrame);
    MsgHeader->inspectorModel()->setDataSource(&m_table);

    InspectorRow* sender =
        MsgHeader->addRow(u"MsgHeaderSender"_s, u"Получатель"_s, InspectorRow::Kind::Popup);
    sender->bindField(u"Sender"_s);
    // The name row is placed under the recipient row and is read-only, because its text is derived
    // from the recipient's number.
    InspectorRow* name =
        MsgHeader->addRow(u"MsgHeaderSenderFullName"_s, u"Имя"_s, InspectorRow::Kind::Text, sender);
    name->bindText(m_senderName);
    name->setReadOnly(true);
    InspectorRow* recId = MsgHeader->addRow(u"MsgHeaderRecId"_s, u"RecId"_s);
    recId->bindText([](const MemRecord& record) { return QString::number(record.bookmark()); });
    recId->setReadOnly(true);
    recId->setHidden(true);
    MsgHeader->setDividerPosition(395);
}

void MessageEditorPage::refreshSenderNames() {
    // Binding the getter again makes the row read the names anew; findRow may return null, hence
    // the check.
    if (InspectorRow* name = MsgHeader->findRow(u"MsgHeaderSenderFullName"))
        name->bindText(m_senderName);
}
