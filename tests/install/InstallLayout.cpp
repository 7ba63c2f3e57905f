/*
 * Turns the paths, names and lists that the build compiles in as definitions into values the
 * install tests compare against, and wraps the command-line tools those tests run. expectedFiles
 * joins binDir, dataDir, appstreamId, iconSizes and bundledFiles into sorted paths relative to the
 * prefix, so it can be compared directly with the sorted listing filesUnder gives of an install
 * folder. runTool runs a program to its end with merged output and a readable report, and the two
 * validators turn a validator's output into pass or fail. desktopEntry reads only the "[Desktop
 * Entry]" group.
 */
#include "tests/install/InstallLayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace InstallLayout {

QString buildFolder() {
    return QStringLiteral(KELVOR_BUILD_DIR);
}
QString sourceFolder() {
    return QStringLiteral(KELVOR_SOURCE_DIR);
}
QString buildShareFolder() {
    return QStringLiteral(KELVOR_BUILD_SHARE_DIR);
}
QString binDir() {
    return QStringLiteral(KELVOR_INSTALL_BINDIR);
}
QString dataDir() {
    return QStringLiteral(KELVOR_INSTALL_DATADIR);
}
QString appstreamId() {
    return QStringLiteral(KELVOR_APPSTREAM_ID);
}
QString homepage() {
    return QStringLiteral(KELVOR_HOMEPAGE);
}
// Splits the comma list, e.g. "16,32,48" becomes {16, 32, 48}; a part that is not a number becomes
// 0 through toInt.
QList<int> iconSizes() {
    QList<int> sizes;
    for (const QString& size : QStringLiteral(KELVOR_ICON_SIZES).split(u','))
        sizes.append(size.toInt());
    return sizes;
}

// Qt's split keeps empty parts by default, so an empty definition yields one empty name rather
// than an empty list.
QStringList bundledFiles() {
    return QStringLiteral(KELVOR_BUNDLED_FILES).split(u',');
}

QStringList filesUnder(const QString& root) {
    QStringList files;
    const QDir base(root);
    // Hidden and System make dot files and special entries count as files, so a stray one shows up
    // in the comparison; folders are descended into but never listed themselves.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    // Sorting makes the result independent of the order the file system returns entries in,
    // matching the sorted expectedFiles.
    files.sort();
    return files;
}

QStringList expectedFiles() {
    const QString share = dataDir();
    QStringList files = {binDir() + u"/kelvor"_s, binDir() + u"/kelvor-handset"_s,
                         share + u"/applications/kelvor.desktop"_s,
                         share + u"/metainfo/"_s + appstreamId() + u".metainfo.xml"_s,
                         share + u"/icons/hicolor/scalable/apps/kelvor.svg"_s};
    for (int size : iconSizes())
        files.append(share + u"/icons/hicolor/%1x%1/apps/kelvor.png"_s.arg(size));
    for (const QString& bundled : bundledFiles())
        files.append(share + u"/kelvor/"_s + bundled);
    files.sort();
    return files;
}

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The && short-circuits: a program that never starts is not waited for, and a crash counts as
    // not finished just like a timeout.
    run.finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs) &&
                   process.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        process.kill();
    // -1 marks that no exit code is meaningful when the run did not finish normally.
    run.exitCode = run.finished ? process.exitCode() : -1;
    // Output is read after the end or the kill, so it holds whatever was buffered; stdout and
    // stderr are interleaved because the channels are merged.
    run.output = QString::fromLocal8Bit(process.readAll());
    run.report = program + u' ' + arguments.join(u' ') +
                 (run.finished ? u" ended with %1:\n"_s.arg(run.exitCode)
                               : u" did not finish: "_s + process.errorString() + u'\n') +
                 run.output;
    return run;
}

QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        // Trimming makes indented lines and a trailing carriage return harmless.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header, such as a desktop action, stops collecting until "[Desktop
            // Entry]" appears again.
            inGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines with no '=' or an empty key; a repeated key overwrites the
        // earlier value, and a value keeps any further '=' characters.
        if (inGroup && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

bool validDesktopEntry(const QString& path, QString* report) {
    // Silent and 0 when the entry is right; hints and warnings are reported too.
    const ToolRun run = runTool(u"desktop-file-validate"_s, {path});
    *report = run.report;
    // Exit code 0 alone is not enough: any printed hint also fails the check.
    return run.finished && run.exitCode == 0 && run.output.trimmed().isEmpty();
}

bool validMetainfo(const QString& path, QString* report) {
    // Without the network, so the screenshot's and the home page's addresses
    // are checked for their form only. Errors and warnings fail it.
    const ToolRun run = runTool(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, path});
    *report = run.report;
    // MultilineOption lets ^ match at each line start, so any line beginning "E: " or "W: " fails
    // the check; static compiles the pattern once.
    static const QRegularExpression complaint(u"^[EW]: "_s, QRegularExpression::MultilineOption);
    return run.finished && run.exitCode == 0 && !complaint.match(run.output).hasMatch();
}

} // namespace InstallLayout
