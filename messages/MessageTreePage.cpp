/*
 * Builds the messages page: a tool bar, a folder tree, a table view over the shared message model,
 * and below the view a heading inspector and a memo bound to the message field. Choosing a tree
 * node becomes a folder for MessageList::setFolder, which filters what the view shows. The model
 * asks this page for each row's style, and new messages are drawn bold. AddFolderNodes must run
 * before a choice can match Inbox, Sent or Unsent; until then every node counts as the root.
 */
#include "messages/MessageTreePage.h"

#include "messages/MessageImages.h"
#include "messages/MessageMemo.h"
#include "platform/HandlerGuard.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QIcon picture(const QString& name) {
    return QIcon(u":/main/"_s + name + u".png"_s);
}

} // namespace

MessageTreePage::MessageTreePage(MessageList& table, MemTableModel& source,
                                 const ToolActions& actions, InspectorRow::TextGetter senderName,
                                 QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_source(source)
    , m_senderName(std::move(senderName)) {
    setObjectName(u"MessageTree"_s);
    // Loads four tree pictures, tree0 to tree3, from resources; AddFolderNodes uses 1 for the
    // inbox, 2 for unsent and 3 for sent, and the root uses 0.
    for (int i = 0; i <= 3; ++i)
        TreeImages << picture(u"tree%1"_s.arg(i));
    ChangedStyle = QFont(u"MS Sans Serif"_s);
    ChangedStyle.setPixelSize(11);
    ChangedStyle.setBold(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar(actions);
    column->addWidget(ToolBar4);

    auto* sides = new QSplitter(Qt::Horizontal, this);
    sides->setObjectName(u"FolderSplitter"_s);
    sides->setChildrenCollapsible(false);
    column->addWidget(sides, 1);

    FolderTree = new QTreeWidget(sides);
    FolderTree->setObjectName(u"FolderTree"_s);
    FolderTree->setHeaderHidden(true);
    FolderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FolderTree->setIconSize(QSize(16, 16));
    auto* root = new QTreeWidgetItem(FolderTree, {u"SMS в телефоне"_s});
    root->setIcon(0, TreeImages.value(0));
    // Every change of the current node, including the first selection, refilters the table through
    // FolderTreeChange.
    connect(FolderTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        runGuarded(window(), [&] { FolderTreeChange(node); });
    });

    auto* reading = new QSplitter(Qt::Vertical, sides);
    reading->setObjectName(u"MessageSplitter"_s);
    reading->setChildrenCollapsible(false);
    sides->addWidget(FolderTree);
    sides->addWidget(reading);
    sides->setStretchFactor(1, 1);
    sides->setSizes({225, 600});

    MessageGrid = new QWidget(reading);
    MessageGrid->setObjectName(u"MessageGrid"_s);
    auto* grid = new QVBoxLayout(MessageGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    MessageView = new QTableView(MessageGrid);
    MessageView->setObjectName(u"MessageView"_s);
    MessageView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageView->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageView->verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels; for example, a 13-pixel line gives
    // 19-pixel rows.
    MessageView->verticalHeader()->setDefaultSectionSize(MessageView->fontMetrics().height() + 6);
    MessageView->horizontalHeader()->setStretchLastSection(true);
    // A click on a heading sorts nothing: the list stays by the sender's name.
    MessageView->horizontalHeader()->setSectionsClickable(false);
    MessageView->setSortingEnabled(false);
    source.attachView(MessageView);
    source.applyColumns(MessageView);
    grid->addWidget(MessageView);

    auto* details = new QWidget(reading);
    auto* detail = new QVBoxLayout(details);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    buildHeader();
    cxDBMemo1 = new MessageMemo(details);
    cxDBMemo1->setObjectName(u"cxDBMemo1"_s);
    // The memo follows the table itself, not the view, so it shows the table's current record.
    cxDBMemo1->bind(&table, MessageList::Message);
    detail->addWidget(MessageHeader);
    detail->addWidget(cxDBMemo1, 1);
    reading->addWidget(MessageGrid);
    reading->addWidget(details);
    reading->setStretchFactor(1, 1);
    reading->setSizes({241, 300});

    // The style callback captures this page and reads ChangedStyle and the palette on each call.
    source.setRowStyle(
        [this](const MemRecord& record) { return MessageViewStylesGetContentStyle(record); });
}

MessageTreePage::~MessageTreePage() {
    // The views go before the model they show.
    delete MessageView;
    MessageView = nullptr;
}

void MessageTreePage::buildToolBar(const ToolActions& actions) {
    ToolBar4 = new QToolBar(this);
    ToolBar4->setObjectName(u"ToolBar4"_s);
    ToolBar4->setMovable(false);
    ToolBar4->setIconSize(QSize(24, 24));
    // An empty name leaves a button without an object name; only the export button is named and
    // kept in ToolButton13.
    MessageToolButton(ToolBar4, actions.AC_REFRESH_SMS_FOLDERS, QString());
    MessageToolButton(ToolBar4, actions.acSentAll, QString());
    ToolBar4->addSeparator();
    MessageToolButton(ToolBar4, actions.acNewMessage, QString());
    MessageToolButton(ToolBar4, actions.acReplayMessage, QString());
    ToolButton13 = MessageToolButton(ToolBar4, actions.acExportMessage, u"ToolButton13"_s);
    MessageToolButton(ToolBar4, actions.acDelteMessage, QString());
}

void MessageTreePage::buildHeader() {
    MessageHeader = new Inspector(this);
    MessageHeader->setObjectName(u"MessageHeader"_s);
    MessageHeader->setFixedHeight(54);
    MessageHeader->setFrameShape(QFrame::NoFrame);
    MessageHeader->setGridLineColor(palette().color(QPalette::Button));
    // The heading reads the list table directly, so its rows show the table's current record.
    MessageHeader->inspectorModel()->setDataSource(&m_table);

    InspectorRow* date = MessageHeader->addRow(u"MessageHeaderDate"_s, u"Дата получения"_s,
                                               InspectorRow::Kind::Button);
    date->bindField(u"Date"_s);
    date->setReadOnly(true);
    InspectorRow* name = MessageHeader->addRow(u"MessageHeaderSenderFullName"_s, u"Отправитель"_s);
    name->bindText(m_senderName);
    name->setReadOnly(true);
    InspectorRow* sender = MessageHeader->addRow(u"MessageHeaderSender"_s, u"Телефон"_s,
                                                 InspectorRow::Kind::Text, name);
    sender->bindField(u"Sender"_s);
    sender->setReadOnly(true);
    InspectorRow* recId = MessageHeader->addRow(u"MessageHeaderRecId"_s, u"RecId"_s);
    recId->bindText([](const MemRecord& record) { return QString::number(record.bookmark()); });
    recId->setReadOnly(true);
    recId->setHidden(true);

    // MessageHeaderDateDrawCaption: the sender rows' captions are bold.
    QFont bold = MessageHeader->font();
    bold.setBold(true);
    name->setCaptionFont(bold);
    sender->setCaptionFont(bold);
    MessageHeader->setDividerPosition(146);
}

void MessageTreePage::refreshSenderNames() {
    // Binds the same getter again; if no row has that name, nothing happens.
    if (InspectorRow* name = MessageHeader->findRow(u"MessageHeaderSenderFullName"))
        name->bindText(m_senderName);
}

void MessageTreePage::AddFolderNodes() {
    // The root made in the constructor is top-level item 0. Calling this twice adds a second set
    // of folders, and the node fields then point at the last set.
    QTreeWidgetItem* root = FolderTree->topLevelItem(0);
    const auto folder = [this, root](const QString& caption, int image) {
        auto* node = new QTreeWidgetItem(root, {caption});
        node->setIcon(0, TreeImages.value(image));
        return node;
    };
    InboxNode = folder(u"Входящие"_s, 1);
    SentNode = folder(u"Отправленные"_s, 3);
    UnsentNode = folder(u"Неотправленные"_s, 2);
    FolderTree->expandAll();
}

void MessageTreePage::FolderTreeChange(QTreeWidgetItem* node) {
    using Folder = MessageList::Folder;
    // Any other node, the root or a null one when the tree loses its current item, chooses Root
    // and so shows no messages.
    Folder folder = Folder::Root;
    if (node && node == InboxNode)
        folder = Folder::Inbox;
    else if (node && node == SentNode)
        folder = Folder::Sent;
    else if (node && node == UnsentNode)
        folder = Folder::Unsent;
    m_table.setFolder(folder);
}

MemRowStyle MessageTreePage::MessageViewStylesGetContentStyle(const MemRecord& record) const {
    MemRowStyle style;
    try {
        // A null IsNew counts as not new; only a true value makes the row bold, in the window text
        // colour.
        if (!record.isNull(MessageList::IsNew) && record.asBoolean(MessageList::IsNew)) {
            style.font = ChangedStyle;
            style.foreground = palette().color(QPalette::WindowText);
        }
    } catch (...) {
        // A value that cannot be read leaves the row as it is.
    }
    return style;
}

bool MessageTreePage::hasFocusedMessage() const {
    return MessageView->currentIndex().isValid();
}

MemRecord MessageTreePage::focusedRecord() const {
    const QModelIndex focused = MessageView->currentIndex();
    if (!focused.isValid())
        return MemRecord();
    // The pending row, the message being composed, is read by position just past the posted
    // records, at index recordCount, instead of through a bookmark.
    if (m_source.isPendingRow(focused.row()))
        return m_table.recordAt(m_table.recordCount());
    // Other rows are mapped through their bookmark, so the record found does not depend on the
    // view's order or filter.
    return m_table.record(m_source.bookmarkAt(focused.row()));
}

QString MessageTreePage::focusedText(const QString& column) const {
    const QModelIndex focused = MessageView->currentIndex();
    const int c = m_source.columnOf(column);
    // An unknown column name makes columnOf negative, and the result is empty, the same as with no
    // focus.
    if (!focused.isValid() || c < 0)
        return QString();
    // The text is read through the model's display role, so it is what the row shows, not the raw
    // field.
    return m_source.data(m_source.index(focused.row(), c), Qt::DisplayRole).toString();
}
