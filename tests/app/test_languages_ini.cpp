/*
 * Tests IniFileReader on files that writeIni puts into the test profile, mostly encoded in
 * Windows-1251 by cp1251, plus one UTF-8 file with a byte order mark. The table-driven readString
 * cases share one text and pin down the parsing rules: section and key names ignore case, blanks
 * are trimmed, matching quotes are stripped, the first occurrence wins, and only the first section
 * of a repeated name counts. Other tests cover the key order that ReadSection returns, a missing
 * file, and a file of 60000 keys read both directly and through TLanguage.
 */
#include "app/IniFileReader.h"
#include "app/Settings.h"
#include "tests/support/TestProfile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The path is returned even when the file could not be opened.
QString writeIni(const TestProfile& profile, const QByteArray& bytes) {
    const QString path = profile.root() + u"/test.ini"_s;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QByteArray cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

} // namespace

class TestLanguagesIni : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readString_data();
    void readString();
    void sectionKeysInFileOrder();
    void utf8WithByteOrderMark();
    void missingFile();
    void aFileOfManyKeys();
};

void TestLanguagesIni::readString_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Every line ends in CR LF; the last table row checks LF-only text separately.
    const QString text = u"top=outside any section\r\n"
                         u"[Language]\r\n"
                         u"Name=Русский\r\n"
                         u"  ID  =  ru  \r\n"
                         u"; ID=commented\r\n"
                         u"Quoted=\"  two blanks  \"\r\n"
                         u"Single='x'\r\n"
                         u"Half=\"open\r\n"
                         u"Twice=first\r\n"
                         u"twice=second\r\n"
                         u"equals=a=b\r\n"
                         u"no equals sign\r\n"
                         u"[Раздел]\r\n"
                         u"ключ=значение\r\n"
                         u"[language]\r\n"
                         u"Later=ignored\r\n"
                         u"[Unclosed\r\n"
                         u"k=v\r\n"_s;
    QTest::newRow("plain") << text << u"Language"_s << u"Name"_s << u"Русский"_s;
    QTest::newRow("names ignore case") << text << u"LANGUAGE"_s << u"name"_s << u"Русский"_s;
    QTest::newRow("blanks dropped") << text << u"Language"_s << u"ID"_s << u"ru"_s;
    // Only a matching pair of quotes around the value is removed, and the blanks inside them
    // survive; a lone opening quote stays.
    QTest::newRow("quotes dropped") << text << u"Language"_s << u"Quoted"_s << u"  two blanks  "_s;
    QTest::newRow("single quotes") << text << u"Language"_s << u"Single"_s << u"x"_s;
    QTest::newRow("unmatched quote kept") << text << u"Language"_s << u"Half"_s << u"\"open"_s;
    // Twice and twice differ only in case, so they count as one key and the first value wins.
    QTest::newRow("first of two keys") << text << u"Language"_s << u"TWICE"_s << u"first"_s;
    // Only the first equals sign splits the key from the value.
    QTest::newRow("value with equals") << text << u"Language"_s << u"equals"_s << u"a=b"_s;
    QTest::newRow("Cyrillic names ignore case")
        << text << u"РАЗДЕЛ"_s << u"КЛЮЧ"_s << u"значение"_s;
    // [language] repeats [Language], so its keys are not added and Later is not found.
    QTest::newRow("repeated section adds nothing")
        << text << u"Language"_s << u"Later"_s << u"<default>"_s;
    // A section line without its closing bracket still names a section, Unclosed.
    QTest::newRow("unclosed section name") << text << u"Unclosed"_s << u"k"_s << u"v"_s;
    QTest::newRow("missing key") << text << u"Language"_s << u"Nothing"_s << u"<default>"_s;
    QTest::newRow("missing section") << text << u"Other"_s << u"Name"_s << u"<default>"_s;
    QTest::newRow("line without equals")
        << text << u"Language"_s << u"no equals sign"_s << u"<default>"_s;
    // This row uses its own text, not the shared one.
    QTest::newRow("LF line ends") << u"[S]\nk=v\n"_s << u"s"_s << u"K"_s << u"v"_s;
}

void TestLanguagesIni::readString() {
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TestProfile profile;
    const IniFileReader ini(writeIni(profile, cp1251(file)));
    QCOMPARE(ini.ReadString(section, key, u"<default>"_s), expected);
    // With no default given, a missing value reads as an empty string.
    QVERIFY(ini.ReadString(u"none"_s, u"none"_s).isEmpty());
}

void TestLanguagesIni::sectionKeysInFileOrder() {
    TestProfile profile;
    const IniFileReader ini(writeIni(
        profile, cp1251(u"[Translation]\r\nZeta=1\r\nАльфа=2\r\nbeta=3\r\nZETA=4\r\n[X]\r\n"_s)));
    // ZETA repeats Zeta and is dropped. The keys come back in file order, not sorted, spelled as
    // at their first occurrence.
    QCOMPARE(ini.ReadSection(u"translation"_s), QStringList({u"Zeta"_s, u"Альфа"_s, u"beta"_s}));
    QVERIFY(ini.SectionExists(u"x"_s));
    // A section with no keys exists but reads as empty.
    QVERIFY(ini.ReadSection(u"X"_s).isEmpty());
    QVERIFY(!ini.SectionExists(u"Y"_s));
}

void TestLanguagesIni::utf8WithByteOrderMark() {
    TestProfile profile;
    const IniFileReader ini(
        writeIni(profile, "\xEF\xBB\xBF" + u"[S]\r\nName=Українська\r\n"
                                           u"МегаФон RUS=МегаФон\r\n"
                                           u"мегафон rus=second\r\n"
                                           u"21407=Movistar (Telefónica)\r\n"_s.toUtf8()));
    QCOMPARE(ini.ReadString(u"S"_s, u"Name"_s), u"Українська"_s);
    QCOMPARE(ini.ReadString(u"s"_s, u"МЕГАФОН rus"_s), u"МегаФон"_s);
    QCOMPARE(ini.ReadSection(u"S"_s), QStringList({u"Name"_s, u"МегаФон RUS"_s, u"21407"_s}));
    QCOMPARE(ini.ReadString(u"S"_s, u"21407"_s), u"Movistar (Telefónica)"_s);
}

void TestLanguagesIni::missingFile() {
    TestProfile profile;
    const IniFileReader ini(profile.root() + u"/none.ini"_s);
    // A missing file yields the default and an empty section, with no error.
    QCOMPARE(ini.ReadString(u"NetworkOperators"_s, u"25001"_s, u"25001"_s), u"25001"_s);
    QVERIFY(ini.ReadSection(u"NetworkOperators"_s).isEmpty());
}

// A language file damaged into tens of thousands of keys (or made so) is
// read like any other, in time proportional to its size: every key found in
// any letter case, the first of two that differ in case only counting.
void TestLanguagesIni::aFileOfManyKeys() {
    constexpr int keys = 60000;
    QString text = u"[Language]\r\nName=Много\r\nID=MX\r\n[Translation]\r\n"_s;
    for (int i = 0; i < keys; ++i)
        text += u"Ключ%1=значение %1\r\n"_s.arg(i);
    // КЛЮЧ7 differs from Ключ7 only in case and is ignored, and the repeated section's Ключ8 is
    // ignored too, so the count stays at 60000.
    text += u"КЛЮЧ7=второй\r\n[translation]\r\nКлюч8=другой раздел\r\n"_s;
    TestProfile profile;
    const QString path = writeIni(profile, cp1251(text));

    const IniFileReader ini(path);
    const QStringList read = ini.ReadSection(u"TRANSLATION"_s);
    QCOMPARE(read.size(), keys);
    QCOMPARE(read.first(), u"Ключ0"_s);
    QCOMPARE(read.last(), u"Ключ%1"_s.arg(keys - 1));
    QCOMPARE(ini.ReadString(u"Translation"_s, u"ключ7"_s), u"значение 7"_s);
    QCOMPARE(ini.ReadString(u"Translation"_s, u"КЛЮЧ8"_s), u"значение 8"_s);
    QCOMPARE(ini.ReadString(u"translation"_s, u"ключ%1"_s.arg(keys - 1)),
             u"значение %1"_s.arg(keys - 1));

    // TLanguage reads the same file: its ID is lower-cased and all 60000 translations are loaded.
    const TLanguage language(path);
    QCOMPARE(language.ID, u"mx"_s);
    QCOMPARE(language.Translations().size(), keys);
    QCOMPARE(language.Translation(u"ключ59999"_s), u"значение 59999"_s);
}

QTEST_GUILESS_MAIN(TestLanguagesIni)
#include "test_languages_ini.moc"
