#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class IniFileReader;
class SettingsStore;

// One language file "*.lng": a Windows INI file with the section "Language"
// (keys "Name" and "ID") and the section "Translation" (key=text lines).
class TLanguage {
public:
    explicit TLanguage(const QString& fileName);
    ~TLanguage();

    QString Name;
    // Lower-cased; also names the flag picture (see FlagResource).
    QString ID;
    std::unique_ptr<IniFileReader> IniFile;

    // The translation table: upper-cased key -> text, in file order.
    const QList<std::pair<QString, QString>>& Translations() const { return m_translations; }
    // The text of a key (matched upper-cased), or an empty string.
    QString Translation(const QString& key) const;

private:
    QList<std::pair<QString, QString>> m_translations;
};

// The process-wide settings: folders and the language catalogue.
//
// The program creates exactly one, right after the application object and
// before the main window, and frees it after the message loop ends and before
// the windows are destroyed:
//     QApplication app(argc, argv);
//     auto* settings = new TGlobalSettings;   // sets GlobalSettings
//     ... app.exec() ...
//     delete settings;                        // temporary folder removed
// The main window's FormCreate builds the menu "Язык" from LanguageCount() /
// LanguageAt(i): caption Name, check mark when it is CurrentLanguage, flag
// picture QPixmap(FlagResource(ID)). It finds "operators.ini" with
// ProgramFile(u"operators.ini"_s).
class TGlobalSettings {
public:
    TGlobalSettings();
    ~TGlobalSettings();
    TGlobalSettings(const TGlobalSettings&) = delete;
    TGlobalSettings& operator=(const TGlobalSettings&) = delete;

    // The settings store; only "Language" is read from it here.
    std::unique_ptr<SettingsStore> Registry;
    // The folder of the executable, with a trailing separator.
    QString ProgramFolder;
    // The private temporary folder, with a trailing separator.
    QString TempFolder;
    // The catalogue, in the order the files are listed (by file name).
    std::vector<std::unique_ptr<TLanguage>> Languages;
    // The language whose ID equals the stored "Language" ("ru" by default).
    TLanguage* CurrentLanguage = nullptr;

    int LanguageCount() const { return int(Languages.size()); }
    TLanguage* LanguageAt(int index) const { return Languages.at(size_t(index)).get(); }

    // Bundled read-only files (operators.ini, *.lng, help), with a trailing
    // separator: <exe dir>/share/kelvor/ in a build tree, otherwise the
    // installed <prefix>/share/kelvor/ (<exe dir>/../share/kelvor/ for the
    // usual <prefix>/bin).
    QString ShareFolder() const { return m_shareFolder; }
    // The writable data folder (Last/, Filters/), with a trailing separator;
    // computed from the current profile on every call.
    static QString DataFolder();
    // Where the bundled files are found from the executable's folder (empty
    // when neither place exists).
    static QString FindShareFolder(const QString& programFolder);
    // The path of a program file: the data folder's copy when there is one,
    // otherwise the bundled one (which need not exist either).
    QString ProgramFile(const QString& name) const;

private:
    void loadLanguages(const QString& storedLanguage);

    QString m_shareFolder;
    std::unique_ptr<QTemporaryDir> m_tempDir;
};

// The one instance while the program runs (null before and after).
extern TGlobalSettings* GlobalSettings;

// Creates the folder and every missing folder above it; failures are ignored.
void ForceFolders(const QString& path);
// Appends a separator to a non-empty path that does not end with one.
QString WithTrailingBackslash(const QString& path);
// The resource path of a language's flag picture (":/flags/EN" for "en");
// there are pictures for "en", "ru" and "ua".
QString FlagResource(const QString& id);
