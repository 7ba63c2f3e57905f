#pragma once

// The whole program with the simulated handset for the message pages: kept
// messages and a kept left address book written before the first start, and
// the user's clicks on the folders and the list.

#include "addressbook/AddressBook.h"
#include "addressbook/LookupPanel.h"
#include "link/TCOMPort.h"
#include "messages/MessageBookPage.h"
#include "messages/MessageEditorPage.h"
#include "messages/MessageList.h"
#include "messages/MessageMemo.h"
#include "messages/MessageTreePage.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/SimulatedHandset.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <optional>

struct KeptMessage {
    std::optional<int> mbox;
    QString sender;
    QString text;
    std::optional<bool> isNew = std::nullopt;
    QString date = QString();
};

struct KeptRecord {
    int no = 0;
    QString name;
    QString phone; // as stored: without "+"
    int flags = AddressBook::LocalType;
};

inline void writeKeptMessages(const QString& path, const QList<KeptMessage>& messages) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    MessageList list;
    list.open();
    for (const KeptMessage& m : messages) {
        list.append();
        if (m.mbox)
            list.setInteger(MessageList::Mbox, *m.mbox);
        list.setText(MessageList::Sender, m.sender);
        list.setText(MessageList::Message, m.text);
        list.setText(MessageList::Date, m.date);
        if (m.isNew)
            list.setBoolean(MessageList::IsNew, *m.isNew);
        list.post();
    }
    list.save(path);
}

inline void writeKeptBook(const QString& path, const QList<KeptRecord>& records) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    AddressBook book;
    AddressBook::LoadingScope loading(book);
    for (const KeptRecord& r : records) {
        book.PhoneBook.append();
        book.PhoneBook.setInteger(AddressBook::No, r.no);
        book.PhoneBook.setText(AddressBook::Name, r.name);
        book.PhoneBook.setText(AddressBook::Phone, r.phone);
        book.PhoneBook.setInteger(AddressBook::Flags, r.flags);
        book.PhoneBook.post();
    }
    book.PhoneBook.save(path);
}

// The messages the list shows, in its order, as "name|number|text".
inline QStringList listed(const MessageBookPage& page) {
    const MemTableModel& model = *page.MessageDS;
    const int name = model.columnOf(u"MessageViewSenderName");
    const int sender = model.columnOf(u"MessageViewSender");
    const int text = model.columnOf(u"MessageViewMessage");
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, name).data().toString() + u'|' +
                    model.index(row, sender).data().toString() + u'|' +
                    model.index(row, text).data().toString();
    }
    return rows;
}

// The list's row showing a message of this text; -1 when none.
inline int rowOfText(const MessageBookPage& page, const QString& text) {
    const MemTableModel& model = *page.MessageDS;
    const int column = model.columnOf(u"MessageViewMessage");
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, column).data().toString() == text)
            return row;
    }
    return -1;
}

// Clicks the list's row showing the message of this text, as the user does.
inline bool clickMessage(MessageBookPage& page, const QString& text, bool twice = false) {
    QTableView* view = page.MessageTree->MessageView;
    const int row = rowOfText(page, text);
    if (row < 0 || !view->isVisible())
        return false;
    const QModelIndex cell =
        page.MessageDS->index(row, page.MessageDS->columnOf(u"MessageViewSender"));
    const QPoint at = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    return view->currentIndex().row() == row;
}

inline bool clickFolder(MessageBookPage& page, QTreeWidgetItem* node) {
    QTreeWidget* tree = page.MessageTree->FolderTree;
    if (!tree->isVisible())
        return false;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    return tree->currentItem() == node;
}

// Types text into a widget as the keyboard does, any characters.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

inline bool shownIsEditor(const MessageBookPage& page) {
    return page.MessagePage->currentWidget() == page.MessageEditor;
}

// Opens the recipient's pop-up as the user does: F4 on the row.
inline bool openRecipientPopup(MessageBookPage& page) {
    Inspector* header = page.MessageEditor->MsgHeader;
    header->setFocus();
    header->setCurrentIndex(
        header->inspectorModel()->indexOf(header->findRow(u"MsgHeaderSender"), 1));
    QTest::keyClick(header, Qt::Key_F4);
    return header->isPopupVisible();
}

// Chooses the recipient by typing the number into the look-up panel's box and
// pressing "OK".
inline void chooseRecipient(MessageBookPage& page, LookupPanel& lookup, const QString& number) {
    QVERIFY(openRecipientPopup(page));
    CLICK(lookup.cxButton1);
    QTest::keyClicks(lookup.edPhone, number);
    CLICK(lookup.cxButton2);
    QVERIFY(!page.MessageEditor->MsgHeader->isPopupVisible());
}
