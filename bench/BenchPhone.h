#pragma once

// What the benchmarks share: a simulated handset on a pseudo-terminal, a
// stopwatch, printing that reaches the terminal at once, and Debian's gammu
// reading the same phone for comparison.

#include "sim/HandsetServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace bench {

// The name of entry i: both alphabets, alternately.
inline QString nameOf(int i) {
    return (i % 2 ? QStringLiteral("Иванов Пётр ") : QStringLiteral("Smith John ")) +
           QString::number(i);
}

// "ME" with every one of its `entries` slots in use, international numbers.
inline HandsetState phoneWith(int entries) {
    HandsetState s = HandsetState::empty();
    PhoneMemory& me = s.memories[QStringLiteral("ME")];
    me.capacity = entries;
    me.maxNameLength = 30;
    for (int i = 1; i <= entries; ++i) {
        PhoneBookEntry e;
        e.number = QStringLiteral("7916") + QString::number(1000000 + i);
        e.type = 145;
        e.name = nameOf(i);
        me.entries.insert(i, e);
    }
    return s;
}

// A phone served on its own pty, reached through a link in a temporary folder.
struct Phone {
    QTemporaryDir dir;
    HandsetState initial;
    HandsetServer server;

    // `rate`: bytes per second on the line (0: the pty's own speed);
    // `delay`: milliseconds before each answer.
    Phone(const HandsetState& state, int rate, int delay)
        : initial(state)
        , server(state, options(dir.filePath(QStringLiteral("phone")), rate, delay)) {
        QString error;
        if (!server.start(&error))
            qFatal("the simulated handset did not start: %s", qPrintable(error));
    }
    static HandsetOptions options(const QString& link, int rate, int delay) {
        HandsetOptions o;
        o.linkPath = link;
        o.bytesPerSecond = rate;
        o.delayMs = delay;
        return o;
    }
    QString port() const { return server.linkPath(); }
};

inline double seconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e9;
}

inline void print(const char* format, auto... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

struct GammuRead {
    double seconds = -1;
    int entries = 0;
    QString problem;
};

// `gammu getallmemory ME` against the phone, timed as a whole.
inline GammuRead readWithGammu(Phone& phone, const QString& gammu) {
    GammuRead g;
    QFile rc(phone.dir.filePath(QStringLiteral("gammurc")));
    if (!rc.open(QIODevice::WriteOnly))
        return {-1, 0, QStringLiteral("cannot write gammurc")};
    rc.write("[gammu]\ndevice = " + QFile::encodeName(phone.port()) + "\nconnection = at\n");
    rc.close();
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(gammu, {QStringLiteral("-c"), rc.fileName(), QStringLiteral("getallmemory"),
                    QStringLiteral("ME")});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        g.problem =
            QStringLiteral("gammu failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return g;
    }
    g.seconds = double(clock.nsecsElapsed()) / 1e9;
    g.entries = int(p.readAllStandardOutput().count("Memory ME, Location "));
    return g;
}

} // namespace bench
