#pragma once

#include "sim/HandsetCharset.h"
#include "sim/HandsetOptions.h"
#include "sim/HandsetState.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

// What the phone sends back for one line it received.
struct HandsetReply {
    QByteArray received;     // the command line (or message text + Ctrl-Z) as received
    QByteArray echo;         // echoed first; empty when echo is off
    QList<QByteArray> lines; // information lines, unframed
    QByteArray final;        // OK, ERROR, +CME ERROR: n ...; empty when the phone stays silent
    bool prompt = false;     // ends with the "> " prompt: the phone waits for message text

    // V1 framing: echo, then "\r\n<line>\r\n" per line and for the final result,
    // then "\r\n> " for the prompt.
    QByteArray bytes() const;
};

// The phone's command interpreter: bytes in, replies out. No I/O, no threads, no
// timing; the pty server adds those.
class HandsetEngine {
public:
    static constexpr qsizetype maxLineLength = 64 * 1024;

    explicit HandsetEngine(HandsetState state = HandsetState::empty(), HandsetOptions options = {});

    // Takes bytes as they come from the line; returns a reply for every line completed.
    QList<HandsetReply> feed(QByteArrayView bytes);
    // Runs one command line (without its CR) as if it had just been received.
    HandsetReply execute(const QByteArray& line);

    const HandsetState& state() const { return m_state; }
    void setState(const HandsetState& state);
    // Counts every change the phone made to its state (not setState).
    quint64 revision() const { return m_revision; }

    void setOptions(const HandsetOptions& options) { m_options = options; }
    // The host clock the phone's clock is based on (tests set a fixed one).
    void setHostClock(std::function<QDateTime()> clock) { m_hostClock = std::move(clock); }

    // True when the command in `line` (from its "AT" on, letter case ignored) starts with
    // `prefix`; what comes before the "AT" does not count.
    static bool commandStartsWith(QByteArrayView line, const QString& prefix);

    // Session settings, as a client left them.
    bool echo() const { return m_echo; }
    Charset charset() const { return m_charset; }
    QString selectedMemory() const { return m_memory; }
    int errorMode() const { return m_cmee; }
    bool inTextEntry() const { return m_textEntry; }

private:
    struct Command;

    HandsetReply run(const QByteArray& line);
    void dispatch(const Command& c, HandsetReply& r);
    void basic(QByteArrayView body, HandsetReply& r);
    QByteArray echoOf(const QByteArray& line) const;
    QByteArray cmeError(int code) const;
    QByteArray cmsError(int code) const;
    void changed() { ++m_revision; }
    void resetSession();
    HandsetReply finishMessage(bool cancelled);

    void phoneBookSelect(const Command& c, HandsetReply& r);
    void phoneBookRead(const Command& c, HandsetReply& r);
    void phoneBookWrite(const Command& c, HandsetReply& r);
    void clock(const Command& c, HandsetReply& r);
    void forwarding(const Command& c, HandsetReply& r);
    void charsetCommand(const Command& c, HandsetReply& r);
    void operatorCommand(const Command& c, HandsetReply& r);
    void registration(const Command& c, HandsetReply& r, int& mode, const char* name);
    void messageWrite(const Command& c, HandsetReply& r);

    static std::optional<qsizetype> messageLength(QByteArrayView data, const QString& charset);
    // The memory by name; nothing for one the phone lacks or refuses.
    PhoneMemory* memory(const QString& name);
    QByteArray entryLine(int index, const PhoneBookEntry& e) const;
    QByteArray nameOnLine(const QString& name) const;
    QDateTime phoneTime() const;

    HandsetState m_state;
    HandsetOptions m_options;
    quint64 m_revision = 0;
    std::function<QDateTime()> m_hostClock;

    // session
    bool m_echo = true;
    int m_cmee = 0;
    Charset m_charset = Charset::Gsm;
    QString m_memory = QStringLiteral("SM");
    int m_cmgf = 0;
    int m_copsFormat = 2;
    int m_creg = 0;
    int m_cgreg = 0;

    // input
    QByteArray m_line;
    bool m_overflow = false;
    bool m_afterCr = false;
    bool m_textEntry = false;
    QByteArray m_text;     // message text so far
    QByteArray m_textEcho; // typed since the last prompt
    StoredMessage m_pending;
};
