/*
 * Tests TGlobalSettings: the folders it reports, the catalogue of language files it builds from
 * the share folder and the data folder, the current language it picks from the stored Language
 * value, and its temporary folder. The same file also tests the helpers WithTrailingBackslash,
 * ForceFolders and FlagResource. Each test makes a TestProfile first, prepares files or stored
 * values, and only then constructs TGlobalSettings, because the expectations concern what it finds
 * when it is built. Language files are written by writeLanguage in Windows-1251 with CR LF line
 * ends. The expected orders show that the files are listed by file name, ignoring case, with
 * data-folder files merged in among the shared ones.
 */
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "tests/support/TestProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A language file in Windows-1251 with CR LF line ends, as the program ships them.
void writeLanguage(const QString& path, const QString& text) {
    // Any missing parent folders are created, so files can go into a data folder or temporary
    // folder that is not yet on disk.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns only from this helper; the failure is recorded, but the calling test keeps
    // running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QStringEncoder encoder("windows-1251");
    // Callers pass LF-only text: every LF is turned into CR LF before the text is encoded.
    file.write(encoder.encode(QString(text).replace(u"\n"_s, u"\r\n"_s)));
}

// The store is flushed, so the value is written before the settings object that follows is
// constructed.
void storeLanguage(const QString& value) {
    SettingsStore store;
    store.writeString(u"Language"_s, value);
    store.flush();
}

// Language codes in catalogue order, so a whole list can be compared at once.
QStringList ids(const TGlobalSettings& settings) {
    QStringList list;
    for (int i = 0; i < settings.LanguageCount(); ++i)
        list << settings.LanguageAt(i)->ID;
    return list;
}

} // namespace

class TestLanguages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folders();
    void bundledCatalogue();
    void currentLanguage_data();
    void currentLanguage();
    void codeIsLowerCased();
    void laterFileWithSameCodeIsCurrent();
    void dataFolderFileReplacesBundled();
    void onlyVisibleLanguageFiles();
    void fileWithoutNameOrId();
    void translationTable();
    void languageValueIsNotWritten();
    void temporaryFolder();
    void temporaryFolderWithAFile();
    void temporaryFolderWithAFolder();
    void withTrailingBackslash_data();
    void withTrailingBackslash();
    void forceFolders();
    void flagPictureNames();
};

void TestLanguages::folders() {
    TestProfile profile;
    TGlobalSettings settings;
    // Constructing the settings must point GlobalSettings at them; temporaryFolder checks that the
    // pointer is cleared again on destruction.
    QCOMPARE(GlobalSettings, &settings);
    QCOMPARE(settings.ProgramFolder, QCoreApplication::applicationDirPath() + u'/');
    // The share folder comes from the KELVOR_SHARE environment variable. canonicalFilePath
    // resolves links so the comparison holds, and it gives an empty string when the folder does
    // not exist.
    const QString share = QFileInfo(qEnvironmentVariable("KELVOR_SHARE")).canonicalFilePath();
    QVERIFY(!share.isEmpty());
    QCOMPARE(settings.ShareFolder(), share + u'/');
    QCOMPARE(TGlobalSettings::DataFolder(), profile.programDataFolder() + u'/');

    // A same-named file in the data folder is preferred to the bundled one.
    QCOMPARE(settings.ProgramFile(u"operators.ini"_s), share + u"/operators.ini"_s);
    // writeLanguage is used only to create the file; ProgramFile does not depend on its content.
    writeLanguage(profile.programDataFolder() + u"/operators.ini"_s, u"[NetworkOperators]\n"_s);
    QCOMPARE(settings.ProgramFile(u"operators.ini"_s),
             profile.programDataFolder() + u"/operators.ini"_s);
}

void TestLanguages::bundledCatalogue() {
    TestProfile profile;
    TGlobalSettings settings;
    // Three bundled languages, with Russian current when nothing is stored.
    QCOMPARE(ids(settings), QStringList({u"en"_s, u"ru"_s, u"ua"_s}));
    QCOMPARE(settings.LanguageAt(0)->Name, u"English"_s);
    QCOMPARE(settings.LanguageAt(1)->Name, u"Русский"_s);
    QCOMPARE(settings.LanguageAt(2)->Name, u"Українська"_s);
    for (int i = 0; i < settings.LanguageCount(); ++i)
        QVERIFY(!settings.LanguageAt(i)->Translations().isEmpty());
    QCOMPARE(settings.CurrentLanguage, settings.LanguageAt(1));
}

void TestLanguages::currentLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current"); // empty: none

    // A null stored value means the Language key is never written; an empty string is written, yet
    // it still yields Russian.
    QTest::newRow("none stored") << QString() << u"ru"_s;
    QTest::newRow("empty") << u""_s << u"ru"_s;
    QTest::newRow("english") << u"en"_s << u"en"_s;
    QTest::newRow("ukrainian") << u"ua"_s << u"ua"_s;
    // Codes match the lower-cased IDs exactly, so RU and unknown codes leave no current language
    // instead of falling back to one.
    QTest::newRow("upper case matches nothing") << u"RU"_s << QString();
    QTest::newRow("unknown code") << u"de"_s << QString();
}

void TestLanguages::currentLanguage() {
    QFETCH(QString, stored);
    QFETCH(QString, current);
    TestProfile profile;
    // Only non-null values are stored, so the first row tests an absent key.
    if (!stored.isNull())
        storeLanguage(stored);
    TGlobalSettings settings;
    QCOMPARE(settings.LanguageCount(), 3);
    if (current.isEmpty())
        QVERIFY(!settings.CurrentLanguage);
    else
        QCOMPARE(settings.CurrentLanguage ? settings.CurrentLanguage->ID : QString(), current);
}

void TestLanguages::codeIsLowerCased() {
    TestProfile profile;
    // Lower-case section and key names and a mixed-case ID are used here. The ID must still become
    // ru, and this data-folder file replaces the bundled ru.lng of the same name.
    writeLanguage(profile.programDataFolder() + u"/ru.lng"_s,
                  u"[LANGUAGE]\nname=Русский язык\nId=Ru\n"_s);
    TGlobalSettings settings;
    QCOMPARE(ids(settings), QStringList({u"en"_s, u"ru"_s, u"ua"_s}));
    QVERIFY(settings.CurrentLanguage);
    QCOMPARE(settings.CurrentLanguage->Name, u"Русский язык"_s);
}

void TestLanguages::laterFileWithSameCodeIsCurrent() {
    TestProfile profile;
    // A file of a different name with the ID RU: both Russian entries are kept, ru.lng before
    // russian.lng, and the later one becomes current.
    writeLanguage(profile.programDataFolder() + u"/russian.lng"_s,
                  u"[Language]\nName=Ещё русский\nID=RU\n"_s);
    TGlobalSettings settings;
    QCOMPARE(ids(settings), QStringList({u"en"_s, u"ru"_s, u"ru"_s, u"ua"_s}));
    QCOMPARE(settings.LanguageAt(1)->Name, u"Русский"_s);
    QCOMPARE(settings.CurrentLanguage, settings.LanguageAt(2));
    QCOMPARE(settings.CurrentLanguage->Name, u"Ещё русский"_s);
}

void TestLanguages::dataFolderFileReplacesBundled() {
    TestProfile profile;
    writeLanguage(profile.programDataFolder() + u"/en.lng"_s,
                  u"[Language]\nName=English (mine)\nID=en\n"_s);
    storeLanguage(u"en"_s);
    TGlobalSettings settings;
    QCOMPARE(settings.LanguageCount(), 3);
    // The replacement keeps the bundled file's position and is not appended.
    QCOMPARE(settings.LanguageAt(0)->Name, u"English (mine)"_s);
    QCOMPARE(settings.CurrentLanguage, settings.LanguageAt(0));
}

void TestLanguages::onlyVisibleLanguageFiles() {
    TestProfile profile;
    const QString data = profile.programDataFolder();
    // A hidden file, a folder with the .lng suffix and a .txt file are all skipped. POLSKI.LNG is
    // accepted and lands between en and ru, because names are compared without regard to case.
    writeLanguage(data + u"/.hidden.lng"_s, u"[Language]\nName=Hidden\nID=hh\n"_s);
    QVERIFY(QDir().mkpath(data + u"/folder.lng"_s));
    writeLanguage(data + u"/notes.txt"_s, u"[Language]\nName=Text\nID=tx\n"_s);
    writeLanguage(data + u"/POLSKI.LNG"_s, u"[Language]\nName=Polski\nID=pl\n"_s);
    TGlobalSettings settings;
    QCOMPARE(ids(settings), QStringList({u"en"_s, u"pl"_s, u"ru"_s, u"ua"_s}));
}

void TestLanguages::fileWithoutNameOrId() {
    TestProfile profile;
    // With no Language section the file is still listed, with an empty Name and ID, and Russian
    // stays the default.
    writeLanguage(profile.programDataFolder() + u"/empty.lng"_s, u"[Translation]\nA=B\n"_s);
    TGlobalSettings settings;
    QCOMPARE(settings.LanguageCount(), 4);
    const TLanguage* empty = settings.LanguageAt(0); // "empty.lng" sorts before "en.lng"
    QVERIFY(empty->Name.isEmpty());
    QVERIFY(empty->ID.isEmpty());
    QCOMPARE(settings.CurrentLanguage->ID, u"ru"_s);
}

void TestLanguages::translationTable() {
    TestProfile profile;
    // Only the Translation section is read, whatever its letter case. Keys are upper-cased, values
    // are trimmed, comments are skipped, an empty value is kept, and the same key in another
    // section is ignored.
    writeLanguage(profile.programDataFolder() + u"/test.lng"_s,
                  u"[Language]\nName=Test\nID=tt\n"
                  u"[translation]\n"
                  u"frmMain.Caption = Менеджер  \n"
                  u"кнопка.ок=Готово\n"
                  u"; a comment\n"
                  u"Empty=\n"
                  u"[Other]\nfrmMain.Caption=not this\n"_s);
    TGlobalSettings settings;
    // Index 2, because test.lng sorts after en and ru and before ua.
    const TLanguage* test = settings.LanguageAt(2);
    QCOMPARE(test->ID, u"tt"_s);
    const QList<std::pair<QString, QString>> expected = {
        {u"FRMMAIN.CAPTION"_s, u"Менеджер"_s}, {u"КНОПКА.ОК"_s, u"Готово"_s}, {u"EMPTY"_s, u""_s}};
    QCOMPARE(test->Translations(), expected);
    // Lookups also ignore case, Cyrillic letters included.
    QCOMPARE(test->Translation(u"Кнопка.Ок"_s), u"Готово"_s);
    QVERIFY(test->Translation(u"missing"_s).isEmpty());
}

void TestLanguages::languageValueIsNotWritten() {
    TestProfile profile;
    { TGlobalSettings settings; }
    SettingsStore store;
    QVERIFY(!store.valueExists(u"Language"_s));
}

void TestLanguages::temporaryFolder() {
    TestProfile profile;
    QString folder;
    {
        TGlobalSettings settings;
        folder = settings.TempFolder;
        QVERIFY(folder.endsWith(u'/'));
        QVERIFY(QFileInfo(folder).isDir());
        // The folder lies directly inside the system temporary folder, its name starts with Kel,
        // and it is created empty.
        QCOMPARE(QFileInfo(folder.chopped(1)).absolutePath(),
                 QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(QFileInfo(folder.chopped(1)).fileName().startsWith(u"Kel"_s));
        QVERIFY(QDir(folder).isEmpty());
    }
    // Destroying the settings removes the folder and clears GlobalSettings.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!GlobalSettings);
}

void TestLanguages::temporaryFolderWithAFile() {
    TestProfile profile;
    QString folder;
    {
        TGlobalSettings settings;
        folder = settings.TempFolder;
        // Files of any name, hidden ones included, are deleted along with the folder.
        writeLanguage(folder + u"left-by-another-program.tmp"_s, u"x"_s);
        writeLanguage(folder + u".hidden"_s, u"x"_s);
    }
    QVERIFY(!QFileInfo::exists(folder));
}

void TestLanguages::temporaryFolderWithAFolder() {
    TestProfile profile;
    QString folder;
    {
        TGlobalSettings settings;
        folder = settings.TempFolder;
        // A subfolder is not removed, so the folder survives holding only that subfolder.
        QVERIFY(QDir().mkpath(folder + u"inner"_s));
        writeLanguage(folder + u"file.tmp"_s, u"x"_s);
    }
    // Its files are gone, but a folder inside keeps it.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"inner"_s});
    // Removes what the settings left behind.
    QVERIFY(QDir(folder).removeRecursively());
}

void TestLanguages::withTrailingBackslash_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // A forward slash is appended, and only to a non-empty path that does not already end in one.
    QTest::newRow("empty stays empty") << u""_s << u""_s;
    QTest::newRow("appended") << u"/opt/kelvor"_s << u"/opt/kelvor/"_s;
    QTest::newRow("already there") << u"/opt/kelvor/"_s << u"/opt/kelvor/"_s;
    QTest::newRow("root") << u"/"_s << u"/"_s;
    QTest::newRow("relative") << u"Last"_s << u"Last/"_s;
}

void TestLanguages::withTrailingBackslash() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingBackslash(path), expected);
}

void TestLanguages::forceFolders() {
    TestProfile profile;
    const QString deep = profile.root() + u"/a/b/c/"_s;
    ForceFolders(deep);
    QVERIFY(QFileInfo(deep).isDir());
    ForceFolders(deep); // an existing folder is no error
    QVERIFY(QFileInfo(deep).isDir());
    // A file in the way: nothing is created, nothing is reported.
    writeLanguage(profile.root() + u"/file"_s, u"x"_s);
    // Creating a folder under a regular file does nothing and leaves the file in place; an empty
    // path is only required not to fail.
    ForceFolders(profile.root() + u"/file/sub"_s);
    QVERIFY(QFileInfo(profile.root() + u"/file"_s).isFile());
    ForceFolders(QString());
}

void TestLanguages::flagPictureNames() {
    // The resource path is the code in upper case under :/flags/.
    QCOMPARE(FlagResource(u"en"_s), u":/flags/EN"_s);
    QCOMPARE(FlagResource(u"Ua"_s), u":/flags/UA"_s);
}

QTEST_GUILESS_MAIN(TestLanguages)
#include "test_languages.moc"
