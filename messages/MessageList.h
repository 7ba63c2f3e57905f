#pragma once

#include "platform/MemTable.h"

// The local list of short messages: every message the program keeps, whatever
// folder it belongs to. Messages come in from the kept file "msg.bin" or from
// the editor and leave only by deletion; nothing is read from the handset.
//
// The folder of a message is its Mbox code, the message status of GSM 07.05:
// 0 and 1 are received ("Входящие"), 2 stored unsent ("Неотправленные"), 3
// stored sent ("Отправленные"); any other code belongs to no folder. The
// list shows the messages of the folder chosen last, every message until one
// is chosen, and none while the root of the folders is chosen.
class MessageList : public MemTable {
    Q_OBJECT
public:
    // Field indexes, in table order. `No` and `Name` are kept but never set
    // nor shown; `Date` is the time of receipt as text, never parsed.
    enum Field { No, Mbox, Sender, Name, Date, Message, IsNew };
    static constexpr int TextSize = 40;

    enum class Folder {
        Unselected, // no folder chosen yet: every message
        Root,       // "SMS в телефоне": none
        Inbox,
        Sent,
        Unsent,
    };
    static constexpr int UnsentMbox = 2;
    static constexpr int SentMbox = 3;

    explicit MessageList(QObject* parent = nullptr);

    // Whether a message with this code belongs to the folder.
    static bool inFolder(Folder folder, int mbox);
    // Whether a message passes the rule of the folder chosen now.
    bool accepts(const MemRecord& record) const;
    // Puts the folder's rule in force and refreshes the shown messages.
    void setFolder(Folder folder);
    Folder folder() const { return m_folder; }

    // A message being composed as the program ends: a new one that holds a
    // text or a recipient is posted (as starting another message would), an
    // empty one is dropped; an edited one is posted when something changed.
    void finishComposing();

private:
    Folder m_folder = Folder::Unselected;
};
