#pragma once

#include "sim/HandsetOptions.h"
#include "sim/HandsetState.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The simulated phone on a pseudo-terminal, served on a thread of its own.
// A client opens devicePath() (or linkPath()) like a serial port; the server keeps its
// own slave side open, so clients can come and go.
class HandsetServer {
public:
    explicit HandsetServer(HandsetState initial = HandsetState::demo(),
                           HandsetOptions options = {});
    ~HandsetServer();
    HandsetServer(const HandsetServer&) = delete;
    HandsetServer& operator=(const HandsetServer&) = delete;

    // Opens the pty in raw mode, makes options.linkPath a link to it and starts serving.
    bool start(QString* error = nullptr);
    // Stops serving, closes the pty and removes the link (also in the destructor).
    void stop();
    // False before start, after stop and after a hang-up.
    bool isServing() const;

    QString devicePath() const; // /dev/pts/N
    QString linkPath() const;   // options.linkPath, once made

    HandsetState state() const; // a copy, thread-safe
    void setState(const HandsetState& state);
    HandsetOptions options() const;
    void setOptions(const HandsetOptions& options); // quirks change while serving

    // The lines received, in order, without their CR (message text ends with its
    // Ctrl-Z): the last maxCommandsKept of them.
    static constexpr qsizetype maxCommandsKept = 10000;
    QStringList commandsReceived() const;
    void clearCommandsReceived();

    // Called on the server thread after every command that changed the state.
    void setStateChangedHandler(std::function<void(const HandsetState&)> handler);

private:
    class Private;
    std::unique_ptr<Private> d;
};
