/*
 * Runs the installed handset simulator and the installed program as child processes inside a test
 * profile, and reads the handset's log to count the program's "AT" keep-alives and the "OK"
 * replies to them. The constructor gives both processes the same environment, with a temporary
 * folder inside the profile and the offscreen platform. startHandset has to succeed before
 * startProgram, because the program's settings name the handset's link as its port and that link
 * only exists once the handset has made it. waitUntil polls keepAlives, which reparses the whole
 * log through keepAlivesIn each time. The destructor stops the program first, then the handset.
 */
#include "tests/install/InstalledProgram.h"

#include "tests/support/TestProfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Asks the process to end, waits up to 5 s, then kills it and waits again; a process that already
// ended is left alone.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable log gives an empty array, which keepAlivesIn counts as zero
    // keep-alives.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

InstalledProgram::InstalledProgram(const QString& binFolder, const QString& shareFolder,
                                   const TestProfile& profile)
    : m_bin(binFolder)
    , m_share(shareFolder)
    , m_profile(profile)
    , m_link(profile.runtimeDir() + u"/kelvor-handset"_s)
    , m_logPath(profile.root() + u"/handset.log"_s) {
    // The program leaves its temporary folder behind when it is stopped by a
    // signal: keep it inside the profile.
    QDir().mkpath(profile.root() + u"/tmp"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, profile.root() + u"/tmp"_s);
    // offscreen lets the program run without any display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    m_handset.setProcessEnvironment(env);
    m_program.setProcessEnvironment(env);
    m_handset.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
}

InstalledProgram::~InstalledProgram() {
    stop(m_program);
    stop(m_handset);
}

bool InstalledProgram::startHandset(const QStringList& options, QString* error) {
    const QString phone = m_profile.root() + u"/phone.json"_s;
    // QFile::copy does not overwrite an existing file, so a second start in the same profile fails
    // here.
    if (!QFile::copy(m_share + u"/demo-phone.json"_s, phone)) {
        *error = u"cannot copy the installed demo phone "_s + m_share + u"/demo-phone.json"_s;
        return false;
    }
    m_handset.start(m_bin + u"/kelvor-handset"_s,
                    QStringList{u"--link"_s, m_link, u"--state"_s, phone, u"--log"_s, m_logPath} +
                        options);
    if (!m_handset.waitForStarted(10000)) {
        *error = u"kelvor-handset did not start: "_s + m_handset.errorString();
        return false;
    }
    // It prints the device once the link is there.
    const QDeadlineTimer deadline(10000);
    // Polls every 50 ms for up to 10 s; qWait keeps the event loop running meanwhile.
    while (!QFileInfo::exists(m_link) && !deadline.hasExpired()) {
        // A handset that ends before making the link is reported with its output instead of
        // waiting out the deadline.
        if (m_handset.state() == QProcess::NotRunning) {
            *error = u"kelvor-handset ended: "_s + QString::fromLocal8Bit(m_handset.readAll());
            return false;
        }
        QTest::qWait(50);
    }
    if (!QFileInfo::exists(m_link)) {
        *error = u"kelvor-handset made no link "_s + m_link;
        return false;
    }
    return true;
}

bool InstalledProgram::startProgram(QString* error) {
    // The port is chosen already, as after the first start's settings dialog.
    const QString ini = m_profile.settingsFile();
    QDir().mkpath(QFileInfo(ini).path());
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = u"cannot write "_s + ini;
        return false;
    }
    // Truncate replaces any earlier settings; encodeName turns the link path into the local 8-bit
    // encoding the file needs.
    file.write("[1.0]\nPORT=" + QFile::encodeName(m_link) + "\nBaud=115200\n");
    file.close();

    m_program.start(m_bin + u"/kelvor"_s, {});
    if (!m_program.waitForStarted(10000)) {
        *error = u"kelvor did not start: "_s + m_program.errorString();
        return false;
    }
    return true;
}

InstalledProgram::KeepAlives InstalledProgram::keepAlives() const {
    return keepAlivesIn(readFile(m_logPath));
}

bool InstalledProgram::waitUntil(const std::function<bool(const KeepAlives&)>& done, int timeoutMs,
                                 QString* error) {
    const QDeadlineTimer deadline(timeoutMs);
    KeepAlives now;
    while (!deadline.hasExpired()) {
        // Checked first in each round, so a program that quits is reported with its exit code and
        // output rather than as a timeout.
        if (m_program.state() == QProcess::NotRunning) {
            *error = u"kelvor ended with exit code %1: "_s.arg(m_program.exitCode()) +
                     QString::fromLocal8Bit(m_program.readAll());
            return false;
        }
        // The counts are kept across rounds so that the timeout message reports the last ones
        // seen.
        now = keepAlives();
        if (done(now))
            return true;
        QTest::qWait(200);
    }
    *error = u"after %1 ms: %2 keep-alives sent, %3 answered; the handset's log:\n"_s.arg(timeoutMs)
                 .arg(now.sent)
                 .arg(now.answered) +
             QString::fromLatin1(readFile(m_logPath)) + u"\nthe program's output:\n"_s +
             QString::fromLocal8Bit(m_program.readAll());
    return false;
}

InstalledProgram::KeepAlives InstalledProgram::keepAlivesIn(const QByteArray& log) {
    // Lines: "<date> <time> < received" and "<date> <time> > sent", escaped.
    KeepAlives count;
    bool inKeepAlive = false;
    QByteArray reply;
    const auto finish = [&] {
        // The log writes control characters as escapes, so the match is on a literal backslash-r
        // backslash-n; a keep-alive counts as answered only if its collected replies contain "OK"
        // framed that way.
        if (inKeepAlive && reply.contains("\\r\\nOK\\r\\n"))
            ++count.answered;
        inKeepAlive = false;
        reply.clear();
    };
    // Trace: "D T < AT\r" splits into {"D", "T", "<", "AT\r"}, and mid(len(D) + len(T) + 4) skips
    // both fields, the direction and three spaces, leaving "AT\r" with any inner spaces intact.
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Skips blank lines and lines that carry no text after the direction.
        if (parts.size() < 4)
            continue;
        const QByteArray& direction = parts[2];
        const QByteArray text = line.mid(parts[0].size() + parts[1].size() + 4);
        if (direction == "<") {
            // Each line the handset received closes the previous keep-alive, so the reply to an
            // "AT" is every ">" line before the next "<" line.
            finish();
            // Both the escaped carriage-return form and a bare "AT" count.
            inKeepAlive = text == "AT\\r" || text == "AT";
            if (inKeepAlive)
                ++count.sent;
        } else if (direction == ">") {
            reply += text;
        }
    }
    // Counts the last keep-alive if its reply is already in the log.
    finish();
    return count;
}
