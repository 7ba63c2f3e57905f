// The Debian package as CPack builds it: its control fields, its contents, its
// dependencies against the libraries the programs need, and, as root on a
// machine without the package, installing it, starting the installed program
// against the installed simulator and removing it again.
#include "tests/install/InstallLayout.h"
#include "tests/install/InstalledProgram.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace InstallLayout;

namespace {

const QString Package = u"kelvor"_s;
// The package installs under /usr, so an installed path is Prefix + '/' + an entry of
// expectedFiles.
const QString Prefix = u"/usr"_s;

// The package names of a Depends field, alternatives included, without
// versions and architecture qualifiers.
QSet<QString> dependencyNames(const QString& depends) {
    QSet<QString> names;
    for (const QString& clause : depends.split(u',', Qt::SkipEmptyParts)) {
        for (const QString& alternative : clause.split(u'|', Qt::SkipEmptyParts)) {
            // Trace: " libfoo:any (>= 1.2)" trims, keeps the part before the first space and any
            // '(' to get "libfoo:any", and the next line drops ":any"; "libfoo(>=1)" without a
            // space is cut at '('.
            QString name = alternative.trimmed().section(u' ', 0, 0).section(u'(', 0, 0);
            names.insert(name.section(u':', 0, 0));
        }
    }
    return names;
}

// The package that owns an installed file, or empty.
QString owningPackage(const QString& path) {
    // With a merged /usr a library may be recorded under /lib or under /usr/lib.
    QStringList candidates{path, QFileInfo(path).canonicalFilePath()};
    // Iterates over a copy because candidates grows inside the loop; each of the two gets its /usr
    // twin, e.g. "/usr/lib/x" adds "/lib/x" and "/lib/x" adds "/usr/lib/x", giving up to four
    // candidates.
    for (const QString& p : QStringList(candidates)) {
        if (p.startsWith(u"/usr/"_s))
            candidates.append(p.mid(4));
        else
            candidates.append(u"/usr"_s + p);
    }
    for (const QString& candidate : candidates) {
        const ToolRun run = runTool(u"dpkg-query"_s, {u"-S"_s, candidate});
        if (run.finished && run.exitCode == 0)
            return run.output.section(u':', 0, 0).section(u',', 0, 0).trimmed();
    }
    return QString();
}

QString packageStatus() {
    // Gives text such as "install ok installed", or empty when dpkg-query knows nothing of the
    // package.
    const ToolRun run = runTool(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, Package});
    return run.exitCode == 0 ? run.output.trimmed() : QString();
}

// Removes the package at the end of the test that installed it, however the
// test ends.
struct InstalledPackage {
    bool installed = false;
    // A destructor cannot fail the test, so a failed purge is only warned about.
    ~InstalledPackage() {
        if (installed) {
            const ToolRun run = runTool(u"dpkg"_s, {u"--purge"_s, Package});
            if (run.exitCode != 0)
                qWarning("%s", qPrintable(run.report));
        }
    }
};

} // namespace

class TestDebPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_out;
    // Set by initTestCase to the single package it built; every test reads it.
    QString m_deb;

    // Empty both when dpkg-deb fails and when the field is absent, so callers treat empty as
    // missing.
    QString field(const QString& name) const {
        const ToolRun run = runTool(u"dpkg-deb"_s, {u"--field"_s, m_deb, name});
        return run.exitCode == 0 ? run.output.trimmed() : QString();
    }

private Q_SLOTS:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void dependsNameThePlatformPlugins();
    void contents();
    void dependsCoverEveryLibraryTheProgramsNeed();
    void installsStartsConnectedAndRemovesCleanly();
};

void TestDebPackage::initTestCase() {
    QVERIFY(m_out.isValid());
    const QString config = buildFolder() + u"/CPackConfig.cmake"_s;
    // Builds only the DEB generator from the build's CPack configuration into the temporary
    // folder, allowing five minutes.
    const ToolRun run =
        runTool(QStringLiteral(KELVOR_CPACK),
                {u"-G"_s, u"DEB"_s, u"--config"_s, config, u"-B"_s, m_out.path()}, 300000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.report));
    const QStringList debs = QDir(m_out.path()).entryList({u"*.deb"_s}, QDir::Files);
    // Exactly one package must come out, otherwise which file is tested would be ambiguous.
    QCOMPARE(debs.size(), 1);
    m_deb = m_out.filePath(debs.first());
}

void TestDebPackage::controlFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // empty: any text
    // The architecture comes from this machine's dpkg, so the package must be built for the host.
    const ToolRun arch = runTool(u"dpkg"_s, {u"--print-architecture"_s});
    QTest::newRow("Package") << u"Package"_s << Package;
    QTest::newRow("Version") << u"Version"_s << QStringLiteral(KELVOR_VERSION);
    QTest::newRow("Architecture") << u"Architecture"_s << arch.output.trimmed();
    QTest::newRow("Section") << u"Section"_s << u"comm"_s;
    QTest::newRow("Homepage") << u"Homepage"_s << homepage();
    QTest::newRow("Maintainer") << u"Maintainer"_s << QString();
    QTest::newRow("Description") << u"Description"_s << QString();
    QTest::newRow("Recommends") << u"Recommends"_s << u"qt6-translations-l10n"_s;
}

void TestDebPackage::controlFields() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QString text = field(name);
    QVERIFY2(!text.isEmpty(), qPrintable(name + u" is missing"_s));
    // An empty expected value checks only that the field is present.
    if (!value.isEmpty())
        QCOMPARE(text, value);
    // The file name is the one Debian's tools expect.
    QCOMPARE(QFileInfo(m_deb).fileName(),
             u"%1_%2_%3.deb"_s.arg(Package, field(u"Version"_s), field(u"Architecture"_s)));
}

void TestDebPackage::dependsNameThePlatformPlugins() {
    // No library names them: Qt loads them at run time, and without them the
    // program cannot open a window.
    QVERIFY2(dependencyNames(field(u"Depends"_s)).contains(u"qt6-qpa-plugins"_s),
             qPrintable(field(u"Depends"_s)));
}

void TestDebPackage::contents() {
    const ToolRun run = runTool(u"dpkg-deb"_s, {u"--contents"_s, m_deb});
    QVERIFY2(run.exitCode == 0, qPrintable(run.report));
    // "-rwxr-xr-x root/root 12345 2024-05-17 09:12 ./usr/bin/kelvor"
    static const QRegularExpression line(
        u"^(\\S+)\\s+(\\S+)\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\./(.*)$"_s);
    QStringList files;
    QStringList wrong;
    for (const QString& text : run.output.split(u'\n', Qt::SkipEmptyParts)) {
        // Captures the mode, the owner and the path after "./"; size, date and time are matched
        // but ignored.
        const QRegularExpressionMatch m = line.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        const QString mode = m.captured(1);
        const QString path = m.captured(3);
        // Every entry, folders included, must belong to root/root.
        if (m.captured(2) != u"root/root")
            wrong.append(text);
        // Folders, including the root entry whose path is empty, are not in expectedFiles; only
        // their mode is checked.
        if (mode.startsWith(u'd')) {
            if (mode != u"drwxr-xr-x")
                wrong.append(text);
            continue;
        }
        files.append(path);
        // With binDir "bin", "usr/bin/kelvor" must be -rwxr-xr-x and everything else -rw-r--r--.
        const bool program = path.startsWith(u"usr/"_s + binDir() + u'/');
        if (mode != (program ? u"-rwxr-xr-x"_s : u"-rw-r--r--"_s))
            wrong.append(text);
    }
    files.sort();
    QStringList expected;
    for (const QString& file : expectedFiles())
        expected.append(u"usr/"_s + file);
    QCOMPARE(files, expected);
    // Wrong modes and owners are collected and reported together, after the file list itself
    // matches.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestDebPackage::dependsCoverEveryLibraryTheProgramsNeed() {
    // The package's programs, unpacked for a look only.
    QTemporaryDir unpacked;
    // Unpacking without installing lets the binaries be inspected on any machine.
    const ToolRun extract = runTool(u"dpkg-deb"_s, {u"--extract"_s, m_deb, unpacked.path()});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.report));
    const QSet<QString> depends = dependencyNames(field(u"Depends"_s));
    QStringList missing;
    for (const QString& name : {u"kelvor"_s, u"kelvor-handset"_s}) {
        const QString program = unpacked.filePath(u"usr/"_s + binDir() + u'/' + name);
        // objdump -p lists each NEEDED entry, the program's direct library dependencies; ldd then
        // shows where each resolves on this machine.
        const ToolRun headers = runTool(u"objdump"_s, {u"-p"_s, program});
        QVERIFY2(headers.exitCode == 0, qPrintable(headers.report));
        const ToolRun resolved = runTool(u"ldd"_s, {program});
        QVERIFY2(resolved.exitCode == 0, qPrintable(resolved.report));
        static const QRegularExpression needed(u"^\\s*NEEDED\\s+(\\S+)$"_s,
                                               QRegularExpression::MultilineOption);
        int libraries = 0;
        for (auto it = needed.globalMatch(headers.output); it.hasNext();) {
            const QString library = it.next().captured(1);
            ++libraries;
            // Matches an ldd line such as "libfoo.so.1 => /usr/lib/libfoo.so.1 (0x...)" and
            // captures the path; escape keeps the dots and pluses in the name literal.
            const QRegularExpression where(u"^\\s*"_s + QRegularExpression::escape(library) +
                                               u" => (\\S+)"_s,
                                           QRegularExpression::MultilineOption);
            const QString path = where.match(resolved.output).captured(1);
            const QString owner = path.isEmpty() ? QString() : owningPackage(path);
            // The owning package has to be named in Depends itself; a library unresolved on this
            // machine or owned by a package missing from Depends is listed as not covered.
            if (owner.isEmpty() || !depends.contains(owner))
                missing.append(name + u": "_s + library + u" ("_s +
                               (owner.isEmpty() ? u"not found"_s : owner) + u')');
        }
        // A program with no NEEDED entries means the objdump output was not parsed, not that it
        // needs nothing.
        QVERIFY2(libraries > 0, qPrintable(headers.report));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"Depends: "_s + field(u"Depends"_s) +
                                           u"\nnot covered: "_s + missing.join(u", "_s)));
}

void TestDebPackage::installsStartsConnectedAndRemovesCleanly() {
    if (::geteuid() != 0)
        QSKIP("installing a package needs root");
    // Runs of this test from other build folders on the same machine take
    // turns, so none removes the package while another one uses it.
    const QString lockFolder =
        QFileInfo(u"/run/lock"_s).isDir() ? u"/run/lock"_s : QDir::tempPath();
    QLockFile lock(lockFolder + u"/kelvor-package-test.lock"_s);
    // Waits up to 240000 ms, the four minutes the skip message names.
    if (!lock.tryLock(240000))
        QSKIP("another run of this test kept the package for four minutes");
    // Never touch a copy installed from elsewhere.
    if (!packageStatus().isEmpty() && !packageStatus().contains(u"not-installed"_s))
        QSKIP("the package kelvor is installed on this machine; remove it to run this test");
    const QStringList files = expectedFiles();
    // Skips if any file already exists, so the test neither overwrites nor later purges files it
    // did not install.
    for (const QString& file : files) {
        if (QFileInfo::exists(Prefix + u'/' + file))
            QSKIP(qPrintable(Prefix + u'/' + file + u" exists on this machine"_s));
    }

    InstalledPackage package;
    // installed is set before the exit code is checked, so even a failed, partly unpacked install
    // is purged when the test ends.
    const ToolRun install = runTool(u"dpkg"_s, {u"--install"_s, m_deb});
    package.installed = true;
    QVERIFY2(install.exitCode == 0, qPrintable(install.report));
    // Anything but the exact status, such as a half-configured package, fails.
    QCOMPARE(packageStatus(), u"install ok installed"_s);
    for (const QString& file : files)
        QVERIFY2(QFileInfo::exists(Prefix + u'/' + file), qPrintable(file));

    // Reused for both validators; each call overwrites it.
    QString report;
    QVERIFY2(
        validDesktopEntry(Prefix + u'/' + dataDir() + u"/applications/kelvor.desktop"_s, &report),
        qPrintable(report));
    QVERIFY2(validMetainfo(Prefix + u'/' + dataDir() + u"/metainfo/"_s + appstreamId() +
                               u".metainfo.xml"_s,
                           &report),
             qPrintable(report));

    {
        // The block ends before the purge, so the destructor stops both processes and the profile
        // goes away while the package is still installed.
        TestProfile profile;
        InstalledProgram program(Prefix + u'/' + binDir(), Prefix + u'/' + dataDir() + u"/kelvor"_s,
                                 profile);
        QString error;
        QVERIFY2(program.startHandset({}, &error), qPrintable(error));
        QVERIFY2(program.startProgram(&error), qPrintable(error));
        // Two answered keep-alives mean the one sent on opening plus at least one periodic one,
        // which the 20 s allow several times over.
        QVERIFY2(
            program.waitUntil([](const InstalledProgram::KeepAlives& k) { return k.answered >= 2; },
                              20000, &error),
            qPrintable(error));
    }

    // Purged explicitly so its exit code can be checked; installed is then cleared so the
    // destructor does not purge again.
    const ToolRun purge = runTool(u"dpkg"_s, {u"--purge"_s, Package});
    QVERIFY2(purge.exitCode == 0, qPrintable(purge.report));
    package.installed = false;
    // After a purge dpkg either has no record of the package or reports it as not installed.
    QVERIFY2(packageStatus().isEmpty() || packageStatus().contains(u"not-installed"_s),
             qPrintable(packageStatus()));
    QStringList left;
    for (const QString& file : files) {
        if (QFileInfo::exists(Prefix + u'/' + file))
            left.append(file);
    }
    // The package's data and documentation folders must be gone too, e.g. "/usr/share/doc/kelvor"
    // with dataDir "share".
    for (const QString& folder : {u"/kelvor"_s, u"/doc/kelvor"_s}) {
        if (QFileInfo::exists(Prefix + u'/' + dataDir() + folder))
            left.append(dataDir() + folder);
    }
    QVERIFY2(left.isEmpty(), qPrintable(u"left behind: "_s + left.join(u", "_s)));
}

// A non-GUI main suffices because the GUI program runs as a separate process.
QTEST_GUILESS_MAIN(TestDebPackage)
#include "test_deb_package.moc"
