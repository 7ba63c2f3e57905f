/*
 * Checks operators.ini, the table that turns a reported network code or name into the name shown
 * to the user, and the build tool that writes it. The bundled tests find the installed table
 * through TGlobalSettings::ProgramFile inside an empty TestProfile and compare it with the real
 * provider database and the hand-kept table whose paths are compiled in. The tool tests start the
 * tool as a separate process on small files from KELVOR_TEST_DATA, write into a profile directory
 * and read the result with IniFileReader. Lookups pass the reported value as the default, so a key
 * that is missing comes back as itself.
 */
#include "app/IniFileReader.h"
#include "app/Settings.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// The operator table the build makes from the hand-kept names and
// mobile-broadband-provider-info, and the tool that makes it.

namespace {

// Every lookup and section read in these tests uses this one section.
const QString section = u"NetworkOperators"_s;

// If KELVOR_TEST_DATA is not set, QDir gets an empty path, which is the current directory, so the
// names resolve relative to it.
QString dataFile(const QString& name) {
    return QDir(qEnvironmentVariable("KELVOR_TEST_DATA")).filePath(name);
}

// A file that cannot be opened reads as an empty array, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exitCode keeps -1 when runTool returns {}, which happens on a timeout, a failed start or a
// crash, so such a run never passes a check for 0 or 1.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun runTool(const QString& handKept, const QString& providers, const QString& output) {
    QProcess tool;
    // Arguments in order: hand-kept table, provider XML, output path.
    tool.start(QStringLiteral(KELVOR_OPERATOR_TABLE_TOOL), {handKept, providers, output});
    // Waits at most 30 seconds; only a normal exit yields the exit code and stderr.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    // Only stderr is kept; the tool's other output is not examined.
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError())};
}

// Every distinct MCC+MNC of the database, found without the tool's parser.
QSet<QString> networkCodes(const QString& xmlFile) {
    // Matches only self-closing network-id elements with a three-digit mcc and a two- or
    // three-digit mnc, attributes in that order. Example: mcc="250" mnc="01" yields "25001".
    // Static, so it is compiled once.
    static const QRegularExpression networkId(
        u"<network-id\\s+mcc=\"([0-9]{3})\"\\s+mnc=\"([0-9]{2,3})\"\\s*/>"_s);
    QSet<QString> codes;
    const QString text = QString::fromUtf8(readAll(xmlFile));
    for (const QRegularExpressionMatch& m : networkId.globalMatch(text))
        codes.insert(m.captured(1) + m.captured(2));
    return codes;
}

} // namespace

class TestOperatorsIni : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundledTable_data();
    void bundledTable();
    void bundledTableHoldsEveryNetwork();
    void bundledTableStartsWithHandKeptNames();
    void tool_data();
    void tool();
    void toolWritesEachKeyOnce();
    void toolRefusesBadSource_data();
    void toolRefusesBadSource();

private:
    QString bundledFile() const;
};

QString TestOperatorsIni::bundledFile() const {
    // An empty profile, so the user's own "operators.ini" cannot stand in.
    TestProfile profile;
    TGlobalSettings settings;
    return settings.ProgramFile(u"operators.ini"_s);
}

// Each row gives a reported value and the name the table must map it to: hand-kept names beat the
// database, name keys match in any case, and unknown values come back unchanged.
void TestOperatorsIni::bundledTable_data() {
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("shown");
    // The database says MTS, Мегафон, Теле2 and Beeline for these.
    QTest::newRow("hand-kept 25001 wins") << u"25001"_s << u"МТС"_s;
    QTest::newRow("hand-kept 25002 wins") << u"25002"_s << u"МегаФон"_s;
    QTest::newRow("hand-kept 25020 wins") << u"25020"_s << u"Tele2"_s;
    QTest::newRow("hand-kept 25099 wins") << u"25099"_s << u"Билайн"_s;
    QTest::newRow("name in other case") << u"mts rus"_s << u"МТС"_s;
    QTest::newRow("name in capitals") << u"MEGAFON"_s << u"МегаФон"_s;
    QTest::newRow("mixed case") << u"BeeLine gsm"_s << u"Билайн"_s;
    QTest::newRow("Germany") << u"26201"_s << u"T-Mobile(Telekom)"_s;
    QTest::newRow("United States") << u"310410"_s << u"AT&T"_s;
    QTest::newRow("United Kingdom") << u"23415"_s << u"Vodafone"_s;
    QTest::newRow("three-digit MNC with a zero") << u"310038"_s << u"AT&T"_s;
    QTest::newRow("not in Windows-1251") << u"21407"_s << u"Movistar (Telefónica)"_s;
    QTest::newRow("database's Russian name") << u"25062"_s << u"Тинькофф Мобайл"_s;
    QTest::newRow("owner over a virtual operator listed first") << u"26203"_s << u"E-Plus"_s;
    QTest::newRow("owner over primary=false listed first") << u"44010"_s << u"NTTdocomo"_s;
    QTest::newRow("unknown code shows itself") << u"99999"_s << u"99999"_s;
    // Lookup is exact: 31041 is not taken as a shortened 310410, so it comes back as itself.
    QTest::newRow("MNC not shortened") << u"31041"_s << u"31041"_s;
    QTest::newRow("unknown name shows itself") << u"Some Network"_s << u"Some Network"_s;
}

void TestOperatorsIni::bundledTable() {
    QFETCH(QString, reported);
    QFETCH(QString, shown);
    const IniFileReader operators(bundledFile());
    QCOMPARE(operators.ReadString(section, reported, reported), shown);
}

void TestOperatorsIni::bundledTableHoldsEveryNetwork() {
    const QSet<QString> codes = networkCodes(QStringLiteral(KELVOR_PROVIDERS_XML));
    // Debian 12's database lists some 800 distinct codes; a stub would not.
    QVERIFY2(codes.size() > 500, qPrintable(QString::number(codes.size())));
    const IniFileReader operators(bundledFile());
    for (const QString& code : codes)
        QVERIFY2(operators.ReadString(section, code, u"<missing>"_s) != u"<missing>"_s,
                 qPrintable(code));
    // Strictly more keys than codes, since the hand-kept entries, names among them, come on top.
    QVERIFY(operators.ReadSection(section).size() > codes.size());
}

void TestOperatorsIni::bundledTableStartsWithHandKeptNames() {
    const QString file = bundledFile();
    // The file must start with these three bytes; the tool test strips the same three before
    // decoding the rest as UTF-8.
    QVERIFY(readAll(file).startsWith("\xEF\xBB\xBF"));
    const IniFileReader operators(file);
    const IniFileReader handKept(QStringLiteral(KELVOR_OPERATORS_HAND_KEPT));
    const QStringList kept = handKept.ReadSection(section);
    QVERIFY(kept.size() > 40);
    // ReadSection keeps file order, so the hand-kept keys must form the start of the table in
    // their own order, with the same values.
    QCOMPARE(operators.ReadSection(section).mid(0, kept.size()), kept);
    for (const QString& key : kept)
        QCOMPARE(operators.ReadString(section, key), handKept.ReadString(section, key));
}

// Runs against small files in the test data directory. The rows cover priority between hand-kept
// and database names, case-insensitive keys including Cyrillic, preference among several providers
// of one code, quoting and odd characters kept in values, and network-ids with a malformed code
// being skipped.
void TestOperatorsIni::tool_data() {
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hand-kept code over the database") << u"25001"_s << u"МТС"_s;
    QTest::newRow("hand-kept name") << u"MTS RUS"_s << u"МТС"_s;
    QTest::newRow("first of two hand-kept keys") << u"Mts Rus"_s << u"МТС"_s;
    QTest::newRow("Cyrillic key in other case") << u"мегафон rus"_s << u"МегаФон"_s;
    QTest::newRow("Cyrillic key in capitals") << u"МЕГАФОН RUS"_s << u"МегаФон"_s;
    QTest::newRow("hand-kept blanks in quotes kept") << u"31099"_s << u"  Quoted hand-kept  "_s;
    QTest::newRow("other sections not read") << u"25099"_s << u"Билайн"_s;
    QTest::newRow("Russian name over the plain one") << u"25028"_s << u"Билайн"_s;
    QTest::newRow("primary over the first") << u"26203"_s << u"E-Plus"_s;
    QTest::newRow("primary=false loses to unmarked") << u"26201"_s << u"T-Mobile(Telekom)"_s;
    // When nothing sets two providers apart, the one listed first wins.
    QTest::newRow("equals: the first") << u"26202"_s << u"Vodafone"_s;
    QTest::newRow("only a German name, not the APN's") << u"26277"_s << u"Drei"_s;
    QTest::newRow("three-digit MNC") << u"310038"_s << u"AT&T"_s;
    QTest::newRow("second code of a provider") << u"310410"_s << u"AT&T"_s;
    QTest::newRow("line breaks and blanks") << u"310100"_s << u"Spread over lines"_s;
    QTest::newRow("double quotes kept") << u"310101"_s << u"\"Quoted\""_s;
    QTest::newRow("single quotes kept") << u"310102"_s << u"'Single'"_s;
    QTest::newRow("equals sign and semicolon") << u"310103"_s << u"a=b; c"_s;
    QTest::newRow("accented letter") << u"21407"_s << u"Movistar (Telefónica)"_s;
    QTest::newRow("Japanese") << u"44011"_s << u"楽天モバイル"_s;
    // Network-ids with a malformed mcc or mnc are not written, so these values come back as
    // themselves.
    QTest::newRow("two-digit MCC skipped") << u"31104"_s << u"31104"_s;
    QTest::newRow("letter in MNC skipped") << u"3101a"_s << u"3101a"_s;
    QTest::newRow("one-digit MNC skipped") << u"3101"_s << u"3101"_s;
}

void TestOperatorsIni::tool() {
    QFETCH(QString, reported);
    QFETCH(QString, shown);
    TestProfile profile;
    // The output goes into the test profile's directory rather than next to the data files.
    const QString output = profile.root() + u"/operators.ini"_s;
    const ToolRun run = runTool(dataFile(u"operators-hand-kept.ini"_s),
                                dataFile(u"operators-providers.xml"_s), output);
    QCOMPARE(run.exitCode, 0);
    const IniFileReader operators(output);
    QCOMPARE(operators.ReadString(section, reported, reported), shown);
}

void TestOperatorsIni::toolWritesEachKeyOnce() {
    TestProfile profile;
    const QString output = profile.root() + u"/operators.ini"_s;
    const ToolRun run = runTool(dataFile(u"operators-hand-kept.ini"_s),
                                dataFile(u"operators-providers.xml"_s), output);
    QCOMPARE(run.exitCode, 0);
    // The skipped network-ids are named in the build's output.
    QVERIFY2(run.errors.contains(u"mcc=\"31\" mnc=\"104\""_s), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(u"mcc=\"310\" mnc=\"1a\""_s), qPrintable(run.errors));

    const QByteArray bytes = readAll(output);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    // Lines starting with ';' are exempt; any other line of the decoded text must not contain a
    // question mark.
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        if (!line.startsWith(u';'))
            QVERIFY2(!line.contains(u'?'), qPrintable(line.toString()));
    }
    const QStringList keys = IniFileReader(output).ReadSection(section);
    // Each key is written once: the key list is as long as the set made from it.
    QCOMPARE(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
    // The four hand-kept keys come first, in the order of the hand-kept file.
    QCOMPARE(keys.mid(0, 4), QStringList({u"25001"_s, u"MTS RUS"_s, u"МегаФон RUS"_s, u"31099"_s}));
    // The database's 25001 is not written again after the hand-kept one, and the hand-kept name
    // key with two spellings appears once in any case.
    QCOMPARE(text.count(u"\n25001="_s), 1);
    QCOMPARE(text.count(u"\nmts rus="_s, Qt::CaseInsensitive), 1);
    // 18 keys: the 4 hand-kept ones and 14 from the database, as the existing note counts.
    QCOMPARE(keys.size(), 4 + 14); // hand-kept, then the database's codes but 25001
}

// Each row gives a hand-kept file, a provider file and a fragment the error text must contain;
// "none.*" names files that do not exist.
void TestOperatorsIni::toolRefusesBadSource_data() {
    QTest::addColumn<QString>("handKept");
    QTest::addColumn<QString>("providers");
    QTest::addColumn<QString>("message");
    const QString good = u"operators-hand-kept.ini"_s;
    QTest::newRow("database missing") << good << u"none.xml"_s << u"none.xml"_s;
    QTest::newRow("not XML") << good << u"operators-not-xml.xml"_s << u"operators-not-xml.xml:1:"_s;
    QTest::newRow("truncated") << good << u"operators-truncated.xml"_s
                               << u"operators-truncated.xml:"_s;
    QTest::newRow("another XML file")
        << good << u"operators-wrong-root.xml"_s << u"not a provider database"_s;
    QTest::newRow("no GSM network")
        << good << u"operators-no-networks.xml"_s << u"no GSM network-id"_s;
    QTest::newRow("hand-kept table missing")
        << u"none.ini"_s << u"operators-providers.xml"_s << u"hand-kept operator table"_s;
    QTest::newRow("hand-kept table without the section")
        << u"operators-hand-kept-without-section.ini"_s << u"operators-providers.xml"_s
        << u"no section [NetworkOperators]"_s;
}

void TestOperatorsIni::toolRefusesBadSource() {
    QFETCH(QString, handKept);
    QFETCH(QString, providers);
    QFETCH(QString, message);
    TestProfile profile;
    const QString output = profile.root() + u"/operators.ini"_s;
    // A table from an earlier run is put in place first, so the last check shows that a failed run
    // leaves it byte for byte.
    const QByteArray before = "[NetworkOperators]\r\n25001=from the last build\r\n";
    {
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const ToolRun run = runTool(dataFile(handKept), dataFile(providers), output);
    // Every bad source must end with exit code 1 and not with a crash or a timeout, which would
    // leave -1.
    QCOMPARE(run.exitCode, 1);
    // The message must follow "error: " with a path inside the test data directory, and name the
    // specific fault.
    QVERIFY2(run.errors.contains(u"error: "_s + dataFile(u""_s)) && run.errors.contains(message),
             qPrintable(run.errors));
    QCOMPARE(readAll(output), before);
}

// No widgets are needed, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestOperatorsIni)
#include "test_operators_ini.moc"
