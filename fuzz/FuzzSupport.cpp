/*
 * Shared helpers for the fuzz targets: one application object made on the first call and never
 * deleted, a failure path that prints the broken property and aborts, and scratch-file reading and
 * writing inside one temporary folder made on first use. Each helper calls fail when it cannot do
 * its work, so the run stops instead of going on.
 */
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace Fuzz {

void startApplication() {
    if (QCoreApplication::instance())
        return;
    // These are static because QCoreApplication keeps references to argc and argv for its whole
    // life.
    static int argc = 1;
    static char name[] = "kelvor-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "\n*** property broken: %s\n", what);
    // Control characters shown as \xNN, so that the report shows them all.
    QString shown;
    for (const QChar c : detail) {
        // For example, a carriage return (0x0D) is shown as \x0d.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            shown += c;
    }
    if (!shown.isEmpty())
        std::fprintf(stderr, "*** %s\n", shown.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QString scratchFile(const QString& name) {
    // The folder is made on the first call only. It is removed when this static object is
    // destroyed at exit.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            fail("a scratch folder can be made", dir->errorString());
        return dir;
    }();
    return folder->filePath(name);
}

void writeFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    // A short write fails the run just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        fail("the scratch file can be written", path);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("the scratch file can be read", path);
    return file.readAll();
}

} // namespace Fuzz
