// Realism: Debian's gammu, a tool that real phones work with, reads the simulated phone.
#include "sim/HandsetServer.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Shares one simulated phone server across all its tests. Tests that change options or state put
// them back, so later tests still see the demo phone.
class TestHandsetGammu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void identify();
    void getAllMemory_data();
    void getAllMemory();
    void callTimes_data();
    void callTimes();
    void callForwarding();

private:
    // Runs gammu against the phone; its standard output.
    QString gammu(const QStringList& arguments);

    QString m_gammu;
    QTemporaryDir m_dir;
    // Created in initTestCase and running for the whole run; gammu reaches it through the link
    // path in the temporary directory.
    std::unique_ptr<HandsetServer> m_server;
};

void TestHandsetGammu::initTestCase() {
    m_gammu = QStandardPaths::findExecutable(u"gammu"_s);
    // Fails rather than skips, so a machine without gammu cannot pass these tests silently.
    if (m_gammu.isEmpty())
        QFAIL("gammu is not installed (Debian package gammu); the realism tests need it");
    QVERIFY(m_dir.isValid());
    HandsetOptions options;
    options.linkPath = m_dir.filePath(u"phone"_s);
    m_server = std::make_unique<HandsetServer>(HandsetState::demo(), options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QFile rc(m_dir.filePath(u"gammurc"_s));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    // The config file points gammu at the server's link path and selects the AT connection. Every
    // gammu() call passes it with -c, so no user config is read.
    rc.write("[gammu]\ndevice = " + QFile::encodeName(options.linkPath) + "\nconnection = at\n");
}

QString TestHandsetGammu::gammu(const QStringList& arguments) {
    QProcess p;
    // Names in UTF-8, dates in the C locale's form.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 makes gammu print Cyrillic names as UTF-8, which fromUtf8 below decodes. It also
    // sets the English day and month names that callTimes builds with QLocale::c().
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    p.setProcessEnvironment(env);
    p.start(m_gammu, QStringList{u"-c"_s, m_dir.filePath(u"gammurc"_s)} + arguments);
    // Up to 90 seconds for a whole run. On timeout the process is killed and an empty string is
    // returned, so the later comparisons fail instead of the test hanging.
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
        qWarning("gammu did not finish");
        return {};
    }
    // A failed run only warns, with stderr; its stdout is still returned, so the comparison shows
    // what gammu did print.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("gammu failed (%d): %s", p.exitCode(), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestHandsetGammu::identify() {
    const QString out = gammu({u"identify"_s});
    QMap<QString, QString> fields;
    // The lazy first group stops at the padding before " : ". For a line like "IMEI      :
    // 356...", the key is "IMEI" and the value is everything after.
    static const QRegularExpression field(uR"(^(\S.*?)\s+: (.*)$)"_s,
                                          QRegularExpression::MultilineOption);
    for (auto it = field.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        fields.insert(m.captured(1), m.captured(2));
    }
    const HandsetIdentity id = m_server->state().identity;
    QCOMPARE(fields.value(u"Manufacturer"_s), id.manufacturer);
    // gammu does not recognise the simulated model, so it reports it wrapped as "unknown (...)".
    QCOMPARE(fields.value(u"Model"_s), u"unknown ("_s + id.model + u')');
    QCOMPARE(fields.value(u"Firmware"_s), id.firmware);
    QCOMPARE(fields.value(u"IMEI"_s), id.imei);
    QCOMPARE(fields.value(u"SIM IMSI"_s), id.imsi);
}

void TestHandsetGammu::getAllMemory_data() {
    QTest::addColumn<QString>("memory");
    QTest::newRow("ME") << u"ME"_s;
    QTest::newRow("SM") << u"SM"_s;
}

void TestHandsetGammu::getAllMemory() {
    QFETCH(QString, memory);
    const QString out = gammu({u"getallmemory"_s, memory});

    // gammu prints each entry as a block; it shows a type-145 number with its "+".
    QStringList printed;
    static const QRegularExpression block(
        uR"re(Memory (\w+), Location (\d+)\nGeneral number\s+: "(.*)"\nName\s+: "(.*)"\n)re"_s);
    for (auto it = block.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        printed.append(m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3) + u' ' +
                       m.captured(4));
    }
    QStringList expected;
    const PhoneMemory book = m_server->state().memories.value(memory);
    for (auto it = book.entries.begin(); it != book.entries.end(); ++it) {
        // A type-145 number stored without "+" is expected to be printed with one. A number that
        // already has "+" is expected unchanged.
        const bool plus = it->type == 145 && !it->number.startsWith(u'+');
        expected.append(memory + u' ' + QString::number(it.key()) + u' ' +
                        (plus ? u"+"_s : QString()) + it->number + u' ' + it->name);
    }
    // Guards against a trivial pass: with too few entries, or no Cyrillic name, an empty or
    // ASCII-only book would compare equal too easily.
    QVERIFY(expected.size() >= 15);
    QVERIFY(expected.join(u'\n').contains(u"Анна"_s) || expected.join(u'\n').contains(u"Аня"_s));
    QCOMPARE(printed, expected);
}

Q_DECLARE_METATYPE(CallTimeShape)

void TestHandsetGammu::callTimes_data() {
    QTest::addColumn<CallTimeShape>("shape");
    QTest::addColumn<bool>("blankAfterComma");
    QTest::addColumn<QString>("format"); // how gammu prints the call time (C locale)
    QTest::newRow("two fields") << CallTimeShape::TwoFields << false
                                << u"ddd MMM d HH:mm:ss yyyy"_s;
    QTest::newRow("one field, blanks after commas")
        << CallTimeShape::OneField << true << u"ddd MMM d HH:mm:00 yyyy"_s;
}

void TestHandsetGammu::callTimes() {
    QFETCH(CallTimeShape, shape);
    QFETCH(bool, blankAfterComma);
    QFETCH(QString, format);
    // The options are restored right after the gammu run, before any check can fail, so a failed
    // comparison does not leave the shared server in the changed shape.
    const HandsetOptions before = m_server->options();
    HandsetOptions options = before;
    options.callTimeShape = shape;
    options.blankAfterComma = blankAfterComma;
    m_server->setOptions(options);
    const QString out = gammu({u"getallmemory"_s, u"RC"_s});
    m_server->setOptions(before);

    QStringList printed;
    static const QRegularExpression block(
        uR"re(Location (\d+)\nGeneral number\s+: "(.*)"\nName\s+: "(.*)"\nDate and time\s+: (.*)\n)re"_s);
    for (auto it = block.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        printed.append(m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3) + u" at "_s +
                       m.captured(4));
    }
    QStringList expected;
    const PhoneMemory calls = m_server->state().memories.value(u"RC"_s);
    for (auto it = calls.entries.begin(); it != calls.entries.end(); ++it) {
        const bool plus = it->type == 145 && !it->number.startsWith(u'+');
        // The demo's calls are on days 10 to 28, so no padding of the day comes in.
        QVERIFY(it->time.date().day() >= 10);
        expected.append(QString::number(it.key()) + u' ' + (plus ? u"+"_s : QString()) +
                        it->number + u' ' + it->name + u" at "_s +
                        QLocale::c().toString(it->time, format));
    }
    QVERIFY(expected.size() >= 5);
    QCOMPARE(printed, expected);
}

void TestHandsetGammu::callForwarding() {
    const HandsetState before = m_server->state();
    // Sets forwarding when busy, for all classes, to the given number with a 20-second timeout.
    gammu({u"divert"_s, u"set"_s, u"busy"_s, u"all"_s, u"+491711234567"_s, u"20"_s});
    const HandsetState after = m_server->state();
    // The stored entry is expected under key 1 with type 129, although the number starts with "+".
    QCOMPARE(after.forwarding.value(1), (Forwarding{true, u"+491711234567"_s, 129, 7, 20}));

    // gammu reads back one answer per class.
    const QString out = gammu({u"divert"_s, u"get"_s, u"busy"_s, u"all"_s});
    // Restores the shared server's state before any parsing, whatever the checks below find.
    m_server->setState(before);
    QStringList printed;
    static const QRegularExpression answer(
        uR"re(Divert type\s+: (.*)\n\s*Call type\s+: (.*)\n\s*Timeout\s+: .*\n\s*Number\s+: (.*)\n)re"_s);
    for (auto it = answer.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        printed.append(m.captured(1) + u", "_s + m.captured(2) + u", "_s + m.captured(3));
    }
    QCOMPARE(printed,
             (QStringList{u"when busy, voice, +491711234567"_s, u"when busy, data, +491711234567"_s,
                          u"when busy, fax, +491711234567"_s}));
}

QTEST_GUILESS_MAIN(TestHandsetGammu)
#include "test_handsetgammu.moc"
