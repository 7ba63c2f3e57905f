// kelvor-handset: the simulated phone on a pseudo-terminal, for tests and the demo.
#include "sim/HandsetCommandLine.h"
#include "sim/HandsetServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

using namespace Qt::StringLiterals;

namespace {

void printError(const QString& text) {
    std::fprintf(stderr, "kelvor-handset: %s\n", qPrintable(text));
}

} // namespace

// Exit codes: 2 for a bad command line, 1 when the state file or the server fails, 0 after a stop
// signal or a hang-up.
int main(int argc, char** argv) {
    // The server thread must not take the stop signals: they are waited for below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before QCoreApplication and the server create threads, since new threads inherit the
    // mask; the signals then stay pending for sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    const HandsetCommandLine cl = HandsetCommandLine::parse(app.arguments());
    if (!cl.error.isEmpty()) {
        printError(cl.error + u" (see --help)"_s);
        return 2;
    }
    if (cl.help) {
        std::fputs(qPrintable(HandsetCommandLine::helpText()), stdout);
        return 0;
    }

    HandsetState state = HandsetState::demo();
    // An existing state file is loaded and must be valid; a missing one is created from the demo
    // phone, so the file exists from the start.
    if (!cl.statePath.isEmpty()) {
        QString error;
        if (QFileInfo::exists(cl.statePath)) {
            const auto loaded = HandsetState::load(cl.statePath, &error);
            if (!loaded) {
                printError(error);
                return 1;
            }
            state = *loaded;
        } else if (!state.save(cl.statePath, &error)) {
            printError(error);
            return 1;
        }
    }

    HandsetServer server(state, cl.options);
    if (!cl.statePath.isEmpty()) {
        // Runs on the server thread after each change; a failed save is only printed and serving
        // goes on.
        server.setStateChangedHandler([path = cl.statePath](const HandsetState& s) {
            QString error;
            if (!s.save(path, &error))
                printError(error);
        });
    }
    QString error;
    if (!server.start(&error)) {
        printError(error);
        return 1;
    }
    // The device path goes to stdout, flushed at once, so a process reading it can open the pty
    // while the server keeps running.
    std::printf("%s\n", qPrintable(server.devicePath()));
    std::fflush(stdout);

    // Waiting in 200 ms slices lets the loop notice a hang-up, which sends no signal.
    const timespec tick{0, 200 * 1000 * 1000};
    while (server.isServing()) {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            break;
    }
    // Read before stop(), which also makes isServing false.
    const bool hungUp = !server.isServing();
    server.stop();
    if (hungUp)
        printError(u"hung up"_s);
    return 0;
}
