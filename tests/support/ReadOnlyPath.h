#pragma once

// A file or folder the program cannot write, as after a run with sudo left it
// to root: read-only for its owner and, when the tests run as root (who
// ignores permissions), immutable as well. Everything is undone when the
// object goes, so the temporary profile can be removed. A file written
// atomically is only safe when its folder is read-only too.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <unistd.h>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path)
        : m_path(path)
        , m_permissions(QFile::permissions(path)) {
        const bool folder = QFileInfo(path).isDir();
        QFile::setPermissions(path, folder ? QFile::ReadOwner | QFile::ExeOwner
                                           : QFile::Permissions(QFile::ReadOwner));
        if (::geteuid() == 0)
            m_immutable =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~ReadOnlyPath() {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // Whether writing there really fails for this process: a new file in the
    // folder, or more bytes to the file.
    bool holds() const {
        if (QFileInfo(m_path).isDir()) {
            QTemporaryFile probe(m_path + QStringLiteral("/probe-XXXXXX"));
            return !probe.open();
        }
        QFile file(m_path);
        return !file.open(QIODevice::WriteOnly | QIODevice::Append);
    }

private:
    QString m_path;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
};
