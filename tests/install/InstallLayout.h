#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What an install of the project puts under its prefix, and the tools the
// install tests run. The build passes its folders and install directories in.
namespace InstallLayout {

// The files an install puts under its prefix, relative to it and sorted: the
// program and the simulated handset, the bundled files, the desktop entry, the
// metainfo and the icons. `bin` and `share` are the install's directories below
// the prefix.
QStringList expectedFiles();

// The names of the files the build makes in its share folder for the program
// to read, as the build lists them for installing.
QStringList bundledFiles();

// Every file (anything but a folder) below `root`, relative to it, sorted.
QStringList filesUnder(const QString& root);

// The build's folders and the project's names as the build set them.
QString buildFolder();
QString sourceFolder();
QString buildShareFolder();
QString binDir();  // "bin" for the usual layout
QString dataDir(); // "share"
QString appstreamId();
QString homepage();
QList<int> iconSizes();

// A program run to its end, its output and error output together.
struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
    // What a failed check shows: the command and what it said.
    QString report;
};
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000);

// The keys and values of a desktop entry's group "Desktop Entry".
QMap<QString, QString> desktopEntry(const QString& path);

// Validates a desktop entry with desktop-file-validate or a metainfo file with
// appstreamcli (offline); true when the validator has nothing to say against
// it, otherwise false with its words in `report`.
bool validDesktopEntry(const QString& path, QString* report);
bool validMetainfo(const QString& path, QString* report);

} // namespace InstallLayout
