#pragma once

#include "sim/HandsetState.h"
#include "tests/support/TestProfile.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>
#include <optional>

// The handset of the demo: the built kelvor-handset program serving a copy of
// the bundled demo phone from the test profile, on a link in its runtime
// folder, as scripts/demo starts it.
class DemoHandset {
public:
    explicit DemoHandset(const TestProfile& profile)
        : statePath(profile.root() + QStringLiteral("/phone.json"))
        , link(profile.runtimeDir() + QStringLiteral("/kelvor-handset")) {}

    ~DemoHandset() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Copies the demo phone and starts the program; `demo` then holds the
    // phone as it started. Returns false when something failed.
    [[nodiscard]] bool start() {
        if (!QFile::copy(qEnvironmentVariable("KELVOR_SHARE") + QStringLiteral("/demo-phone.json"),
                         statePath))
            return false;
        demo = HandsetState::load(statePath);
        m_process.start(qEnvironmentVariable("KELVOR_HANDSET"),
                        {QStringLiteral("--link"), link, QStringLiteral("--state"), statePath});
        // The program names its pseudo-terminal once it serves.
        return demo && m_process.waitForStarted() && m_process.waitForReadyRead(10000) &&
               m_process.readLine().startsWith("/dev/");
    }

    // The phone as its state file holds it now.
    std::optional<HandsetState> saved() const { return HandsetState::load(statePath); }

    const QString statePath;
    const QString link;
    std::optional<HandsetState> demo;

private:
    QProcess m_process;
};
