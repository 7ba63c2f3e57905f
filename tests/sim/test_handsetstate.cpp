// The phone's state as a readable JSON file: round trips, the demo phone, damaged files.
#include "sim/HandsetState.h"
#include "tests/sim/TestPhone.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each private slot runs as one test, in the order declared, under QTEST_GUILESS_MAIN, and a slot
// ending in _data supplies the rows for the slot of the same name without that suffix.
class TestHandsetState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripThroughFile();
    void missingSectionsTakeDefaults();
    void demoPhone();
    void bundledDemoFileIsTheBuiltInPhone();
    void damagedFile_data();
    void damagedFile();
    void refusedJson_data();
    void refusedJson();
    void newFieldsTakeDefaults();
    void saveReplacesWholeFile();
    void saveIntoMissingFolderFails();
};

void TestHandsetState::roundTripThroughFile() {
    // QTemporaryDir deletes its folder and everything in it when the test returns, so nothing is
    // left behind.
    QTemporaryDir dir;
    // Starting from testPhone, the test adds a negative clock offset and zone, forwarding reasons
    // inserted out of order (2 before 0), an access technology and a message, so the round trip
    // covers fields the test phone alone leaves unset.
    HandsetState s = testPhone();
    s.clockOffsetSeconds = -3600;
    s.clockZone = -16;
    s.forwarding.insert(2, {true, u"+4930123"_s, 145, 1, 25});
    s.forwarding.insert(0, {false, u"0600"_s, 129, 7, 20});
    s.accessTechnology = 2;
    s.messages.insert(1, {u"STO UNSENT"_s, u"+12345"_s, 145, u"HEX"_s, "00480069"});
    const QString path = dir.filePath(u"phone.json"_s);
    QString error;
    QVERIFY2(s.save(path, &error), qPrintable(error));
    const auto loaded = HandsetState::load(path, &error);
    QVERIFY2(loaded, qPrintable(error));
    // The comparison depends on HandsetState's operator== checking every field.
    QCOMPARE(*loaded, s);
    // Readable: names are stored as text, not escaped codes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // This assumes testPhone holds an entry named Анна and that the writer puts a space after the
    // colon, as the exact text is matched.
    QVERIFY(QString::fromUtf8(file.readAll()).contains(u"\"name\": \"Анна\""_s));
}

void TestHandsetState::missingSectionsTakeDefaults() {
    QString error;
    // Only the SM capacity is given, so the result must be HandsetState::empty() with just that
    // capacity changed.
    const auto s = HandsetState::fromJson(
        QJsonDocument::fromJson(R"({"memories": {"SM": {"capacity": 7}}})").object(), &error);
    QVERIFY2(s, qPrintable(error));
    HandsetState expected = HandsetState::empty();
    expected.memories[u"SM"_s].capacity = 7;
    QCOMPARE(*s, expected);
    // The manufacturer comes from the defaults of empty(), not only from the demo phone.
    QCOMPARE(s->identity.manufacturer, u"MTK1"_s);
    // An empty object is accepted without an error pointer and gives exactly the empty state.
    QCOMPARE(*HandsetState::fromJson({}), HandsetState::empty());
}

void TestHandsetState::demoPhone() {
    // Fixed values are compared exactly, while entry counts are checked as ranges (ME 35 to 45, SM
    // 12 to 18), so the demo contents can change within those bounds.
    const HandsetState s = HandsetState::demo();
    QCOMPARE(s.identity.manufacturer, u"MTK1"_s);
    QVERIFY(!s.identity.model.isEmpty() && !s.identity.imei.isEmpty() &&
            !s.identity.firmware.isEmpty() && !s.identity.imsi.isEmpty());
    QCOMPARE(s.clockOffsetSeconds, 0);
    QCOMPARE(s.batteryLevel, 85);
    QCOMPARE(s.signalRssi, 15);
    QCOMPARE(s.operatorCode, u"25001"_s);
    QCOMPARE(s.messageCentreType, 145);

    const PhoneMemory me = s.memories[u"ME"_s];
    const PhoneMemory sm = s.memories[u"SM"_s];
    QCOMPARE(me.capacity, 250);
    QVERIFY(me.entries.size() >= 35 && me.entries.size() <= 45);
    QCOMPARE(sm.capacity, 100);
    QCOMPARE(sm.maxNameLength, 14);
    QVERIFY(sm.entries.size() >= 12 && sm.entries.size() <= 18);
    // These flags are pooled over ME and SM, so the two memories together need a Cyrillic name, a
    // name starting with a Latin letter, a type 145 number and a type 129 number.
    bool cyrillic = false, latin = false, international = false, local = false;
    for (const QString& name : {u"ME"_s, u"SM"_s}) {
        const PhoneMemory m = s.memories[name];
        for (const PhoneBookEntry& e : m.entries) {
            // Sizes are counted in QString UTF-16 units, so each Cyrillic letter counts as one
            // character toward maxNameLength.
            QVERIFY2(e.name.size() <= m.maxNameLength, qPrintable(e.name));
            QVERIFY2(e.number.size() <= m.maxNumberLength, qPrintable(e.number));
            QVERIFY2(!e.number.startsWith(u'+'), qPrintable(e.number)); // 145 carries the "+"
            QVERIFY(e.type == 145 || e.type == 129);
            cyrillic |= e.name.contains(QRegularExpression(u"[А-Яа-я]"_s));
            // The caret anchors the Latin match to the first character, while the Cyrillic pattern
            // may match anywhere in the name.
            latin |= e.name.contains(QRegularExpression(u"^[A-Za-z]"_s));
            international |= e.type == 145;
            local |= e.type == 129;
        }
    }
    QVERIFY(cyrillic && latin && international && local);
    // Each call list: 5 to 7 calls, Russian and Latin names, a call without a name,
    // international and local numbers; every call has its time.
    for (const QString& list : {u"RC"_s, u"LD"_s, u"MC"_s}) {
        // The flags are reset for each list, so RC, LD and MC must each cover all five cases on
        // their own, unlike the pooled phone book check above.
        const PhoneMemory m = s.memories[list];
        QVERIFY2(m.entries.size() >= 5 && m.entries.size() <= 7, qPrintable(list));
        bool russian = false, english = false, unnamed = false, intl = false, home = false;
        for (const PhoneBookEntry& e : m.entries) {
            // In the call lists every entry needs a valid time, whereas a time in a phone book is
            // refused when the file is loaded.
            QVERIFY(e.time.isValid());
            QVERIFY2(e.name.size() <= m.maxNameLength, qPrintable(e.name));
            russian |= e.name.contains(QRegularExpression(u"[А-Яа-я]"_s));
            english |= e.name.contains(QRegularExpression(u"^[A-Za-z]"_s));
            unnamed |= e.name.isEmpty();
            intl |= e.type == 145;
            home |= e.type == 129;
        }
        QVERIFY2(russian && english && unnamed && intl && home, qPrintable(list));
    }
    // The information page's answers, all changeable in the file.
    QCOMPARE(s.batteryStatus, 0);
    QCOMPARE(s.signalBer, 99);
    QCOMPARE(s.operatorName, u"MTS RUS"_s);
    QCOMPARE(s.accessTechnology, -1);
    QCOMPARE(s.messageCentre, u"79168999100"_s);
    // The demo has a forwarding entry for reason 1 and for no other reason.
    QCOMPARE(s.forwarding.keys(), QList<int>{1});
    QCOMPARE(s.forwarding[1], (Forwarding{false, u"79161234501"_s, 145, 7, 20}));
}

void TestHandsetState::bundledDemoFileIsTheBuiltInPhone() {
    // The shipped demo file is read from the folder in KELVOR_SHARE and must equal demo(), so
    // changing one without the other fails here.
    const QString path = QDir(qEnvironmentVariable("KELVOR_SHARE")).filePath(u"demo-phone.json"_s);
    QString error;
    const auto loaded = HandsetState::load(path, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(*loaded, HandsetState::demo());
}

void TestHandsetState::damagedFile_data() {
    QTest::addColumn<QString>("file");
    // damagedFile only checks that this text appears somewhere in the error, so each row gives a
    // distinctive part of the message.
    QTest::addColumn<QString>("message"); // part of the error
    QTest::newRow("not json") << u"sim-not-json.json"_s << u"not a JSON object"_s;
    QTest::newRow("top level list") << u"sim-top-level-list.json"_s << u"not an object"_s;
    // The upper bound in the message follows the memory's capacity, which is 5 in that file.
    QTest::newRow("index out of range")
        << u"sim-index-out-of-range.json"_s
        << u"memories.SM.entries[0].index: must be between 1 and 5"_s;
    QTest::newRow("slot used twice") << u"sim-slot-used-twice.json"_s << u"slot 1 is used twice"_s;
    QTest::newRow("unknown memory")
        << u"sim-unknown-memory.json"_s << u"memories.FD: unknown memory"_s;
    QTest::newRow("bad call time")
        << u"sim-bad-call-time.json"_s << u"memories.RC.entries[0].time: must look like"_s;
    QTest::newRow("time in phone book")
        << u"sim-time-in-phone-book.json"_s << u"only call lists have call times"_s;
    QTest::newRow("level not a number")
        << u"sim-level-not-a-number.json"_s << u"battery.level: must be a whole number"_s;
    QTest::newRow("entry without index")
        << u"sim-entry-without-index.json"_s << u"memories.SM.entries[0].index: is missing"_s;
    // For a file that cannot be read, the only expectation is that the error names the file.
    QTest::newRow("missing file") << u"sim-no-such-file.json"_s << u"sim-no-such-file.json"_s;
}

void TestHandsetState::damagedFile() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    // The damaged files come from the folder named by KELVOR_TEST_DATA.
    const QString path = QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(file);
    QString error;
    QVERIFY(!HandsetState::load(path, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// These rows are JSON given straight to fromJson, and the message must begin the error, so the
// field path, such as forwarding[1].reason, has to come first.
void TestHandsetState::refusedJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("active forwarding without a number")
        << QByteArray(R"({"forwarding": [{"reason": 0, "active": true}]})")
        << u"forwarding[0].number: an active forwarding needs a number"_s;
    QTest::newRow("forwarding class 0")
        << QByteArray(R"({"forwarding": [{"reason": 0, "number": "1", "class": 0}]})")
        << u"forwarding[0].class: must be between 1 and 255"_s;
    QTest::newRow("forwarding for all reasons")
        << QByteArray(R"({"forwarding": [{"reason": 4, "number": "1"}]})")
        << u"forwarding[0].reason: must be between 0 and 3"_s;
    // The second entry, index 1, is blamed, because the first use of reason 2 is accepted.
    QTest::newRow("forwarding reason twice")
        << QByteArray(R"({"forwarding": [{"reason": 2}, {"reason": 2}]})")
        << u"forwarding[1].reason: reason 2 is given twice"_s;
    QTest::newRow("access technology 8") << QByteArray(R"({"network": {"accessTechnology": 8}})")
                                         << u"network.accessTechnology: must be between -1 and 7"_s;
    QTest::newRow("signal over 99")
        << QByteArray(R"({"signal": {"rssi": 100}})") << u"signal.rssi: must be between 0 and 99"_s;
    // A time with minutes but no seconds is refused, so call times must include seconds.
    QTest::newRow("call time without seconds")
        << QByteArray(
               R"({"memories": {"LD": {"entries": [{"index": 1, "time": "2024-05-17T10:01"}]}}})")
        << u"memories.LD.entries[0].time: must look like"_s;
    // A capacity of 1 puts index 2 out of range, which shows that the upper bound follows
    // messages.capacity.
    QTest::newRow("message over capacity")
        << QByteArray(R"({"messages": {"capacity": 1, "entries": [{"index": 2}]}})")
        << u"messages.entries[0].index: must be between 1 and 1"_s;
}

void TestHandsetState::refusedJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    // This check keeps rows that are broken JSON apart from JSON that parses but that fromJson
    // refuses.
    QCOMPARE(parse.error, QJsonParseError::NoError);
    QString error;
    QVERIFY(!HandsetState::fromJson(doc.object(), &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestHandsetState::newFieldsTakeDefaults() {
    // A file written before the access technology and the forwarding class existed.
    QString error;
    const auto s = HandsetState::fromJson(QJsonDocument::fromJson(
                                              R"({"network": {"operatorCode": "25002"},
                "forwarding": [{"reason": 3, "active": true, "number": "+7", "type": 145}],
                "memories": {"RC": {"entries": [{"index": 1, "number": "1", "name": ""}]}}})")
                                              .object(),
                                          &error);
    QVERIFY2(s, qPrintable(error));
    // A missing access technology is read as -1, the same value the demo phone has.
    QCOMPARE(s->accessTechnology, -1);
    // The class and the last field are absent from the file and take 7 and 20. In the next check,
    // an RC entry with no type, name or time becomes type 129 with an empty name and an empty
    // time.
    QCOMPARE(s->forwarding[3], (Forwarding{true, u"+7"_s, 145, 7, 20}));
    // A call without a time and without a name is kept as such.
    QCOMPARE(s->memories[u"RC"_s].entries[1], (PhoneBookEntry{u"1"_s, 129, QString(), {}}));
}

void TestHandsetState::saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"phone.json"_s);
    // The demo is written first so that the second save has a larger, different file to replace
    // completely.
    QVERIFY(HandsetState::demo().save(path));
    QVERIFY(testPhone().save(path));
    QCOMPARE(*HandsetState::load(path), testPhone());
    // Only the file itself is left: the temporary file was renamed over it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"phone.json"_s});
}

void TestHandsetState::saveIntoMissingFolderFails() {
    QTemporaryDir dir;
    QString error;
    // Missing parent folders are not created, so save fails, and its error must name the target
    // file.
    QVERIFY(!testPhone().save(dir.filePath(u"no/such/folder/phone.json"_s), &error));
    QVERIFY2(error.contains(u"phone.json"_s), qPrintable(error));
}

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestHandsetState)
#include "test_handsetstate.moc"
