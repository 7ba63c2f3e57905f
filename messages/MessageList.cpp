/*
 * Defines the message table's fields and its folder rule: setFolder stores the chosen folder and
 * installs a filter that calls accepts, which checks the record's Mbox code with inFolder.
 * finishComposing settles a pending insert or edit when composing ends.
 */
#include "messages/MessageList.h"

using namespace Qt::StringLiterals;

MessageList::MessageList(QObject* parent)
    : MemTable(parent) {
    addField(u"No"_s, MemFieldType::Integer);
    addField(u"Mbox"_s, MemFieldType::Integer);
    addField(u"Sender"_s, MemFieldType::Text, TextSize);
    addField(u"Name"_s, MemFieldType::Text, TextSize);
    addField(u"Date"_s, MemFieldType::Text, TextSize);
    addField(u"Message"_s, MemFieldType::Memo);
    addField(u"IsNew"_s, MemFieldType::Boolean);
}

bool MessageList::inFolder(Folder folder, int mbox) {
    switch (folder) {
    case Folder::Unselected:
        return true;
    case Folder::Root:
        return false;
    case Folder::Inbox:
        // Example: Inbox with code 1 gives true, with code 2 false; code 2 belongs to Unsent
        // instead.
        return mbox == 0 || mbox == 1;
    case Folder::Sent:
        return mbox == SentMbox;
    case Folder::Unsent:
        return mbox == UnsentMbox;
    }
    // Reached only for a value outside the listed enum cases.
    return false;
}

bool MessageList::accepts(const MemRecord& record) const {
    if (m_folder == Folder::Unselected)
        return true;
    // A message without a code belongs to no folder.
    return !record.isNull(Mbox) && inFolder(m_folder, record.asInteger(Mbox));
}

void MessageList::setFolder(Folder folder) {
    m_folder = folder;
    if (folder == Folder::Unselected)
        setFilter({});
    else
        setFilter([this](const MemRecord& record) { return accepts(record); });
}

void MessageList::finishComposing() {
    if (state() == State::Insert) {
        const MemRecord pending = current();
        if (!pending.asText(Message).isEmpty() || !pending.asText(Sender).isEmpty())
            post();
        else
            cancel();
    } else if (state() == State::Edit) {
        checkBrowseMode();
    }
}
