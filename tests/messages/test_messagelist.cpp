/*
 * Exercises MessageList, a MemTable of messages whose Mbox code decides the folder it belongs to.
 * Rows are built through add, which turns empty optionals into null fields. listed reads only the
 * rows the current folder filter shows, while dump detaches the filter to read every stored row.
 * The tests cover field layout, the folder-to-code rules, filtering and posting, the end of
 * composing, and a save and load round trip. They also cover a save that fails under a file size
 * cap and the shipped demo list.
 */
#include "messages/MessageList.h"
#include "platform/Errors.h"
#include "sim/HandsetState.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using Folder = MessageList::Folder;

Q_DECLARE_METATYPE(MessageList::Folder)

namespace {

// Field order matters: the brace lists in the tests fill mbox, sender, text, then isNew, date, no
// and name; the optional ones left out stay null.
struct Message {
    std::optional<int> mbox;
    QString sender;
    QString text;
    std::optional<bool> isNew = std::nullopt;
    QString date = QString();
    std::optional<int> no = std::nullopt;
    QString name = QString();
};

// A missing value becomes a null field rather than zero, which is what lets tests tell "no code"
// from code 0.
void setOrNull(MemTable& t, int field, const std::optional<int>& value) {
    if (value)
        t.setInteger(field, *value);
    else
        t.setNull(field);
}

// IsNew is set only when given, so it stays null otherwise; Date and Name are always written, as
// empty text when absent.
void add(MessageList& list, const Message& m) {
    list.append();
    setOrNull(list, MessageList::Mbox, m.mbox);
    setOrNull(list, MessageList::No, m.no);
    list.setText(MessageList::Sender, m.sender);
    list.setText(MessageList::Message, m.text);
    list.setText(MessageList::Date, m.date);
    list.setText(MessageList::Name, m.name);
    if (m.isNew)
        list.setBoolean(MessageList::IsNew, *m.isNew);
    list.post();
}

// The senders of the listed messages, in table order.
QStringList listed(MessageList& list) {
    // recordCount here counts only the rows the folder filter lets through, so hidden messages are
    // not listed.
    QStringList senders;
    for (int row = 0; row < list.recordCount(); ++row)
        senders << list.recordAt(row).asText(MessageList::Sender);
    return senders;
}

// Every stored message, every field, "-" for no value.
QStringList dump(MessageList& list) {
    QStringList lines;
    // The filter is detached so hidden rows are included, and attached again only if it was
    // attached before, leaving the list as it was.
    const bool attached = list.isFilterAttached();
    list.detachFilter();
    for (int row = 0; row < list.recordCount(); ++row) {
        const MemRecord r = list.recordAt(row);
        QStringList cells;
        for (int f = 0; f < list.fieldCount(); ++f)
            cells << (r.isNull(f) ? u"-"_s : r.asText(f));
        lines << cells.join(u'|');
    }
    if (attached)
        list.attachFilter();
    return lines;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The message list: its fields, the folder each message belongs to, the
// list each folder shows, and what exit does with a message being composed.
class TestMessageList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fields();
    void folderRules_data();
    void folderRules();
    void foldersFilterTheList();
    void postedToAnotherFolderLeavesTheList();
    void finishComposing_data();
    void finishComposing();
    void keptFileRoundTrip();
    void emptyListIsKeptEmpty();
    void keptFileOnAFullDiskStaysWhole();
    void demoListHasEveryFolder();
};

void TestMessageList::fields() {
    MessageList list;
    QStringList names;
    for (int f = 0; f < list.fieldCount(); ++f)
        names << list.field(f).name;
    QCOMPARE(names, (QStringList{u"No"_s, u"Mbox"_s, u"Sender"_s, u"Name"_s, u"Date"_s,
                                 u"Message"_s, u"IsNew"_s}));
    QCOMPARE(list.field(MessageList::Sender).size, 40);
    QCOMPARE(list.field(MessageList::Message).type, MemFieldType::Memo);
    QCOMPARE(list.field(MessageList::IsNew).type, MemFieldType::Boolean);

    // A number longer than 40 characters is cut, a text of any length is kept.
    list.open();
    // 45 digits against a 40-character Sender field: the stored number is the first 40, while the
    // 20000-character memo text is kept whole.
    add(list, {2, QString(45, u'1'), QString(20000, u'я')});
    QCOMPARE(list.recordAt(0).asText(MessageList::Sender), QString(40, u'1'));
    QCOMPARE(list.recordAt(0).asText(MessageList::Message).size(), 20000);
}

void TestMessageList::folderRules_data() {
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<int>("mbox");
    QTest::addColumn<bool>("listed");
    // The rows show codes 0 and 1 in the inbox, 2 in unsent and 3 in sent.
    QTest::newRow("inbox, received unread") << Folder::Inbox << 0 << true;
    QTest::newRow("inbox, received read") << Folder::Inbox << 1 << true;
    QTest::newRow("inbox, unsent") << Folder::Inbox << 2 << false;
    QTest::newRow("sent, sent") << Folder::Sent << 3 << true;
    QTest::newRow("sent, received") << Folder::Sent << 1 << false;
    QTest::newRow("unsent, unsent") << Folder::Unsent << 2 << true;
    QTest::newRow("unsent, sent") << Folder::Unsent << 3 << false;
    // A code outside these, such as 7 or -1, belongs to no folder.
    QTest::newRow("inbox, code 7") << Folder::Inbox << 7 << false;
    QTest::newRow("sent, code 7") << Folder::Sent << 7 << false;
    QTest::newRow("unsent, code 7") << Folder::Unsent << 7 << false;
    QTest::newRow("inbox, code -1") << Folder::Inbox << -1 << false;
    // The root is never a message folder, whatever the code.
    QTest::newRow("root, received") << Folder::Root << 0 << false;
    QTest::newRow("root, unsent") << Folder::Root << 2 << false;
    // With no folder chosen every code is listed, even one no folder accepts.
    QTest::newRow("none chosen, code 7") << Folder::Unselected << 7 << true;
}

void TestMessageList::folderRules() {
    QFETCH(Folder, folder);
    QFETCH(int, mbox);
    QFETCH(bool, listed);
    QCOMPARE(MessageList::inFolder(folder, mbox), listed);
}

void TestMessageList::foldersFilterTheList() {
    MessageList list;
    list.open();
    add(list, {0, u"unread"_s, {}});
    add(list, {1, u"read"_s, {}});
    add(list, {2, u"unsent"_s, {}});
    add(list, {3, u"sent"_s, {}});
    add(list, {7, u"seven"_s, {}});
    // A message with a null code is listed only while no folder is chosen, which is why the count
    // is 6 here and it never shows in a folder.
    add(list, {std::nullopt, u"no code"_s, {}});

    // Until a folder is chosen every message is listed.
    QCOMPARE(list.folder(), Folder::Unselected);
    QCOMPARE(listed(list).size(), 6);
    list.setFolder(Folder::Inbox);
    QCOMPARE(listed(list), (QStringList{u"unread"_s, u"read"_s}));
    list.setFolder(Folder::Sent);
    QCOMPARE(listed(list), QStringList{u"sent"_s});
    list.setFolder(Folder::Unsent);
    QCOMPARE(listed(list), QStringList{u"unsent"_s});
    // The root lists none; a folder chosen again lists its messages again.
    list.setFolder(Folder::Root);
    QCOMPARE(listed(list), QStringList());
    // An empty filtered view is at its end straight away.
    QVERIFY(list.eof());
    list.setFolder(Folder::Inbox);
    QCOMPARE(listed(list), (QStringList{u"unread"_s, u"read"_s}));
    // Hidden messages stay in the table.
    QCOMPARE(list.storedCount(), 6);
}

void TestMessageList::postedToAnotherFolderLeavesTheList() {
    MessageList list;
    list.open();
    add(list, {1, u"read"_s, {}});
    list.setFolder(Folder::Inbox);
    list.append();
    // Posting while the inbox is shown puts the row in the table, but the filter then hides it
    // from the view.
    list.setInteger(MessageList::Mbox, MessageList::UnsentMbox);
    list.post();
    QCOMPARE(listed(list), QStringList{u"read"_s});
    QCOMPARE(list.storedCount(), 2);
    list.setFolder(Folder::Unsent);
    QCOMPARE(list.recordCount(), 1);
}

void TestMessageList::finishComposing_data() {
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("keptText");
    // A new message with no recipient and no text is dropped, so only the old one remains and is
    // last.
    QTest::newRow("new, empty: dropped") << false << QString() << QString() << 1 << u"old"_s;
    QTest::newRow("new, a recipient: kept") << false << u"12345"_s << QString() << 2 << QString();
    QTest::newRow("new, a text: kept") << false << QString() << u"Hi"_s << 2 << u"Hi"_s;
    QTest::newRow("new, both: kept") << false << u"12345"_s << u"a\r\nb"_s << 2 << u"a\r\nb"_s;
    // An edited old message is posted in place, so the count stays 1 and the new text replaces the
    // old.
    QTest::newRow("reopened, changed: posted") << true << QString() << u"new"_s << 1 << u"new"_s;
    QTest::newRow("reopened, untouched: as it was")
        << true << QString() << QString() << 1 << u"old"_s;
}

void TestMessageList::finishComposing() {
    QFETCH(bool, reopened);
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(int, stored);
    QFETCH(QString, keptText);

    MessageList list;
    list.open();
    // The existing message is unsent and marked new, so a reopened edit keeps it in the same
    // folder.
    add(list, {2, u"1"_s, u"old"_s, true});
    if (reopened) {
        list.first();
        list.edit();
    } else {
        list.append();
        list.setInteger(MessageList::Mbox, MessageList::UnsentMbox);
        list.setBoolean(MessageList::IsNew, true);
    }
    if (!sender.isEmpty())
        list.setText(MessageList::Sender, sender);
    if (!text.isEmpty())
        list.setText(MessageList::Message, text);

    list.finishComposing();
    // Every case ends out of edit or insert mode, whether the row was posted or dropped.
    QCOMPARE(list.state(), MemTable::State::Browse);
    QCOMPARE(list.storedCount(), stored);
    // The last row is the new message when it was kept and the old one otherwise.
    const MemRecord last = list.recordAt(list.recordCount() - 1);
    QCOMPARE(last.asText(MessageList::Message), keptText);
    // A kept new message keeps the unsent code and IsNew set during composing.
    if (stored == 2) {
        QCOMPARE(last.asText(MessageList::Sender), sender);
        QCOMPARE(last.asInteger(MessageList::Mbox), 2);
        QVERIFY(last.asBoolean(MessageList::IsNew));
    }
}

void TestMessageList::keptFileRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"msg.bin"_s);
    QString longText;
    // 300 lines make the text long enough to test that a large memo survives the file whole.
    for (int i = 0; i < 300; ++i)
        longText += u"Строка %1 of the message\r\n"_s.arg(i);

    MessageList list;
    list.open();
    add(list, {1, u"12345"_s, u"received"_s, std::nullopt, u"05/01/02,10:20:30+12"_s, 17,
               u"kept name"_s});
    add(list, {2, u"67890"_s, longText, true});
    add(list, {3, QString(), QString(), false});
    add(list, {std::nullopt, QString(), u"no code"_s});
    // A folder chosen: the messages it hides are kept too.
    list.setFolder(Folder::Sent);
    QCOMPARE(list.recordCount(), 1);
    const QStringList before = dump(list);
    list.save(path);

    MessageList back;
    back.load(path);
    QCOMPARE(dump(back), before);
    // The loaded list has no folder chosen, so all four rows are listed.
    QCOMPARE(back.recordCount(), 4);
    // An empty IsNew stays empty; it does not turn into false.
    QVERIFY(back.recordAt(0).isNull(MessageList::IsNew));
    QVERIFY(back.recordAt(1).asBoolean(MessageList::IsNew));
    // False must come back as false, not as null.
    QVERIFY(!back.recordAt(2).isNull(MessageList::IsNew));
    QVERIFY(!back.recordAt(2).asBoolean(MessageList::IsNew));
    QCOMPARE(back.recordAt(1).asText(MessageList::Message), longText);
    QCOMPARE(back.recordAt(0).asInteger(MessageList::No), 17);
    QCOMPARE(back.recordAt(0).asText(MessageList::Name), u"kept name"_s);
    QVERIFY(back.recordAt(3).isNull(MessageList::Mbox));
}

void TestMessageList::emptyListIsKeptEmpty() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"msg.bin"_s);
    MessageList full;
    full.open();
    add(full, {1, u"1"_s, u"one"_s});
    full.save(path);

    MessageList empty;
    empty.open();
    // Saving an empty list over an existing file replaces it, so loading gives no rows rather than
    // the old one.
    empty.save(path);
    MessageList back;
    back.load(path);
    QCOMPARE(back.storedCount(), 0);
}

void TestMessageList::keptFileOnAFullDiskStaysWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"msg.bin"_s);
    MessageList old;
    old.open();
    add(old, {1, u"1"_s, u"kept"_s});
    old.save(path);
    const QByteArray before = readBytes(path);

    // A list a little larger than the room left, but far smaller than any
    // write buffer.
    MessageList list;
    list.open();
    for (int i = 0; i < 5; ++i)
        add(list, {2, u"2"_s, QString(1000, u'x')});
    bool failed = false;
    {
        // The cap is in force only inside this block, so the checks after it can read the file
        // freely.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isSet());
        try {
            list.save(path);
        } catch (const EFileError&) {
            failed = true;
        }
    }
    QVERIFY(failed);
    // The failed save leaves the old file byte for byte, and no other file appears in the folder.
    QCOMPARE(readBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"msg.bin"_s});
}

void TestMessageList::demoListHasEveryFolder() {
    MessageList list;
    // The demo file is looked up in the folder named by the KELVOR_SHARE environment variable.
    list.load(QDir(qEnvironmentVariable("KELVOR_SHARE")).filePath(u"demo-msg.bin"_s));
    for (Folder folder : {Folder::Inbox, Folder::Sent, Folder::Unsent}) {
        list.setFolder(folder);
        // Each of the three message folders holds at least two demo messages.
        QVERIFY(list.recordCount() >= 2);
    }
    // Most senders are in the demo phone's own memory, so they show names.
    list.setFolder(Folder::Unselected);
    QSet<QString> known;
    // Numbers stored in the demo handset's "ME" memory count as known senders.
    for (const PhoneBookEntry& entry : HandsetState::demo().memories.value(u"ME"_s).entries)
        known.insert(entry.number);
    int named = 0;
    for (int row = 0; row < list.recordCount(); ++row)
        named += known.contains(list.recordAt(row).asText(MessageList::Sender));
    // At most one listed sender may be missing from that memory.
    QVERIFY(named >= list.recordCount() - 1);
    // At least one demo message has IsNew set.
    QVERIFY(!list.lookup(MessageList::IsNew, 1).isEmpty());
}

QTEST_GUILESS_MAIN(TestMessageList)
#include "test_messagelist.moc"
