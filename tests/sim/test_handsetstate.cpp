// The phone's state as a readable JSON file: round trips, the demo phone, damaged files.
#include "sim/HandsetState.h"
#include "tests/sim/TestPhone.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestHandsetState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripThroughFile();
    void missingSectionsTakeDefaults();
    void demoPhone();
    void bundledDemoFileIsTheBuiltInPhone();
    void damagedFile_data();
    void damagedFile();
    void saveReplacesWholeFile();
    void saveIntoMissingFolderFails();
};

void TestHandsetState::roundTripThroughFile() {
    QTemporaryDir dir;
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
    QCOMPARE(*loaded, s);
    // Readable: names are stored as text, not escaped codes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(u"\"name\": \"Анна\""_s));
}

void TestHandsetState::missingSectionsTakeDefaults() {
    QString error;
    const auto s = HandsetState::fromJson(
        QJsonDocument::fromJson(R"({"memories": {"SM": {"capacity": 7}}})").object(), &error);
    QVERIFY2(s, qPrintable(error));
    HandsetState expected = HandsetState::empty();
    expected.memories[u"SM"_s].capacity = 7;
    QCOMPARE(*s, expected);
    QCOMPARE(s->identity.manufacturer, u"MTK1"_s);
    QCOMPARE(*HandsetState::fromJson({}), HandsetState::empty());
}

void TestHandsetState::demoPhone() {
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
    bool cyrillic = false, latin = false, international = false, local = false;
    for (const QString& name : {u"ME"_s, u"SM"_s}) {
        const PhoneMemory m = s.memories[name];
        for (const PhoneBookEntry& e : m.entries) {
            QVERIFY2(e.name.size() <= m.maxNameLength, qPrintable(e.name));
            QVERIFY2(e.number.size() <= m.maxNumberLength, qPrintable(e.number));
            QVERIFY2(!e.number.startsWith(u'+'), qPrintable(e.number)); // 145 carries the "+"
            QVERIFY(e.type == 145 || e.type == 129);
            cyrillic |= e.name.contains(QRegularExpression(u"[А-Яа-я]"_s));
            latin |= e.name.contains(QRegularExpression(u"^[A-Za-z]"_s));
            international |= e.type == 145;
            local |= e.type == 129;
        }
    }
    QVERIFY(cyrillic && latin && international && local);
    for (const QString& list : {u"RC"_s, u"LD"_s, u"MC"_s}) {
        const PhoneMemory m = s.memories[list];
        QVERIFY2(m.entries.size() >= 5 && m.entries.size() <= 10, qPrintable(list));
        for (const PhoneBookEntry& e : m.entries)
            QVERIFY(e.time.isValid());
    }
}

void TestHandsetState::bundledDemoFileIsTheBuiltInPhone() {
    const QString path = QDir(qEnvironmentVariable("KELVOR_SHARE")).filePath(u"demo-phone.json"_s);
    QString error;
    const auto loaded = HandsetState::load(path, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(*loaded, HandsetState::demo());
}

void TestHandsetState::damagedFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // part of the error
    QTest::newRow("not json") << u"sim-not-json.json"_s << u"not a JSON object"_s;
    QTest::newRow("top level list") << u"sim-top-level-list.json"_s << u"not an object"_s;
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
    QTest::newRow("missing file") << u"sim-no-such-file.json"_s << u"sim-no-such-file.json"_s;
}

void TestHandsetState::damagedFile() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    const QString path = QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(file);
    QString error;
    QVERIFY(!HandsetState::load(path, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestHandsetState::saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"phone.json"_s);
    QVERIFY(HandsetState::demo().save(path));
    QVERIFY(testPhone().save(path));
    QCOMPARE(*HandsetState::load(path), testPhone());
    // Only the file itself is left: the temporary file was renamed over it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"phone.json"_s});
}

void TestHandsetState::saveIntoMissingFolderFails() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(!testPhone().save(dir.filePath(u"no/such/folder/phone.json"_s), &error));
    QVERIFY2(error.contains(u"phone.json"_s), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestHandsetState)
#include "test_handsetstate.moc"
