#pragma once

#include "sim/HandsetServer.h"

#include <QDir>
#include <QString>
#include <QtGlobal>
#include <functional>

// Options of the simulated phone built by `change` from the defaults, for a
// data row: quirks([](HandsetOptions& o) { o.echo = false; }).
inline HandsetOptions quirks(const std::function<void(HandsetOptions&)>& change) {
    HandsetOptions o;
    change(o);
    return o;
}

// The simulated phone served in-process on a pseudo-terminal, reached through
// a link in the test profile's runtime folder, as a user's port name would be.
class SimulatedHandset {
public:
    explicit SimulatedHandset(HandsetState state = HandsetState::empty(),
                              HandsetOptions options = {})
        : m_server(std::move(state), withLink(std::move(options))) {}

    bool start(QString* error) { return m_server.start(error); }
    HandsetServer& server() { return m_server; }
    QString port() const { return m_server.linkPath(); }

    // Changes the options in force from now on.
    void setOptions(const std::function<void(HandsetOptions&)>& change) {
        HandsetOptions o = m_server.options();
        change(o);
        m_server.setOptions(o);
    }
    // Puts `options` in force from now on in place of all earlier ones; the
    // phone stays on its link.
    void applyOptions(HandsetOptions options) {
        options.linkPath = m_server.options().linkPath;
        m_server.setOptions(options);
    }

private:
    static HandsetOptions withLink(HandsetOptions o) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
        o.linkPath = runtime + QStringLiteral("/kelvor-handset-test");
        return o;
    }

    HandsetServer m_server;
};

// Starts a simulated handset or fails the running test function.
#define START_HANDSET(handset)                                                                     \
    do {                                                                                           \
        QString startError;                                                                        \
        QVERIFY2((handset).start(&startError), qPrintable(startError));                            \
    } while (false)
