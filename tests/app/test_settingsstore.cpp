/*
 * Tests SettingsStore against settings files in a fresh TestProfile. It covers where the file
 * lives and how integers and booleans are parsed from hand-written text under the [1.0] group and
 * written back. It also checks that subkeys stay apart and that failures surface as ERegistryError
 * on reads and EFileError on flush. Each test makes its own profile, and the store's file name
 * follows the current profile.
 */
#include "app/SettingsStore.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The folder is made first because the profile's settings folder may not exist yet. A failing
// QVERIFY only returns from this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Returns an empty array when the file cannot be opened, so the content checks that follow fail
// and print it.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storeIsCreatedInTheProfile();
    void followsTheCurrentProfile();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readStringOfMissingValueIsEmpty();
    void writesIntegersAndBooleansAsNumbers();
    void subkeysAreSeparate();
    void flushReportsAStoreThatCannotBeWritten();
};

// The settings file does not exist until a SettingsStore is constructed; constructing the store
// creates it empty.
void TestSettingsStore::storeIsCreatedInTheProfile() {
    TestProfile profile;
    QCOMPARE(SettingsStore::fileName(), profile.settingsFile());
    QVERIFY(!QFileInfo::exists(profile.settingsFile()));
    SettingsStore store;
    QVERIFY(QFileInfo::exists(profile.settingsFile()));
    QVERIFY(!store.valueExists(u"PORT"_s));
}

// A store made under the second profile sees nothing written under the first, and fileName points
// to the second profile's file.
void TestSettingsStore::followsTheCurrentProfile() {
    {
        TestProfile first;
        SettingsStore store;
        store.writeInteger(u"Baud"_s, 9600);
        store.flush();
    }
    TestProfile second;
    SettingsStore store;
    QVERIFY(!store.valueExists(u"Baud"_s));
    QCOMPARE(SettingsStore::fileName(), second.settingsFile());
}

// Only a whole decimal within int range is readable, and leading blanks are accepted inside
// quotes. An empty value, words, trailing letters, fractions, lists and a value too large for int
// all throw.
void TestSettingsStore::readInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("expected");

    QTest::newRow("speed") << "Value=115200"_ba << true << 115200;
    QTest::newRow("negative") << "Value=-1"_ba << true << -1;
    QTest::newRow("leading blanks") << "Value=\"  42\""_ba << true << 42;
    QTest::newRow("zero") << "Value=0"_ba << true << 0;
    QTest::newRow("missing") << "Other=1"_ba << false << 0;
    QTest::newRow("empty") << "Value="_ba << false << 0;
    QTest::newRow("word") << "Value=abc"_ba << false << 0;
    QTest::newRow("trailing letters") << "Value=12abc"_ba << false << 0;
    QTest::newRow("fraction") << "Value=1.5"_ba << false << 0;
    QTest::newRow("too large") << "Value=4294967296"_ba << false << 0;
    QTest::newRow("boolean word") << "Value=true"_ba << false << 0;
    QTest::newRow("list") << "Value=1,2"_ba << false << 0;
}

// The row's line is written under the [1.0] group, which is where the store reads Value from. Rows
// marked unreadable must throw ERegistryError rather than return a value.
void TestSettingsStore::readInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, readable);
    QFETCH(int, expected);

    TestProfile profile;
    writeFile(profile.settingsFile(), "[1.0]\n" + stored + "\n");
    SettingsStore store;
    if (readable) {
        QCOMPARE(store.readInteger(u"Value"_s), expected);
    } else {
        QVERIFY_THROWS_EXCEPTION(ERegistryError, store.readInteger(u"Value"_s));
    }
}

// Booleans are read as integers: 0 is false and any other number is true, so 2 reads as true. The
// word false is not read and throws.
void TestSettingsStore::readBool_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("expected");

    QTest::newRow("one") << "Value=1"_ba << true << true;
    QTest::newRow("zero") << "Value=0"_ba << true << false;
    QTest::newRow("any other number") << "Value=2"_ba << true << true;
    QTest::newRow("missing") << ""_ba << false << false;
    QTest::newRow("word") << "Value=false"_ba << false << false;
}

void TestSettingsStore::readBool() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, readable);
    QFETCH(bool, expected);

    TestProfile profile;
    writeFile(profile.settingsFile(), "[1.0]\n" + stored + "\n");
    SettingsStore store;
    if (readable) {
        QCOMPARE(store.readBool(u"Value"_s), expected);
    } else {
        QVERIFY_THROWS_EXCEPTION(ERegistryError, store.readBool(u"Value"_s));
    }
}

// A missing string reads as an empty QString instead of throwing, unlike readInteger and readBool.
void TestSettingsStore::readStringOfMissingValueIsEmpty() {
    TestProfile profile;
    writeFile(profile.settingsFile(), "[1.0]\nPORT=/dev/ttyUSB0\n");
    SettingsStore store;
    QCOMPARE(store.readString(u"PORT"_s), u"/dev/ttyUSB0"_s);
    QCOMPARE(store.readString(u"Language"_s), QString());
}

// A string holding a comma and a space comes back whole. Booleans are written as 1 and 0, as the
// raw file shows.
void TestSettingsStore::writesIntegersAndBooleansAsNumbers() {
    TestProfile profile;
    {
        SettingsStore store;
        store.writeString(u"PORT"_s, u"/run/kelvor, handset"_s);
        store.writeInteger(u"Baud"_s, 57600);
        store.writeBool(u"UseTwoPanels"_s, true);
        store.writeBool(u"SaveLastBook"_s, false);
        store.flush();
    }
    const QByteArray ini = readFile(profile.settingsFile());
    QVERIFY2(ini.contains("[1.0]"), ini.constData());
    QVERIFY2(ini.contains("Baud=57600"), ini.constData());
    QVERIFY2(ini.contains("UseTwoPanels=1"), ini.constData());
    QVERIFY2(ini.contains("SaveLastBook=0"), ini.constData());

    SettingsStore again;
    QCOMPARE(again.readString(u"PORT"_s), u"/run/kelvor, handset"_s);
    QCOMPARE(again.readInteger(u"Baud"_s), 57600);
    QCOMPARE(again.readBool(u"UseTwoPanels"_s), true);
    QCOMPARE(again.readBool(u"SaveLastBook"_s), false);
}

// The PhoneGrid subkey holds its own Baud without touching the top-level Baud of 9600. clear on
// the subkey removes only the subkey's values.
void TestSettingsStore::subkeysAreSeparate() {
    TestProfile profile;
    {
        SettingsStore key;
        key.writeInteger(u"Baud"_s, 9600);
        SettingsStore grid(u"PhoneGrid"_s);
        grid.writeInteger(u"Baud"_s, 1);
        grid.writeInteger(u"Width"_s, 80);
        key.flush();
        grid.flush();
    }
    {
        SettingsStore grid(u"PhoneGrid"_s);
        QCOMPARE(grid.readInteger(u"Width"_s), 80);
        grid.clear();
        grid.flush();
    }
    SettingsStore key;
    QCOMPARE(key.readInteger(u"Baud"_s), 9600);
    SettingsStore grid(u"PhoneGrid"_s);
    QVERIFY(!grid.valueExists(u"Width"_s));
    QVERIFY(!grid.valueExists(u"Baud"_s));
}

// The write itself succeeds; only flush reports the failure, with EFileError.
void TestSettingsStore::flushReportsAStoreThatCannotBeWritten() {
    TestProfile profile;
    // A folder where the file should be: nothing can be written there.
    QVERIFY(QDir().mkpath(profile.settingsFile()));
    SettingsStore store;
    store.writeInteger(u"Baud"_s, 9600);
    QVERIFY_THROWS_EXCEPTION(EFileError, store.flush());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
