/*
 * Runs a simulated phone on a pseudo-terminal. A server thread polls the pty master and a wake
 * pipe, feeds what it reads to a HandsetEngine, and writes the replies back with the configured
 * manners: line ends, delay, chunking, pacing, unsolicited lines, a stall, a hang-up and endless
 * babble. The engine, options, command record and change handler are shared with the caller's
 * thread under one mutex. handle() copies what it needs under the lock, then calls the handler and
 * writes without holding it. start() opens everything before the thread runs; stop() wakes every
 * poll through the pipe, joins the thread and closes the descriptors.
 */
#include "sim/HandsetServer.h"

#include "sim/HandsetEngine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Control bytes and bytes above 0x7E as \r, \n, \t, \xHH, so the log stays readable.
QByteArray escaped(QByteArrayView bytes) {
    // Example: byte 0x07 gives number(7,16) = "7", padded to "07", so it is logged as "\x07". A
    // literal backslash is doubled, so it cannot be mistaken for the start of an escape.
    QByteArray out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 0x20 || u > 0x7E)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

// CrLf breaks out to the shared return after the switch, so "\r\n" is also the result for any
// value the switch does not list.
QByteArray lineEnd(LineEnd end) {
    switch (end) {
    case LineEnd::LfCr:
        return "\n\r";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        break;
    }
    return "\r\n";
}

// One line as the phone sends it: a line end before and after.
QByteArray framed(QByteArrayView line, LineEnd end) {
    // Example: "OK" with LfCr gives "\n\rOK\n\r".
    const QByteArray eol = lineEnd(end);
    return eol + line.toByteArray() + eol;
}

} // namespace

class HandsetServer::Private {
public:
    // The engine gets its own copy, since its constructor takes the options by value; `options` is
    // the copy the server's own quirks read.
    Private(HandsetState state, HandsetOptions opts)
        : engine(std::move(state), opts)
        , options(std::move(opts)) {}

    // Shared with the caller's thread, under `mutex`.
    mutable std::mutex mutex;
    HandsetEngine engine;
    HandsetOptions options;
    QStringList received;
    std::function<void(const HandsetState&)> onChanged;
    quint64 optionsRevision = 0; // counts setOptions calls
    QString device;
    QString link;

    // Both are atomics because stop() and hangUp() touch them from different threads; isServing()
    // reads `serving` without the lock.
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false};
    std::thread thread;
    // `master` is non-blocking and is where the server reads and writes. `slave` is the server's
    // own open of the device; clientPresent() closes and reopens it.
    int master = -1;
    int slave = -1;
    // stop() writes one byte to wake[1]. Nothing ever reads it, so every later poll on wake[0]
    // returns at once until the pipe is closed.
    int wake[2] = {-1, -1};
    QFile log;

    // Server thread only.
    quint64 commandCount = 0;
    // Index into unsolicitedLines; it only grows, and taking it modulo the list size cycles
    // through the lines.
    int nextUnsolicited = 0;
    // Counts reply lines and babble lines toward hangUpAfterLines. It is never reset.
    qint64 linesSent = 0;
    // Counts lines toward stallAfterLines. handle() resets it, together with `stalled`, after each
    // setOptions().
    qint64 linesBeforeStall = 0;
    bool stalled = false;
    quint64 stallRevision = 0; // a stall asked for anew counts its lines from then
    bool babbling = false;
    Clock::time_point nextBabble;
    Clock::time_point lastPresenceCheck;
    // The time at which the last paced byte would have finished crossing the line, so the next
    // paced piece never starts before it.
    Clock::time_point lineFree;

    bool openSlave(bool makeRaw);
    void run();
    void handle(QByteArrayView bytes);
    bool respond(const HandsetReply& reply, const HandsetOptions& opts);
    bool send(QByteArray bytes, const QList<qsizetype>& lineEnds, const HandsetOptions& opts);
    bool writeAll(QByteArrayView bytes, bool dropWhenFull);
    bool waitUntil(Clock::time_point when);
    void babble(const HandsetOptions& opts);
    bool clientPresent();
    void hangUp();
    void closeAll();
    void removeLink();
    void logEvent(char direction, QByteArrayView text);
};

// Log lines read "time direction text": '<' for a received command, '>' for bytes written, '*' for
// server events. Each write is flushed so the file is current while serving.
void HandsetServer::Private::logEvent(char direction, QByteArrayView text) {
    if (!log.isOpen())
        return;
    log.write(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s).toLatin1() + ' ' +
              direction + ' ' + text.toByteArray() + '\n');
    log.flush();
}

// O_NOCTTY keeps the device from becoming the process's controlling terminal. cfmakeraw turns off
// the terminal's own echo and CR/LF translation, so exactly the engine's bytes cross the line.
bool HandsetServer::Private::openSlave(bool makeRaw) {
    slave = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    if (makeRaw) {
        termios t{};
        if (tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    return true;
}

// Returns true once `when` has passed and false as soon as stopping is set; polling the wake pipe
// lets stop() cut the wait short. Each poll lasts at most 1000 ms and is rounded up by 1 ms so it
// does not wake just early and spin. Example: 2500 ms left gives polls of 1000, 1000 and 501 ms.
bool HandsetServer::Private::waitUntil(Clock::time_point when) {
    while (!stopping) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
        if (left.count() <= 0)
            return true;
        pollfd p{wake[0], POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left.count() + 1, 1000)));
    }
    return false;
}

// Returns false when stopping, when the master is closed, or on a write error. With dropWhenFull,
// a full pty buffer makes it return true at once and the unwritten rest is lost.
bool HandsetServer::Private::writeAll(QByteArrayView bytes, bool dropWhenFull) {
    while (!bytes.isEmpty()) {
        if (stopping || master < 0)
            return false;
        const ssize_t n = ::write(master, bytes.data(), size_t(bytes.size()));
        if (n > 0) {
            logEvent('>', escaped(bytes.first(n)));
            bytes = bytes.sliced(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes also lands here and is handled like EAGAIN.
        if (n < 0 && errno != EAGAIN)
            return false;
        if (dropWhenFull) {
            logEvent('*', "nobody reads: line dropped");
            return true;
        }
        // Nobody reads: wait until the line takes more or the server stops.
        pollfd p[2] = {{master, POLLOUT, 0}, {wake[0], POLLIN, 0}};
        ::poll(p, 2, 1000);
    }
    return true;
}

// `lineEnds` holds the offset just past each line in `bytes`; the stall and hang-up limits count
// these entries, not raw bytes.
bool HandsetServer::Private::send(QByteArray bytes, const QList<qsizetype>& lineEnds,
                                  const HandsetOptions& opts) {
    // A phone that stops in the middle of a reply: the lines up to the limit,
    // the silence, then the rest, once.
    if (opts.stallAfterLines > 0 && !stalled) {
        // Example: stallAfterLines 3, one line already counted, ends {10,20,30,40}. i=0 counts 2,
        // and i=1 reaches 3 at end 20. Bytes 0–20 go out with ends {10,20}, then the pause, then
        // the rest with ends rebased to {10,20}. Both recursive calls skip this block because
        // `stalled` is now set, but they still count toward the hang-up.
        for (qsizetype i = 0; i < lineEnds.size(); ++i) {
            if (++linesBeforeStall < opts.stallAfterLines)
                continue;
            stalled = true;
            const qsizetype end = lineEnds[i];
            QList<qsizetype> restEnds;
            for (qsizetype later : lineEnds.sliced(i + 1))
                restEnds.append(later - end);
            if (!send(bytes.first(end), lineEnds.first(i + 1), opts))
                return false;
            logEvent('*', QByteArray("stalls for " + QByteArray::number(opts.stallMs) + " ms"));
            if (!waitUntil(Clock::now() + std::chrono::milliseconds(opts.stallMs)))
                return false;
            return send(bytes.sliced(end), restEnds, opts);
        }
    }
    // A hang-up comes right after the line that reaches the limit.
    bool hangUpAfter = false;
    // Example: hangUpAfterLines 5, 3 lines already sent, ends {8,16,24}. The count reaches 5 at
    // end 16, so bytes from 16 on are never sent.
    if (opts.hangUpAfterLines > 0) {
        for (qsizetype end : lineEnds) {
            if (++linesSent >= opts.hangUpAfterLines) {
                bytes.truncate(end);
                hangUpAfter = true;
                break;
            }
        }
    }
    // With no chunk size the whole buffer is one piece; qMax keeps the step at least 1 for an
    // empty buffer.
    const qsizetype chunk =
        opts.chunkBytes > 0 ? opts.chunkBytes : qMax<qsizetype>(1, bytes.size());
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
        if (offset > 0 && opts.chunkGapMs > 0 &&
            !waitUntil(Clock::now() + std::chrono::milliseconds(opts.chunkGapMs)))
            return false;
        const QByteArrayView piece =
            QByteArrayView(bytes).sliced(offset).first(qMin(chunk, bytes.size() - offset));
        if (opts.bytesPerSecond <= 0) {
            if (!writeAll(piece, false))
                return false;
            continue;
        }
        // Paced: the line carries bytesPerSecond. About 10 ms worth at a time goes
        // out when its last byte would have crossed the line, so no byte arrives
        // earlier than on a real line; the times count from the start of the
        // piece, so late wake-ups do not add up.
        const qsizetype step = qMax(1, opts.bytesPerSecond / 100);
        const auto start = std::max(Clock::now(), lineFree);
        for (qsizetype i = 0; i < piece.size(); i += step) {
            const QByteArrayView part = piece.sliced(i).first(qMin(step, piece.size() - i));
            const auto arrived = start + std::chrono::microseconds((i + part.size()) * 1000000LL /
                                                                   opts.bytesPerSecond);
            if (!waitUntil(arrived) || !writeAll(part, false))
                return false;
            lineFree = arrived;
        }
    }
    // Returning false makes respond() and handle() drop everything still queued for the closed
    // line.
    if (hangUpAfter) {
        hangUp();
        return false;
    }
    return true;
}

// The head (optional unsolicited line, then echo) is sent at once. The body (information lines,
// optional unsolicited line, final result, prompt) follows after delayMs. Because of the
// short-circuit, only replies to a received line advance commandCount, and only when unsolicited
// lines are configured.
bool HandsetServer::Private::respond(const HandsetReply& reply, const HandsetOptions& opts) {
    const bool command = !reply.received.isEmpty();
    const bool unsolicited = command && opts.unsolicitedEvery > 0 &&
                             !opts.unsolicitedLines.isEmpty() &&
                             ++commandCount % quint64(opts.unsolicitedEvery) == 0;
    // Lines are taken in turn. With the three defaults, the first unsolicited reply carries RING
    // before the echo and +CMTI before its final result; the next one starts with +CREG.
    auto nextUnsolicitedLine = [&] {
        return framed(
            opts.unsolicitedLines.at(nextUnsolicited++ % opts.unsolicitedLines.size()).toLatin1(),
            opts.lineEnd);
    };

    // Before the answer: an unsolicited line, then the echo.
    QByteArray head;
    QList<qsizetype> headLines;
    if (unsolicited) {
        head += nextUnsolicitedLine();
        headLines.append(head.size());
    }
    // The echo gets no entry in headLines, so it never counts toward the stall or hang-up limits.
    head += reply.echo;

    // The answer, with another unsolicited line just before the final result.
    QByteArray body;
    QList<qsizetype> bodyLines;
    for (const QByteArray& line : reply.lines) {
        body += framed(line, opts.lineEnd);
        bodyLines.append(body.size());
    }
    if (!reply.final.isEmpty()) {
        if (unsolicited) {
            body += nextUnsolicitedLine();
            bodyLines.append(body.size());
        }
        body += framed(reply.final, opts.lineEnd);
        bodyLines.append(body.size());
    }
    if (reply.prompt) {
        body += lineEnd(opts.lineEnd) + "> ";
        bodyLines.append(body.size());
    }

    if (!head.isEmpty() && !send(head, headLines, opts))
        return false;
    // A silent command (empty body) gets no delay and cannot start babbling.
    if (body.isEmpty())
        return true;
    if (opts.delayMs > 0 && !waitUntil(Clock::now() + std::chrono::milliseconds(opts.delayMs)))
        return false;
    if (!send(body, bodyLines, opts))
        return false;
    // Babbling starts only after the body for a matching command went out, and is not restarted
    // while it is already running.
    if (command && !opts.babbleAfter.isEmpty() &&
        HandsetEngine::commandStartsWith(reply.received, opts.babbleAfter) && !babbling) {
        babbling = true;
        nextBabble = lastPresenceCheck = Clock::now();
        logEvent('*', "babbling starts");
    }
    return true;
}

// The handler is called and replies are written outside the lock. This keeps slow writes from
// blocking callers of the public methods, and lets the handler call them without deadlocking on
// the non-recursive mutex.
void HandsetServer::Private::handle(QByteArrayView bytes) {
    QList<HandsetReply> replies;
    HandsetOptions opts;
    std::optional<HandsetState> changedState;
    std::function<void(const HandsetState&)> handler;
    {
        std::lock_guard lock(mutex);
        opts = options;
        // After a setOptions() call, the stall is rearmed: lines count from zero again and the
        // phone stalls once more.
        if (stallRevision != optionsRevision) {
            stallRevision = optionsRevision;
            linesBeforeStall = 0;
            stalled = false;
        }
        const quint64 before = engine.revision();
        replies = engine.feed(bytes);
        for (const HandsetReply& r : replies) {
            // Only replies to a received line are recorded. With the record at the limit, size −
            // limit + 1 entries go, so after the append it holds exactly the limit.
            if (!r.received.isEmpty()) {
                // A client that talks for days, or sends noise without end, must
                // not grow the record without bound.
                if (received.size() >= maxCommandsKept)
                    received.remove(0, received.size() - maxCommandsKept + 1);
                received.append(QString::fromLatin1(r.received));
                logEvent('<', escaped(r.received));
            }
        }
        // The handler is copied with the state so a concurrent setStateChangedHandler() cannot
        // change it mid-call.
        if (engine.revision() != before && onChanged) {
            changedState = engine.state();
            handler = onChanged;
        }
    }
    // The state is saved before the answer goes out: a client that saw OK finds it stored.
    if (changedState)
        handler(*changedState);
    // The first failure (stop, hang-up or write error) drops the remaining replies from this read.
    for (const HandsetReply& r : replies) {
        if (!respond(r, opts))
            return;
    }
}

// Returns false when the client has gone or when the slave cannot be reopened; in the latter case
// `slave` stays -1. If the client has gone, raw mode is set again and both queues are flushed, so
// babble lines nobody read do not reach the next client.
bool HandsetServer::Private::clientPresent() {
    // With our own slave side closed, the master reports a hang-up exactly when no
    // client has the device open.
    ::close(slave);
    slave = -1;
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 0);
    const bool gone = p.revents & POLLHUP;
    if (!openSlave(gone))
        return false;
    if (gone)
        tcflush(slave, TCIOFLUSH);
    return !gone;
}

// Presence is checked at most every 200 ms. Lines are written with dropWhenFull so a client that
// never reads cannot block the thread. Example: a 20 ms interval, due at 100 but running at 145,
// gives next = max(120, 145) = 145, so no catch-up burst follows.
void HandsetServer::Private::babble(const HandsetOptions& opts) {
    if (Clock::now() - lastPresenceCheck >= 200ms) {
        lastPresenceCheck = Clock::now();
        if (!clientPresent()) {
            babbling = false;
            logEvent('*', "the client went away: babbling stops");
            return;
        }
    }
    const QByteArray line = framed(opts.babbleLine.toLatin1(), opts.lineEnd);
    if (opts.hangUpAfterLines > 0 && ++linesSent >= opts.hangUpAfterLines) {
        writeAll(line, true);
        hangUp();
        return;
    }
    writeAll(line, true);
    nextBabble = std::max(nextBabble + std::chrono::milliseconds(qMax(1, opts.babbleIntervalMs)),
                          Clock::now());
}

// Runs on the server thread, and callers must not hold the mutex. The queue must read empty for 4
// looks in a row, 5 ms apart. The wait ends early on stop, on an ioctl error, or after one second.
void HandsetServer::Private::hangUp() {
    // Like a cable pulled after the last byte went out: give the client up to a second
    // to take what is on the line (a pty drops unread input when it hangs up). The
    // kernel moves written bytes to the reading side a moment later, so the queue must
    // stay empty for a few looks in a row.
    const auto deadline = Clock::now() + 1s;
    int emptyLooks = 0;
    while (slave >= 0 && emptyLooks < 4 && Clock::now() < deadline &&
           waitUntil(Clock::now() + 5ms)) {
        int unread = 0;
        if (::ioctl(slave, TIOCINQ, &unread) != 0)
            break;
        emptyLooks = unread > 0 ? 0 : emptyLooks + 1;
    }
    logEvent('*', "hang-up: the line is closed");
    babbling = false;
    std::lock_guard lock(mutex);
    // In the order a client can see it: the link, then the server, then the device.
    removeLink();
    // With the master closed, run() leaves its loop. The thread stays joinable until stop(), so
    // start() cannot be called again before stop().
    serving = false;
    closeAll();
}

// Only a symbolic link is removed; any other file at that path is left alone.
void HandsetServer::Private::removeLink() {
    if (!link.isEmpty() && QFileInfo(link).isSymLink())
        QFile::remove(link);
}

// Both descriptors are set to -1, so a second call only rechecks the link. The wake pipe is closed
// by start()'s failure path and by stop(), not here.
void HandsetServer::Private::closeAll() {
    // The link goes first: nobody should find it pointing at a dead device.
    removeLink();
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    slave = master = -1;
}

// Without babbling, poll waits with no timeout. While babbling it waits until nextBabble, or 0 ms
// when that time is overdue. The loop ends on stop, on a hang-up (master < 0), or on a poll error
// other than EINTR.
void HandsetServer::Private::run() {
    char buffer[4096];
    while (!stopping && master >= 0) {
        int timeout = -1;
        if (babbling)
            timeout = int(qMax<qint64>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(nextBabble - Clock::now())
                       .count()));
        pollfd p[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(p, 2, timeout) < 0 && errno != EINTR)
            break;
        if (stopping)
            break;
        // Readable input is taken before a hang-up flag. Reads of up to 4096 bytes may split a
        // line; the engine completes it on a later feed.
        if (p[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                handle(QByteArrayView(buffer, n));
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // Only while our own slave side is being reopened; wait a moment.
            waitUntil(Clock::now() + 20ms);
        }
        // The options are copied under the lock so babble() runs without holding it.
        if (babbling && master >= 0 && Clock::now() >= nextBabble) {
            HandsetOptions opts;
            {
                std::lock_guard lock(mutex);
                opts = options;
            }
            babble(opts);
        }
    }
}

HandsetServer::HandsetServer(HandsetState initial, HandsetOptions options)
    : d(std::make_unique<Private>(std::move(initial), std::move(options))) {
}

// Stopping here keeps the thread from outliving the Private it uses.
HandsetServer::~HandsetServer() {
    stop();
}

// Every failure goes through `fail`, which closes whatever was opened so far and returns false
// with the reason in `error` when one is given.
bool HandsetServer::start(QString* error) {
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        d->closeAll();
        for (int& fd : d->wake) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        return false;
    };
    if (d->thread.joinable())
        return fail(u"the simulated handset is already serving"_s);
    d->stopping = false;
    d->link.clear();

    d->master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (d->master < 0 || ::grantpt(d->master) != 0 || ::unlockpt(d->master) != 0)
        return fail(u"cannot open a pseudo-terminal: "_s + QString::fromLocal8Bit(strerror(errno)));
    char name[128] = {};
    if (::ptsname_r(d->master, name, sizeof name) != 0)
        return fail(u"cannot name the pseudo-terminal"_s);
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);
    ::fcntl(d->master, F_SETFD, FD_CLOEXEC);
    d->device = QFile::decodeName(name);
    if (!d->openSlave(true))
        return fail(u"cannot open "_s + d->device);
    if (::pipe(d->wake) != 0)
        return fail(u"cannot make a pipe"_s);
    for (int fd : d->wake)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    // The thread is not running yet; options() only takes the mutex briefly.
    const HandsetOptions opts = options();
    if (!opts.linkPath.isEmpty()) {
        const QFileInfo existing(opts.linkPath);
        if (existing.isSymLink())
            QFile::remove(opts.linkPath);
        else if (existing.exists())
            return fail(opts.linkPath + u" exists and is not a link"_s);
        if (::symlink(name, QFile::encodeName(opts.linkPath).constData()) != 0)
            return fail(u"cannot make the link "_s + opts.linkPath + u": "_s +
                        QString::fromLocal8Bit(strerror(errno)));
        d->link = opts.linkPath;
    }
    if (!opts.logPath.isEmpty()) {
        d->log.setFileName(opts.logPath);
        // Truncate makes each start begin an empty log.
        if (!d->log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(u"cannot write the log "_s + opts.logPath + u": "_s + d->log.errorString());
        d->logEvent('*', QByteArray("serving on " + QFile::encodeName(d->device)));
    }
    d->serving = true;
    d->thread = std::thread([this] { d->run(); });
    return true;
}

// Does nothing when the server was never started or has already been stopped. It joins even after
// a hang-up, which is what makes start() possible again.
void HandsetServer::stop() {
    if (!d->thread.joinable())
        return;
    d->stopping = true;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(d->wake[1], &byte, 1);
    d->thread.join();
    d->serving = false;
    d->closeAll();
    for (int& fd : d->wake) {
        ::close(fd);
        fd = -1;
    }
    d->logEvent('*', "stopped");
    d->log.close();
}

// Becomes false after stop(), or once the server thread has hung up on its own.
bool HandsetServer::isServing() const {
    return d->serving;
}

QString HandsetServer::devicePath() const {
    std::lock_guard lock(d->mutex);
    return d->device;
}

// Cleared only by start(), so after stop() or a hang-up it still returns the path the link had.
QString HandsetServer::linkPath() const {
    std::lock_guard lock(d->mutex);
    return d->link;
}

HandsetState HandsetServer::state() const {
    std::lock_guard lock(d->mutex);
    return d->engine.state();
}

// The engine does not count setState() as a change, so the handler is not called for it.
void HandsetServer::setState(const HandsetState& state) {
    std::lock_guard lock(d->mutex);
    d->engine.setState(state);
}

HandsetOptions HandsetServer::options() const {
    std::lock_guard lock(d->mutex);
    return d->options;
}

// The new options apply from the next read the server thread handles; a reply already being
// written keeps the ones it copied.
void HandsetServer::setOptions(const HandsetOptions& options) {
    std::lock_guard lock(d->mutex);
    d->options = options;
    d->engine.setOptions(options);
    ++d->optionsRevision;
}

// Oldest first, as Latin-1 text, bounded by maxCommandsKept.
QStringList HandsetServer::commandsReceived() const {
    std::lock_guard lock(d->mutex);
    return d->received;
}

void HandsetServer::clearCommandsReceived() {
    std::lock_guard lock(d->mutex);
    d->received.clear();
}

// The handler runs on the server thread, outside the mutex, with a snapshot of the state, before
// the reply that caused the change is written.
void HandsetServer::setStateChangedHandler(std::function<void(const HandsetState&)> handler) {
    std::lock_guard lock(d->mutex);
    d->onChanged = std::move(handler);
}
