/*
 * Wraps a QSettings object opened on the program's key and entered through a group, so every name
 * read or written is relative to the key or subkey. Reads turn the stored variants into integers,
 * booleans and text. Reading an integer throws ERegistryError when none can be had. Writes go to
 * QSettings and reach the store on flush or when the object is destroyed.
 */
#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr auto KeyName = "1.0"_L1;

QString missingValueMessage(const QString& name) {
    return u"Неверный тип данных для '%1'"_s.arg(name);
}

} // namespace

SettingsStore::SettingsStore(const QString& subKey) {
#ifdef Q_OS_WIN
    m_settings = std::make_unique<QSettings>(
        u"HKEY_CURRENT_USER\\Software\\Fernhollow\\KelvorAssistant"_s, QSettings::NativeFormat);
#else
    const QString file = fileName();
    // A missing store is created at once, as a registry key would be.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(file)) {
        QFile created(file);
        // Opening for writing and closing at the end of the block leaves an empty file for
        // QSettings to open.
        created.open(QIODevice::WriteOnly);
    }
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
#endif
    // With no subkey the group is KeyName alone; otherwise it is KeyName/subKey, a group nested
    // inside it.
    m_settings->beginGroup(subKey.isEmpty() ? QString(KeyName) : KeyName + u'/' + subKey);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() {
#ifdef Q_OS_WIN
    return QString();
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/Fernhollow/KelvorAssistant.ini"_s;
#endif
}

bool SettingsStore::valueExists(const QString& name) const {
    return m_settings->contains(name);
}

int SettingsStore::readInteger(const QString& name) const {
    const QVariant value = m_settings->value(name);
    // A registry integer is 32 bits; an unsigned one keeps its bits.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt)
        return int(value.toUInt());
    // An INI file holds every value as text, so integers come back as strings and go through
    // toInteger. Text it rejects falls through to the throw.
    if (value.typeId() == QMetaType::QString) {
        try {
            return toInteger(value.toString());
        } catch (const EConvertError&) {
        }
    }
    // A missing value arrives as an invalid variant, so missing and malformed values raise the
    // same error.
    throw ERegistryError(missingValueMessage(name));
}

bool SettingsStore::readBool(const QString& name) const {
    return readInteger(name) != 0;
}

QString SettingsStore::readString(const QString& name) const {
    const QVariant value = m_settings->value(name);
    // An unquoted comma makes the INI reader split the text; join it back.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void SettingsStore::writeInteger(const QString& name, int value) {
    m_settings->setValue(name, value);
}

void SettingsStore::writeBool(const QString& name, bool value) {
    // Stored as 1 or 0 so that readBool, which goes through readInteger, gets a whole number back.
    m_settings->setValue(name, value ? 1 : 0);
}

void SettingsStore::writeString(const QString& name, const QString& value) {
    m_settings->setValue(name, value);
}

void SettingsStore::clear() {
    // Removing the empty name inside a group removes everything in that group.
    m_settings->remove(QString());
}

void SettingsStore::flush() {
    // sync writes the pending changes and also rereads the store, so changes made elsewhere become
    // visible.
    m_settings->sync();
    // A damaged file reports a format error but is written all the same.
    if (m_settings->status() == QSettings::AccessError)
        throw EFileError(u"Не удалось сохранить настройки в \"%1\""_s.arg(m_settings->fileName()));
}
