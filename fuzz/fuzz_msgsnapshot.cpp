// The kept message list "msg.bin", loaded with LoadSnapshot as the program
// loads it: into the message list, opened empty at start-up with no folder
// chosen, and into a list that holds messages (a long text with line breaks,
// an empty IsNew beside a true and a false one, a code of no folder) while a
// folder hides some of them. A file that loads saves and loads again to the
// same bytes, the same shown and stored messages; the list shows exactly the
// stored messages the chosen folder takes. A damaged one leaves the list
// exactly as it was, hidden messages included, and is set aside whole. Each
// input is loaded as it is and once more with its checksum made right.

#include "fuzz/FuzzSupport.h"
#include "fuzz/SnapshotCheck.h"
#include "messages/MessageList.h"

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

void addMessage(MessageList& list, int mbox, const QString& sender, const QString& text,
                std::optional<bool> isNew) {
    list.append();
    list.setInteger(MessageList::Mbox, mbox);
    list.setText(MessageList::Sender, sender);
    list.setText(MessageList::Message, text);
    if (isNew)
        list.setBoolean(MessageList::IsNew, *isNew);
    list.post();
}

void fill(MessageList& list) {
    list.open();
    addMessage(list, 0, u"79161234501"_s, u"Привет!\r\n"_s.repeated(300), std::nullopt);
    addMessage(list, 2, u"79265550011"_s, u"Не забудь купить хлеб."_s, true);
    addMessage(list, 3, u"79104445566"_s, u"Буду через 10 минут."_s, false);
    addMessage(list, 7, QString(), QString(), std::nullopt);
    list.setFolder(MessageList::Folder::Sent);
}

// Every stored message, whatever the folder: the list shows exactly those the
// folder takes, in table order.
void checkFolder(MessageList& list) {
    const MessageList::Folder folder = list.folder();
    QList<MemBookmark> taken;
    list.detachFilter();
    for (int row = 0; row < list.recordCount(); ++row) {
        const MemRecord r = list.recordAt(row);
        if (!r.isNull(MessageList::Mbox) &&
            MessageList::inFolder(folder, r.asInteger(MessageList::Mbox)))
            taken << r.bookmark();
        else if (folder == MessageList::Folder::Unselected)
            taken << r.bookmark();
    }
    list.attachFilter();
    FUZZ_CHECK(list.recordCount() == taken.size(), QString());
    for (int row = 0; row < list.recordCount(); ++row)
        FUZZ_CHECK(list.bookmarkAt(row) == taken[row], QString());
}

void checkLists(QByteArrayView bytes) {
    const auto loadInto = [&bytes](MessageList& list, bool filled) {
        const SnapshotLoad result = Fuzz::checkLoad(
            list, u"msg.bin"_s,
            [filled] {
                auto other = std::make_shared<MessageList>();
                if (filled)
                    fill(*other);
                else
                    other->open();
                return other;
            },
            bytes);
        checkFolder(list);
        if (result.result == SnapshotLoad::Loaded)
            FUZZ_CHECK(list.state() == MemTable::State::Browse, QString());
    };
    MessageList atStart;
    atStart.open();
    loadInto(atStart, false);
    MessageList holding;
    fill(holding);
    loadInto(holding, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = Fuzz::input(data, size);
    checkLists(bytes);
    const QByteArray checked = Fuzz::withChecksum(bytes);
    if (checked != bytes)
        checkLists(checked);
    return 0;
}
