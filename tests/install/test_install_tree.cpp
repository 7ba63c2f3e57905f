// `cmake --install` into a fresh prefix, as the README tells a user to: what
// lands where, the desktop entry, the metainfo and the icons as the desktop
// sees them, and the installed program connecting to the installed simulator.
#include "app/Settings.h"
#include "tests/install/InstallLayout.h"
#include "tests/install/InstalledProgram.h"
#include "tests/support/TestProfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace InstallLayout;

namespace {

// Hex SHA-256 of the file's whole contents, or an empty array when it cannot be opened for
// reading, so installed and built files are compared by content and not by size or date.
QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// True when any character of the text is in the Cyrillic script; the pattern is compiled once and
// shared by every call.
bool hasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(u"\\p{Cyrillic}"_s);
    return cyrillic.match(text).hasMatch();
}

// What the metainfo says, as far as the desktop and the package rely on it.
struct Metainfo {
    QString id;
    QString launchable;
    QString icon;
    QString homepage;
    QString screenshot;
    int screenshotWidth = 0;
    int screenshotHeight = 0;
    QStringList binaries;
    QStringList releases;
    QString error;
};

// Reads each start element once, in document order, and keeps only the fields the tests compare;
// an unreadable file or a parse error sets error and leaves whatever fields were read before the
// failure.
Metainfo readMetainfo(const QString& path) {
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.error = u"cannot read "_s + path;
        return info;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const auto attribute = [&](const QString& key) {
            return xml.attributes().value(key).toString();
        };
        // Every release version is appended in file order, so releases.first() is the first
        // release element in the file.
        if (name == u"release") {
            info.releases.append(attribute(u"version"_s));
        } else if (name == u"url" && attribute(u"type"_s) == u"homepage") {
            info.homepage = xml.readElementText();
        } else if (name == u"image" && info.screenshot.isEmpty()) {
            info.screenshotWidth = attribute(u"width"_s).toInt();
            info.screenshotHeight = attribute(u"height"_s).toInt();
            info.screenshot = xml.readElementText();
        } else if (name == u"id") {
            info.id = xml.readElementText();
        } else if (name == u"launchable") {
            info.launchable = xml.readElementText();
        } else if (name == u"icon") {
            info.icon = xml.readElementText();
        } else if (name == u"binary") {
            info.binaries.append(xml.readElementText());
        }
    }
    if (xml.hasError())
        info.error = xml.errorString();
    return info;
}

} // namespace

// All tests read one tree: m_prefix is an empty temporary folder that initTestCase installs into.
// If that step fails, QtTest runs none of the other tests.
class TestInstallTree : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;

    // Turns a path relative to the install prefix into a path inside the temporary prefix.
    QString installed(const QString& relative) const { return m_prefix.filePath(relative); }
    QString desktopFile() const { return installed(dataDir() + u"/applications/kelvor.desktop"_s); }
    QString metainfoFile() const {
        return installed(dataDir() + u"/metainfo/"_s + appstreamId() + u".metainfo.xml"_s);
    }

private Q_SLOTS:
    void initTestCase();
    void installsTheProgramsFilesAndNothingElse();
    void bundledFilesAreTheBuilds();
    void validators_data();
    void validators();
    void desktopEntry_data();
    void desktopEntry();
    void pngIcons_data();
    void pngIcons();
    void scalableIcon();
    void metainfoMatchesTheProgram();
    void installedProgramFindsItsShareFolder();
    void installedProgramConnects_data();
    void installedProgramConnects();
};

void TestInstallTree::initTestCase() {
    QVERIFY(m_prefix.isValid());
    // Runs cmake's install step on the build folder with the temporary folder as prefix; the
    // tool's report is shown if it does not finish or exits non-zero.
    const ToolRun run = runTool(QStringLiteral(KELVOR_CMAKE),
                                {u"--install"_s, buildFolder(), u"--prefix"_s, m_prefix.path()});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.report));
}

void TestInstallTree::installsTheProgramsFilesAndNothingElse() {
    const QStringList files = filesUnder(m_prefix.path());
    // The whole file list must equal the expected one, so any extra or missing file under the
    // prefix fails the test.
    QCOMPARE(files, expectedFiles());
    // The bundled files the program looks for are among them.
    for (const QString& name : {u"operators.ini"_s, u"ru.lng"_s, u"en.lng"_s, u"ua.lng"_s,
                                u"Kelvor.html"_s, u"demo-phone.json"_s})
        QVERIFY2(files.contains(dataDir() + u"/kelvor/"_s + name), qPrintable(name));
    // Both programs must land in the bin folder with execute permission.
    for (const QString& program : {u"kelvor"_s, u"kelvor-handset"_s})
        QVERIFY(QFileInfo(installed(binDir() + u'/' + program)).isExecutable());
    // The demo's kept messages are made in the same folder, for the demo only.
    if (QFileInfo::exists(buildShareFolder() + u"/demo-msg.bin"_s))
        QVERIFY(!files.contains(dataDir() + u"/kelvor/demo-msg.bin"_s));
}

void TestInstallTree::bundledFilesAreTheBuilds() {
    // Each bundled file must have the same digest as its copy in the build's share folder.
    for (const QString& name : bundledFiles()) {
        QCOMPARE(digest(installed(dataDir() + u"/kelvor/"_s + name)),
                 digest(buildShareFolder() + u'/' + name));
    }
}

void TestInstallTree::validators_data() {
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("installed desktop entry") << true << desktopFile() << true;
    QTest::newRow("installed metainfo") << false << metainfoFile() << true;
    // The validators do reject what is wrong.
    const QString data = qEnvironmentVariable("KELVOR_TEST_DATA") + u"/install/"_s;
    QTest::newRow("desktop entry with an unknown category")
        << true << data + u"unknown-category.desktop"_s << false;
    QTest::newRow("metainfo without a summary")
        << false << data + u"org.example.kelvor.NoSummary.metainfo.xml"_s << false;
}

void TestInstallTree::validators() {
    QFETCH(bool, desktop);
    QFETCH(QString, path);
    QFETCH(bool, valid);
    // Existence is checked first, so a missing file fails with its path instead of with a
    // validator verdict.
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QString report;
    // The desktop column chooses the validator; its report is printed whenever the verdict differs
    // from the expected one.
    const bool verdict = desktop ? validDesktopEntry(path, &report) : validMetainfo(path, &report);
    QVERIFY2(verdict == valid, qPrintable(report));
}

void TestInstallTree::desktopEntry_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // empty: any text
    QTest::addColumn<bool>("russian");
    QTest::newRow("Type") << u"Type"_s << u"Application"_s << false;
    QTest::newRow("Exec") << u"Exec"_s << u"kelvor"_s << false;
    QTest::newRow("Icon") << u"Icon"_s << u"kelvor"_s << false;
    QTest::newRow("Terminal") << u"Terminal"_s << u"false"_s << false;
    QTest::newRow("Categories") << u"Categories"_s << u"Utility;TelephonyTools;"_s << false;
    QTest::newRow("Name") << u"Name"_s << QString() << false;
    QTest::newRow("Name[ru]") << u"Name[ru]"_s << QString() << true;
    QTest::newRow("Comment") << u"Comment"_s << QString() << false;
    QTest::newRow("Comment[ru]") << u"Comment[ru]"_s << QString() << true;
    QTest::newRow("Keywords") << u"Keywords"_s << QString() << false;
    QTest::newRow("Keywords[ru]") << u"Keywords[ru]"_s << QString() << true;
}

void TestInstallTree::desktopEntry() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, russian);
    const QMap<QString, QString> entry = InstallLayout::desktopEntry(desktopFile());
    QVERIFY2(entry.contains(key), qPrintable(key + u" is missing"_s));
    const QString text = entry.value(key);
    // Every key listed must have a non-empty value, even the rows whose expected value is empty.
    QVERIFY(!text.isEmpty());
    if (!value.isEmpty())
        QCOMPARE(text, value);
    // Russian keys must contain Cyrillic and all the others must contain none, so Russian text in
    // a default key fails.
    QCOMPARE(hasCyrillic(text), russian);
    // The Exec value must also name an executable in the installed bin folder.
    if (key == u"Exec")
        QVERIFY(QFileInfo(installed(binDir() + u'/' + text)).isExecutable());
}

void TestInstallTree::pngIcons_data() {
    QTest::addColumn<int>("size");
    // One row per size, named like 48x48.
    for (int size : iconSizes())
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstallTree::pngIcons() {
    QFETCH(int, size);
    const QString path = installed(dataDir() + u"/icons/hicolor/%1x%1/apps/kelvor.png"_s.arg(size));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // The drawing fills much of the square and leaves its corners clear.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size - 1, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(icon.pixel(x, y)) > 200 ? 1 : 0;
    }
    // More than a third of the pixels must have alpha above 200; for a 48x48 icon that is more
    // than 768 of its 2304 pixels.
    QVERIFY2(opaque > size * size / 3, qPrintable(u"%1 opaque pixels"_s.arg(opaque)));
}

void TestInstallTree::scalableIcon() {
    QFile file(installed(dataDir() + u"/icons/hicolor/scalable/apps/kelvor.svg"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The root element must be svg, in the SVG namespace, with exactly this viewBox.
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), u"svg");
    QCOMPARE(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
    QCOMPARE(xml.attributes().value(u"viewBox"_s), u"0 0 256 256");
    int shapes = 0;
    // Counts rect, path and circle start elements anywhere in the document; at least one is
    // needed, and a parse error fails the test.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            (xml.name() == u"rect" || xml.name() == u"path" || xml.name() == u"circle"))
            ++shapes;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(shapes > 0);
}

void TestInstallTree::metainfoMatchesTheProgram() {
    const Metainfo info = readMetainfo(metainfoFile());
    QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
    QCOMPARE(info.id, appstreamId());
    QCOMPARE(info.launchable, u"kelvor.desktop"_s);
    // The metainfo icon must be the same name as the desktop entry's Icon key.
    QCOMPARE(info.icon, InstallLayout::desktopEntry(desktopFile()).value(u"Icon"_s));
    QCOMPARE(info.homepage, homepage());
    QVERIFY(!info.releases.isEmpty());
    // The first listed release must be the version the build was configured with.
    QCOMPARE(info.releases.first(), QStringLiteral(KELVOR_VERSION));
    // Exactly one binary, the main program, is declared.
    QCOMPARE(info.binaries, QStringList{u"kelvor"_s});

    // The screenshot is the repository's picture of the main window, at its size.
    QVERIFY2(info.screenshot.startsWith(homepage()), qPrintable(info.screenshot));
    QVERIFY2(info.screenshot.endsWith(u"/docs/main-window.png"_s), qPrintable(info.screenshot));
    const QImage picture(sourceFolder() + u"/docs/main-window.png"_s);
    QVERIFY(!picture.isNull());
    // The width and height attributes must equal the picture's pixel size; a missing attribute
    // reads as 0 and cannot match.
    QCOMPARE(QSize(info.screenshotWidth, info.screenshotHeight), picture.size());
}

void TestInstallTree::installedProgramFindsItsShareFolder() {
    const QString programFolder = installed(binDir()) + u'/';
    // canonicalFilePath resolves links in the temporary path; FindShareFolder's result carries a
    // trailing slash, so one is added here.
    const QString share = QFileInfo(installed(dataDir() + u"/kelvor"_s)).canonicalFilePath();
    QCOMPARE(TGlobalSettings::FindShareFolder(programFolder), share + u'/');
}

void TestInstallTree::installedProgramConnects_data() {
    QTest::addColumn<QStringList>("handsetOptions");
    QTest::addColumn<bool>("connected");
    QTest::newRow("the phone answers") << QStringList() << true;
    // The check tells "Отключен" from "Подключен".
    QTest::newRow("the phone refuses every command")
        << QStringList{u"--error-for"_s, u"AT=>ERROR"_s} << false;
}

void TestInstallTree::installedProgramConnects() {
    QFETCH(QStringList, handsetOptions);
    QFETCH(bool, connected);
    TestProfile profile;
    // The program is pointed at the installed bin and share folders and runs under a test profile.
    InstalledProgram program(installed(binDir()), installed(dataDir() + u"/kelvor"_s), profile);
    QString error;
    QVERIFY2(program.startHandset(handsetOptions, &error), qPrintable(error));
    QVERIFY2(program.startProgram(&error), qPrintable(error));
    // The keep-alive at the port's opening and the first of the timer's.
    using KeepAlives = InstalledProgram::KeepAlives;
    // A working phone must answer two keep-alives within 20000 ms. A refusing one must be sent
    // two, with none answered, so an ERROR reply does not count as an answer.
    if (connected) {
        QVERIFY2(
            program.waitUntil([](const KeepAlives& k) { return k.answered >= 2; }, 20000, &error),
            qPrintable(error));
    } else {
        QVERIFY2(program.waitUntil([](const KeepAlives& k) { return k.sent >= 2; }, 20000, &error),
                 qPrintable(error));
        QCOMPARE(program.keepAlives().answered, 0);
    }
}

QTEST_GUILESS_MAIN(TestInstallTree)
#include "test_install_tree.moc"
