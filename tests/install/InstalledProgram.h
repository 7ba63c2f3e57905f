#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class TestProfile;

// The installed program run as a user runs it: the installed simulated handset
// on a link in the test profile's runtime folder, serving a copy of the
// installed demo phone, and the installed program, offscreen, with that link
// stored as its port. Both are separate processes; the destructor stops them.
class InstalledProgram {
public:
    // `binFolder` holds kelvor and kelvor-handset, `shareFolder` demo-phone.json.
    InstalledProgram(const QString& binFolder, const QString& shareFolder,
                     const TestProfile& profile);
    ~InstalledProgram();
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;

    // `options` go to kelvor-handset after its link, state and log.
    bool startHandset(const QStringList& options, QString* error);
    bool startProgram(QString* error);

    // The program's keep-alives "AT" as the handset's log shows them. The
    // program sends one when it opens the port and one every 5 seconds; while
    // the port is open and the last one was answered "OK" its status bar
    // shows "Подключен".
    struct KeepAlives {
        int sent = 0;
        int answered = 0;
    };
    static KeepAlives keepAlivesIn(const QByteArray& log);
    KeepAlives keepAlives() const;

    // Waits until `done` holds for the keep-alives while the program keeps
    // running; otherwise fails with the log and the program's output.
    bool waitUntil(const std::function<bool(const KeepAlives&)>& done, int timeoutMs,
                   QString* error);

private:
    QString m_bin;
    QString m_share;
    const TestProfile& m_profile;
    QString m_link;
    QString m_logPath;
    QProcess m_handset;
    QProcess m_program;
};
