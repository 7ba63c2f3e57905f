/*
 * Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR at folders inside the profile's
 * temporary folder, creating each first, and on destruction restores each variable's earlier
 * value, or unsets it when it had none.
 */
#include "tests/support/TestProfile.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {
// Same order as `dirs` and `m_saved`: index i ties each variable to its folder and saved value.
const char* const names[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
}

TestProfile::TestProfile() {
    const QString dirs[3] = {configHome(), dataHome(), runtimeDir()};
    for (int i = 0; i < 3; ++i) {
        m_saved[i] = qgetenv(names[i]);
        QDir().mkpath(dirs[i]);
        qputenv(names[i], QFile::encodeName(dirs[i]));
    }
    // The XDG base directory rules ask for a runtime folder readable only by its owner (mode
    // 0700).
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TestProfile::~TestProfile() {
    for (int i = 0; i < 3; ++i) {
        // A null saved value means the variable was unset, as opposed to set to an empty string.
        if (m_saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], m_saved[i]);
    }
}

QString TestProfile::configHome() const {
    return m_dir.filePath(u"config"_s);
}
QString TestProfile::dataHome() const {
    return m_dir.filePath(u"data"_s);
}
QString TestProfile::runtimeDir() const {
    return m_dir.filePath(u"run"_s);
}

QString TestProfile::settingsFile() const {
    return configHome() + u"/Fernhollow/KelvorAssistant.ini"_s;
}

QString TestProfile::programDataFolder() const {
    return dataHome() + u"/Fernhollow/KelvorAssistant"_s;
}
