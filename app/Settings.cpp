#include "app/Settings.h"

#include "app/IniFileReader.h"
#include "app/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

// The installed share folder relative to the installed program's folder (the
// build computes it from the install directories).
#ifndef KELVOR_SHARE_FROM_PROGRAM
#define KELVOR_SHARE_FROM_PROGRAM "../share/kelvor"
#endif

TGlobalSettings* GlobalSettings = nullptr;

namespace {
const auto LanguageSection = u"Language"_s;
const auto TranslationSection = u"Translation"_s;
} // namespace

void ForceFolders(const QString& path) {
    if (!path.isEmpty())
        QDir().mkpath(path);
}

QString WithTrailingBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(QDir::separator()))
        return path;
    return path + u'/';
}

QString FlagResource(const QString& id) {
    return u":/flags/"_s + id.toUpper();
}

TLanguage::TLanguage(const QString& fileName)
    : IniFile(std::make_unique<IniFileReader>(fileName)) {
    Name = IniFile->ReadString(LanguageSection, u"Name"_s);
    ID = IniFile->ReadString(LanguageSection, u"ID"_s).toLower();
    const QStringList keys = IniFile->ReadSection(TranslationSection);
    for (const QString& key : keys)
        m_translations.append({key.toUpper(), IniFile->ReadString(TranslationSection, key)});
}

TLanguage::~TLanguage() = default;

QString TLanguage::Translation(const QString& key) const {
    const QString wanted = key.toUpper();
    for (const auto& [k, text] : m_translations) {
        if (k == wanted)
            return text;
    }
    return QString();
}

TGlobalSettings::TGlobalSettings() {
    Registry = std::make_unique<SettingsStore>();
    ProgramFolder = WithTrailingBackslash(QCoreApplication::applicationDirPath());
    m_shareFolder = FindShareFolder(ProgramFolder);

    QString language;
    try {
        language = Registry->readString(u"Language"_s);
    } catch (const std::exception&) {
        // An unreadable value counts as none.
    }
    if (language.isEmpty())
        language = u"ru"_s;

    // The platform keeps only the first three characters of the prefix "Kelvor".
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/KelXXXXXX"_s);
    m_tempDir->setAutoRemove(false);
    if (m_tempDir->isValid()) {
        TempFolder = WithTrailingBackslash(m_tempDir->path());
        ForceFolders(TempFolder);
    }

    loadLanguages(language);
    GlobalSettings = this;
}

TGlobalSettings::~TGlobalSettings() {
    if (GlobalSettings == this)
        GlobalSettings = nullptr;
    Registry.reset();
    CurrentLanguage = nullptr;
    Languages.clear();
    if (!TempFolder.isEmpty()) {
        // Files go; a folder someone left inside keeps the temporary folder alive.
        QDir temp(TempFolder);
        const QStringList files =
            temp.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : files)
            temp.remove(name);
        QDir().rmdir(TempFolder);
    }
}

QString TGlobalSettings::DataFolder() {
    return WithTrailingBackslash(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        u"/Fernhollow/KelvorAssistant"_s);
}

QString TGlobalSettings::FindShareFolder(const QString& programFolder) {
    // In a build tree the program and share/kelvor lie side by side (the
    // test programs one folder down); once installed, the share folder is
    // where the install put it relative to the program's folder, so a tree
    // moved to another prefix still finds it.
    for (const QString& candidate :
         {u"share/kelvor"_s, QStringLiteral(KELVOR_SHARE_FROM_PROGRAM), u"../share/kelvor"_s}) {
        const QFileInfo info(QDir(programFolder).filePath(candidate));
        if (info.isDir())
            return WithTrailingBackslash(info.canonicalFilePath());
    }
    return QString();
}

QString TGlobalSettings::ProgramFile(const QString& name) const {
    const QString own = DataFolder() + name;
    if (QFileInfo::exists(own) || m_shareFolder.isEmpty())
        return own;
    return m_shareFolder + name;
}

void TGlobalSettings::loadLanguages(const QString& storedLanguage) {
    // Bundled languages first; a same-named file in the data folder replaces one.
    QMap<QString, QString> files; // upper-cased name -> path, so listed by name
    for (const QString& folder : {m_shareFolder, DataFolder()}) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        const QStringList names = dir.entryList({u"*.lng"_s}, QDir::Files | QDir::Readable);
        for (const QString& name : names)
            files.insert(name.toUpper(), dir.filePath(name));
    }
    for (const QString& path : std::as_const(files)) {
        auto language = std::make_unique<TLanguage>(path);
        if (language->ID == storedLanguage)
            CurrentLanguage = language.get();
        Languages.push_back(std::move(language));
    }
}
