#pragma once

#include "platform/Errors.h"

#include <QString>
#include <memory>

class QSettings;

// A value of the settings store that is missing or holds no integer.
class ERegistryError : public EKelvorError {
public:
    using EKelvorError::EKelvorError;
};

// The current user's settings key "1.0" of the program, or one of its
// subkeys ("CallGrid", "PhoneGrid"). On Windows it is the registry key
// HKEY_CURRENT_USER\Software\Fernhollow\KelvorAssistant\1.0; elsewhere the
// group [1.0] of $XDG_CONFIG_HOME/Fernhollow/KelvorAssistant.ini. The place is
// worked out anew for every store, so a changed profile is honoured.
//
// Integers are kept as integers and booleans as 1 and 0. Reading an integer
// or a boolean throws ERegistryError when the value is missing or is not a
// whole number, so each read can be guarded on its own.
class SettingsStore {
public:
    // Opens the key, creating the store when it is missing.
    explicit SettingsStore(const QString& subKey = QString());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The settings file (empty on Windows, where the registry holds them).
    static QString fileName();

    bool valueExists(const QString& name) const;
    int readInteger(const QString& name) const;
    // True when the stored integer is not 0.
    bool readBool(const QString& name) const;
    // The stored text, or an empty string when the value is missing.
    QString readString(const QString& name) const;

    void writeInteger(const QString& name, int value);
    void writeBool(const QString& name, bool value);
    void writeString(const QString& name, const QString& value);

    // Removes every value and subkey below this key.
    void clear();
    // Writes what was changed to the store; throws EFileError when it cannot.
    void flush();

private:
    std::unique_ptr<QSettings> m_settings;
};
