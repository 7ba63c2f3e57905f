#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away user profile: XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR point into a temporary folder for the life of the object,
// so a test never reads or writes the user's own settings and files.
class TestProfile {
public:
    TestProfile();
    ~TestProfile();

    QString root() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;
    QString runtimeDir() const;
    // The program's settings file inside this profile.
    QString settingsFile() const;
    // The program's data folder (Last/, Filters/) inside this profile.
    QString programDataFolder() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[3];
};
