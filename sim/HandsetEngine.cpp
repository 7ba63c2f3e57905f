/*
 * Plays the AT command side of a GSM phone over a byte stream. feed() gathers CR-terminated lines
 * and, after AT+CMGW, message text, turning each into a HandsetReply. run() builds the echo,
 * applies the silent and forced-error prefixes, and splits the line into basic commands or one
 * extended Command for dispatch(). The handlers fill in reply lines and a final result and read or
 * change the shared HandsetState, calling changed() after each change. Session settings such as
 * echo, CMEE, character set and the selected memory live in members that resetSession() restores.
 */
#include "sim/HandsetEngine.h"

#include <QRegularExpression>
#include <cctype>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One parameter of an extended command: a quoted string or a bare value.
struct Param {
    // Holds the text without its quotes; a bare value is trimmed of surrounding blanks.
    QByteArray value;
    bool quoted = false;
    // Distinguishes an empty quoted field (present) from a skipped one (absent), as in the third
    // field of 1,"",,4.
    bool present() const { return quoted || !value.isEmpty(); }
};

// Splits "a,\"b,c\",,d" at the commas outside double quotes; nothing for an open quote.
std::optional<QList<Param>> splitParams(QByteArrayView args) {
    // Worked example: 1, "a,b" ,,x yields "1", quoted "a,b", an absent field and "x". Empty input
    // yields one absent field, so the list is never empty.
    QList<Param> out;
    Param cur;
    bool inQuotes = false;
    bool afterQuote = false;
    for (char c : args) {
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
                afterQuote = true;
            } else {
                cur.value.append(c);
            }
        } else if (c == ',') {
            if (!cur.quoted)
                cur.value = cur.value.trimmed();
            out.append(cur);
            cur = Param();
            afterQuote = false;
        } else if (c == '"' && cur.value.trimmed().isEmpty() && !afterQuote) {
            cur.value.clear();
            cur.quoted = true;
            inQuotes = true;
        } else if (afterQuote && c != ' ') {
            // Blanks after a closing quote are dropped, but any other character rejects the whole
            // list, as in "a"b.
            return std::nullopt; // text after a closing quote
        } else if (!afterQuote) {
            cur.value.append(c);
        }
    }
    // An unterminated quote rejects every parameter, not just the last one.
    if (inQuotes)
        return std::nullopt;
    if (!cur.quoted)
        cur.value = cur.value.trimmed();
    out.append(cur);
    return out;
}

// Accepts plain decimal digits only, so signs, blanks and quoted numbers fail. The nine-digit cap
// keeps the value within int. "007" gives 7.
std::optional<int> toInt(const Param& p, int low, int high) {
    if (p.quoted || p.value.isEmpty() || p.value.size() > 9)
        return std::nullopt;
    for (char c : p.value) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const int v = p.value.toInt();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

QByteArray quoted(const QByteArray& s) {
    return '"' + s + '"';
}

QByteArray number(qint64 n) {
    return QByteArray::number(n);
}

// 0 fine, otherwise the +CME ERROR code for a bad dial string.
int checkDialString(const QByteArray& number, int maxLength) {
    // Checks characters before length, so a long number with a bad character reports 27. A '+'
    // counts only as the first character and is not counted in the length: "+123456" passes with
    // maxLength 6.
    for (qsizetype i = 0; i < number.size(); ++i) {
        const char c = number[i];
        const bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == 'p' || c == 'P' ||
                        c == 'w' || c == 'W' || (c == '+' && i == 0);
        if (!ok)
            return 27;
    }
    if (number.size() - (number.startsWith('+') ? 1 : 0) > maxLength)
        return 26;
    return 0;
}

// Texts for the verbose form of AT+CMEE; codes not listed here read "unknown".
const char* cmeText(int code) {
    switch (code) {
    case 3:
        return "operation not allowed";
    case 4:
        return "operation not supported";
    case 20:
        return "memory full";
    case 21:
        return "invalid index";
    case 22:
        return "not found";
    case 24:
        return "text string too long";
    case 25:
        return "invalid characters in text string";
    case 26:
        return "dial string too long";
    case 27:
        return "invalid characters in dial string";
    default:
        return "unknown";
    }
}

const char* cmsText(int code) {
    switch (code) {
    case 303:
        return "operation not supported";
    case 304:
        return "invalid PDU mode parameter";
    case 305:
        return "invalid text mode parameter";
    case 322:
        return "memory full";
    default:
        return "unknown error";
    }
}

// An empty prefix never matches, so an empty --silent-for or --error-for value affects no command.
bool startsWithNoCase(QByteArrayView line, const QString& prefix) {
    const QByteArray p = prefix.toLatin1();
    return !p.isEmpty() && line.size() >= p.size() &&
           line.first(p.size()).compare(p, Qt::CaseInsensitive) == 0;
}

// Finds the first "AT" in any letter case, so leading noise is skipped; "xxAtD" gives 2.
qsizetype findAt(QByteArrayView line) {
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if ((line[i] == 'A' || line[i] == 'a') && (line[i + 1] == 'T' || line[i + 1] == 't'))
            return i;
    }
    return -1;
}

} // namespace

// kind comes from what follows the name: nothing, "?", "=?" or "=args". args is only filled for
// Set, and params() splits it anew on each call.
struct HandsetEngine::Command {
    enum Kind { Action, Read, Test, Set };
    QByteArray name; // upper case with its prefix, e.g. "+CPBR"
    Kind kind = Action;
    QByteArray args;
    std::optional<QList<Param>> params() const { return splitParams(args); }
};

// Frames each line and the final result with CRLF on both sides. The prompt ends with "> " and no
// line end. Echo "AT\r" with final OK gives "AT\r\r\nOK\r\n".
QByteArray HandsetReply::bytes() const {
    QByteArray out = echo;
    for (const QByteArray& line : lines)
        out += "\r\n" + line + "\r\n";
    if (!final.isEmpty())
        out += "\r\n" + final + "\r\n";
    if (prompt)
        out += "\r\n> ";
    return out;
}

HandsetEngine::HandsetEngine(HandsetState state, HandsetOptions options)
    : m_state(std::move(state))
    , m_options(std::move(options))
    , m_hostClock([] { return QDateTime::currentDateTime(); }) {
    // Runs after the members are initialised because it reads m_options.echo.
    resetSession();
}

// Replaces the phone data only; session settings such as echo and the selected memory stay as they
// are.
void HandsetEngine::setState(const HandsetState& state) {
    m_state = state;
}

// Used at construction and by ATZ and AT&F. Echo returns to the command-line setting, not to the
// last ATE value.
void HandsetEngine::resetSession() {
    m_echo = m_options.echo;
    m_cmee = 0;
    m_charset = Charset::Gsm;
    m_memory = u"SM"_s;
    m_cmgf = 0;
    m_copsFormat = 2;
    m_creg = 0;
    m_cgreg = 0;
}

// One call may yield several replies or none; a line without its CR stays buffered in m_line for
// the next call.
QList<HandsetReply> HandsetEngine::feed(QByteArrayView bytes) {
    QList<HandsetReply> replies;
    for (char b : bytes) {
        // The previous byte is kept so that the LF of a CRLF typed inside message text is dropped
        // rather than stored.
        const bool afterCr = m_afterCr;
        m_afterCr = (b == '\r');
        if (m_textEntry) {
            // Ctrl-Z (0x1A) stores the message and ESC (0x1B) cancels it; both end text entry.
            if (b == '\x1A' || b == '\x1B') {
                replies.append(finishMessage(b == '\x1B'));
            } else if (b == '\r') {
                // a line break inside the text: the phone prompts for the next line
                HandsetReply r;
                // Echoes only the text typed since the last prompt, because earlier lines were
                // already echoed at their own CR.
                r.echo = m_echo ? m_textEcho + '\r' : QByteArray();
                r.prompt = true;
                m_textEcho.clear();
                // The line break counts toward maxLineLength and is dropped silently once the text
                // is full.
                if (m_text.size() < maxLineLength)
                    m_text.append('\n');
                replies.append(r);
            } else if (!(b == '\n' && afterCr)) {
                if (m_text.size() < maxLineLength) {
                    m_text.append(b);
                    m_textEcho.append(b);
                } else {
                    // Marks the text too long; finishMessage() then refuses to store it.
                    m_overflow = true;
                }
            }
            continue;
        }
        if (b == '\r') {
            // An over-long line is answered with a bare ERROR at its CR and never run, even in
            // part.
            if (m_overflow) {
                HandsetReply r;
                r.final = "ERROR";
                replies.append(r);
                m_overflow = false;
            } else {
                replies.append(run(m_line));
            }
            m_line.clear();
        } else if (b == '\n') {
            // line feeds are not part of a command
        } else if (m_overflow) {
            // dropping the rest of an over-long line until its CR
        } else if (m_line.size() >= maxLineLength) {
            // With maxLineLength N, the (N+1)th byte starts overflow mode and drops the bytes kept
            // so far.
            m_overflow = true;
            m_line.clear();
        } else {
            m_line.append(b);
        }
    }
    return replies;
}

// Locates "AT" the same way run() does, so noise before it does not stop a prefix from matching.
bool HandsetEngine::commandStartsWith(QByteArrayView line, const QString& prefix) {
    const qsizetype at = findAt(line);
    return at >= 0 && startsWithNoCase(line.sliced(at), prefix);
}

// Runs one whole line directly. The partial line buffered by feed() is left as it is.
HandsetReply HandsetEngine::execute(const QByteArray& line) {
    return run(line);
}

// Swaps only ASCII letters; digits, punctuation and other bytes are echoed unchanged.
QByteArray HandsetEngine::echoOf(const QByteArray& line) const {
    if (!m_options.echoOtherCase)
        return line;
    QByteArray out = line;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Picks the form from AT+CMEE: 0 gives plain ERROR, 1 gives "+CME ERROR: 21", and 2 gives "+CME
// ERROR: invalid index".
QByteArray HandsetEngine::cmeError(int code) const {
    if (m_cmee == 0)
        return "ERROR";
    if (m_cmee == 1)
        return "+CME ERROR: " + number(code);
    return QByteArray("+CME ERROR: ") + cmeText(code);
}

QByteArray HandsetEngine::cmsError(int code) const {
    // Message commands report their own result code whatever AT+CMEE says; only its
    // verbose mode turns the code into text.
    if (m_cmee != 2)
        return "+CMS ERROR: " + number(code);
    // Code 305 in verbose mode reads "+CMS ERROR: invalid text mode parameter".
    return QByteArray("+CMS ERROR: ") + cmsText(code);
}

HandsetReply HandsetEngine::run(const QByteArray& line) {
    HandsetReply r;
    r.received = line;
    // The echo is built before anything else, so silenced lines, lines without AT and rejected
    // lines are still echoed. An ATE0 on this line only takes effect for the next line.
    if (m_echo)
        r.echo = echoOf(line) + '\r';

    // A phone looks for "AT" and ignores what comes before it; a line without one
    // (ESC CR, noise) gets no answer.
    const qsizetype at = findAt(line);
    if (at < 0)
        return r;
    const QByteArrayView command = QByteArrayView(line).sliced(at);

    // Silent prefixes are checked before forced replies, so a command matching both gets no answer
    // at all.
    for (const QString& prefix : m_options.silentFor) {
        if (startsWithNoCase(command, prefix))
            return r;
    }
    for (const ForcedReply& forced : m_options.errorFor) {
        if (startsWithNoCase(command, forced.prefix)) {
            // The forced text is sent as the final result exactly as given.
            r.final = forced.reply.isEmpty() ? QByteArray("ERROR") : forced.reply.toLatin1();
            return r;
        }
    }

    // The body is what follows "AT"; a bare "AT" just answers OK.
    const QByteArrayView body = command.sliced(2);
    if (body.isEmpty()) {
        r.final = "OK";
        return r;
    }
    // Anything not starting with an extended-command sign is read as a string of basic commands.
    if (!QByteArrayView("+^$%*").contains(body[0])) {
        basic(body, r);
        return r;
    }

    // Only one extended command is taken per line: "AT+CSQ;+CBC" gets the name "+CSQ;+CBC",
    // matches nothing and gets ERROR.
    Command c;
    qsizetype end = 0;
    while (end < body.size() && body[end] != '=' && body[end] != '?')
        ++end;
    c.name = body.first(end).toByteArray().toUpper();
    const QByteArrayView rest = body.sliced(end);
    if (rest.isEmpty()) {
        c.kind = Command::Action;
    } else if (rest == "?") {
        c.kind = Command::Read;
    } else if (rest == "=?") {
        c.kind = Command::Test;
    } else if (rest.startsWith('=')) {
        c.kind = Command::Set;
        c.args = rest.sliced(1).toByteArray();
    } else {
        // Text such as "?x" after the name fits none of the four forms.
        r.final = "ERROR";
        return r;
    }
    dispatch(c, r);
    // Handlers signal a malformed command by leaving final empty; this fills in ERROR unless a
    // text prompt was started.
    if (r.final.isEmpty() && !r.prompt)
        r.final = "ERROR";
    return r;
}

// Reads a run of letters, each with optional digits, skipping blanks: "E0V1" turns echo off and
// answers OK. Effects before a failing letter remain, so "E0Y" turns echo off and still answers
// ERROR.
void HandsetEngine::basic(QByteArrayView body, HandsetReply& r) {
    qsizetype i = 0;
    auto digits = [&] {
        qsizetype start = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i;
        return body.sliced(start, i - start).toByteArray();
    };
    while (i < body.size()) {
        const char c = char(QChar::toUpper(uchar(body[i++])));
        if (c == ' ')
            continue;
        if (c == '&') {
            if (i >= body.size()) {
                r.final = "ERROR";
                return;
            }
            // Digits after an '&' command are read and ignored. &F resets the session; &C, &D, &K
            // and &W are accepted without effect.
            const char what = char(QChar::toUpper(uchar(body[i++])));
            digits();
            if (what == 'F')
                resetSession();
            else if (what != 'C' && what != 'D' && what != 'K' && what != 'W') {
                r.final = "ERROR";
                return;
            }
            continue;
        }
        const QByteArray n = digits();
        switch (c) {
        case 'E':
            // A bare E counts as E0.
            if (n.isEmpty() || n == "0")
                m_echo = false;
            else if (n == "1")
                m_echo = true;
            else {
                r.final = "ERROR";
                return;
            }
            break;
        case 'I':
            if (n.isEmpty() || n == "0")
                r.lines.append(m_state.identity.model.toLatin1());
            else if (n == "3")
                for (const QString& l : m_state.identity.ati3.split(u'\n'))
                    r.lines.append(l.toLatin1());
            break;
        case 'Z':
            resetSession();
            break;
        case 'V':
        case 'Q':
            // only verbose results are spoken here
            if (!(c == 'V' ? (n.isEmpty() || n == "1") : (n.isEmpty() || n == "0"))) {
                r.final = "ERROR";
                return;
            }
            break;
        // Accepted with any digits and no effect.
        case 'L':
        case 'M':
        case 'X':
            break;
        default:
            r.final = "ERROR";
            return;
        }
    }
    r.final = "OK";
}

void HandsetEngine::dispatch(const Command& c, HandsetReply& r) {
    const QByteArray& n = c.name;
    // Action prints the text and Test answers a bare OK. Read and Set leave final empty, so run()
    // answers ERROR.
    auto info = [&](const QString& text) {
        if (c.kind == Command::Action) {
            r.lines.append(text.toLatin1());
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.final = "OK";
        }
    };
    if (n == "+CGMI" || n == "+GMI")
        return info(m_state.identity.manufacturer);
    if (n == "+CGMM" || n == "+GMM")
        return info(m_state.identity.model);
    if (n == "+CGMR" || n == "+GMR")
        return info(m_state.identity.firmware);
    if (n == "+CGSN" || n == "+GSN")
        return info(m_state.identity.imei);
    if (n == "+CIMI")
        return info(m_state.identity.imsi);
    if (n == "+GCAP")
        return info(u"+GCAP: +CGSM"_s);
    if (n == "+CPBS")
        return phoneBookSelect(c, r);
    if (n == "+CPBR")
        return phoneBookRead(c, r);
    if (n == "+CPBW")
        return phoneBookWrite(c, r);
    if (n == "+CSCS")
        return charsetCommand(c, r);
    if (n == "+CCLK")
        return clock(c, r);
    if (n == "+CCFC")
        return forwarding(c, r);
    if (n == "+COPS")
        return operatorCommand(c, r);
    if (n == "+CREG")
        return registration(c, r, m_creg, "+CREG");
    if (n == "+CGREG")
        return registration(c, r, m_cgreg, "+CGREG");
    if (n == "+CMGW")
        return messageWrite(c, r);

    // Parsed once for the commands handled below.
    const auto params = c.params();
    // Sets the target only when the first parameter is a number in range; parameters after the
    // first are not checked here. Otherwise final stays empty and run() answers ERROR.
    auto setInt = [&](int& target, int low, int high) {
        std::optional<int> v;
        if (params && !params->isEmpty())
            v = toInt(params->first(), low, high);
        if (v) {
            target = *v;
            r.final = "OK";
        }
    };
    if (n == "+CBC") {
        if (c.kind == Command::Action)
            r.lines.append("+CBC: " + number(m_state.batteryStatus) + ',' +
                           number(m_state.batteryLevel));
        else if (c.kind == Command::Test)
            r.lines.append("+CBC: (0-3),(0-100)");
        if (c.kind == Command::Action || c.kind == Command::Test)
            r.final = "OK";
    } else if (n == "+CSQ") {
        if (c.kind == Command::Action)
            r.lines.append("+CSQ: " + number(m_state.signalRssi) + ',' + number(m_state.signalBer));
        else if (c.kind == Command::Test)
            r.lines.append("+CSQ: (0-31,99),(0-7,99)");
        if (c.kind == Command::Action || c.kind == Command::Test)
            r.final = "OK";
    } else if (n == "+CSCA") {
        if (c.kind == Command::Read) {
            r.lines.append("+CSCA: " + quoted(m_state.messageCentre.toLatin1()) + ',' +
                           number(m_state.messageCentreType));
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.final = "OK";
        } else if (c.kind == Command::Set && params && !params->isEmpty() &&
                   params->first().present()) {
            // The type defaults to 145 for a number starting with '+' and 129 otherwise. A second
            // field overrides it, and an empty or bad second field leaves final empty, so the
            // command gets ERROR.
            const QByteArray num = params->first().value;
            std::optional<int> type = num.startsWith('+') ? 145 : 129;
            if (params->size() > 1)
                type = toInt(params->at(1), 0, 255);
            if (!type)
                return;
            if (const int e = checkDialString(num, 40))
                return void(r.final = cmeError(e));
            m_state.messageCentre = QString::fromLatin1(num);
            m_state.messageCentreType = *type;
            changed();
            r.final = "OK";
        }
    } else if (n == "+CMEE") {
        if (c.kind == Command::Read) {
            r.lines.append("+CMEE: " + number(m_cmee));
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.lines.append("+CMEE: (0-2)");
            r.final = "OK";
        } else if (c.kind == Command::Set) {
            setInt(m_cmee, 0, 2);
        }
    } else if (n == "+CMGF") {
        if (c.kind == Command::Read) {
            r.lines.append("+CMGF: " + number(m_cmgf));
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.lines.append("+CMGF: (0,1)");
            r.final = "OK";
        } else if (c.kind == Command::Set) {
            setInt(m_cmgf, 0, 1);
        }
    } else if (n == "+CFUN") {
        if (c.kind == Command::Read) {
            r.lines.append("+CFUN: 1");
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.lines.append("+CFUN: (0,1,4),(0,1)");
            r.final = "OK";
        } else if (c.kind == Command::Set && params && !params->isEmpty()) {
            const auto fun = toInt(params->first(), 0, 4);
            // At most two parameters are allowed, and the optional second one must be 0 or 1.
            // Modes 2 and 3 are refused. Nothing is stored, and a read always reports 1.
            const bool resetOk = params->size() < 2 || toInt(params->at(1), 0, 1);
            if (fun && *fun != 2 && *fun != 3 && resetOk && params->size() <= 2)
                r.final = "OK";
        }
    } else if (n == "+CHUP") {
        if (c.kind == Command::Action || c.kind == Command::Test)
            r.final = "OK";
    } else if (n == "+CPIN") {
        if (c.kind == Command::Read) {
            r.lines.append("+CPIN: READY");
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.final = "OK";
        }
    } else if (n == "+CGATT") {
        if (c.kind == Command::Read) {
            r.lines.append(m_state.registered ? "+CGATT: 1" : "+CGATT: 0");
            r.final = "OK";
        } else if (c.kind == Command::Test) {
            r.lines.append("+CGATT: (0,1)");
            r.final = "OK";
        } else if (c.kind == Command::Set) {
            // The value is checked for range and then discarded; attachment follows only
            // m_state.registered.
            int ignored = 0;
            setInt(ignored, 0, 1);
        }
    }
    // anything else: ERROR (run() fills it in)
}

void HandsetEngine::phoneBookSelect(const Command& c, HandsetReply& r) {
    // The counts read 0,0 when the selected memory is missing or refused.
    if (c.kind == Command::Read) {
        const PhoneMemory* m = memory(m_memory);
        r.lines.append("+CPBS: " + quoted(m_memory.toLatin1()) + ',' +
                       number(m ? m->entries.size() : 0) + ',' + number(m ? m->capacity : 0));
        r.final = "OK";
    } else if (c.kind == Command::Test) {
        QByteArrayList names;
        // Lists the names memory() still finds, in memoryNames() order, so refused memories drop
        // out of the list.
        for (const QString& name : HandsetState::memoryNames()) {
            if (memory(name))
                names.append(quoted(name.toLatin1()));
        }
        r.lines.append("+CPBS: (" + names.join(',') + ')');
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        // Needs exactly one present field; the name is upper-cased, so "sm" selects SM. A missing
        // or refused memory gets CME error 4 (operation not supported).
        if (!params || params->size() != 1 || !params->first().present())
            return;
        const QString name = QString::fromLatin1(params->first().value).toUpper();
        if (!memory(name))
            return void(r.final = cmeError(4));
        m_memory = name;
        r.final = "OK";
    }
}

// Characters of a message text in the character set it came in; nothing when it is not
// valid there. HEX text carries bytes of any value (the HEX set of GSM 07.07).
std::optional<qsizetype> HandsetEngine::messageLength(QByteArrayView data, const QString& set) {
    // An unknown set name counts as GSM.
    const Charset charset = HandsetCharset::fromName(set.toLatin1()).value_or(Charset::Gsm);
    // Two hex digits make one character: "414243" is 3 characters, while "4142F" or "41G0" is
    // rejected.
    if (charset == Charset::Hex) {
        if (data.size() % 2 != 0)
            return std::nullopt;
        for (char c : data) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        }
        return data.size() / 2;
    }
    // Other sets count the characters of the decoded text, so multi-byte encodings count
    // characters, not bytes.
    const auto text = HandsetCharset::decode(data, charset);
    if (!text)
        return std::nullopt;
    return text->size();
}

PhoneMemory* HandsetEngine::memory(const QString& name) {
    // A refused memory looks absent to every caller.
    if (m_options.refusedMemories.contains(name))
        return nullptr;
    // The pointer points into m_state.memories and stays valid only while that map is not
    // replaced, for example by setState().
    auto it = m_state.memories.find(name);
    return it == m_state.memories.end() ? nullptr : &*it;
}

QByteArray HandsetEngine::nameOnLine(const QString& name) const {
    // --raw-names overrides the selected character set for names.
    return m_options.rawNames ? HandsetCharset::encodeRaw(name)
                              : HandsetCharset::encode(name, m_charset);
}

QByteArray HandsetEngine::entryLine(int index, const PhoneBookEntry& e) const {
    // Gives, for example, +CPBR: 3,"+123",145,"X","24/05/17","09:12:40" in the two-field shape. A
    // time is added only when the entry has a valid one.
    QByteArrayList fields{number(index), quoted(e.number.toLatin1()), number(e.type),
                          quoted(nameOnLine(e.name))};
    if (e.time.isValid()) {
        switch (m_options.callTimeShape) {
        case CallTimeShape::TwoFields:
            fields << quoted(e.time.toString(u"yy/MM/dd"_s).toLatin1())
                   << quoted(e.time.toString(u"HH:mm:ss"_s).toLatin1());
            break;
        case CallTimeShape::OneField:
            fields << quoted(e.time.toString(u"yyyy/MM/dd,HH:mm"_s).toLatin1());
            break;
        case CallTimeShape::None:
            break;
        }
    }
    // Only the commas between fields get the blank; a comma inside a quoted field is text.
    return "+CPBR: " + fields.join(m_options.blankAfterComma ? ", " : ",");
}

void HandsetEngine::phoneBookRead(const Command& c, HandsetReply& r) {
    PhoneMemory* m = memory(m_memory);
    // Only Test and Set report a missing memory. Read and Action fall through with no final result
    // and get ERROR.
    if (!m && (c.kind == Command::Test || c.kind == Command::Set))
        return void(r.final = cmeError(4));
    if (c.kind == Command::Test) {
        const QByteArray last = number(m->capacity);
        const QByteArray lengths =
            ',' + number(m->maxNumberLength) + ',' + number(m->maxNameLength);
        QByteArray range;
        // With capacity 250 and lengths 40 and 14, Standard gives (1-250),40,14 and ExtraFields
        // gives (1-250),40,14,,,,40,20.
        switch (m_options.rangeShape) {
        case RangeShape::Standard:
            range = "(1-" + last + ')' + lengths;
            break;
        case RangeShape::RangeOnly:
            range = "(1-" + last + ')';
            break;
        case RangeShape::NoParentheses:
            range = "1-" + last + lengths;
            break;
        case RangeShape::Empty:
            range = "()";
            break;
        case RangeShape::Single:
            range = "(1)";
            break;
        case RangeShape::ExtraFields:
            range = "(1-" + last + ')' + lengths + ",,,,40,20";
            break;
        }
        r.lines.append("+CPBR: " + range);
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        // One or two indexes; a single index reads one slot.
        if (!params || params->size() > 2)
            return;
        const auto first = toInt(params->first(), 0, 999999999);
        const auto last = params->size() == 2 ? toInt(params->at(1), 0, 999999999) : first;
        if (!first || !last)
            return;
        // Index 0 parses but fails here with CME error 21, as does a reversed range such as 5,3.
        // Bounds are checked before emptiness.
        if (*first < 1 || *last > m->capacity || *first > *last)
            return void(r.final = cmeError(21));
        // A single empty slot is "not found"; a range simply lists what it holds.
        if (params->size() == 1 && !m->entries.contains(*first))
            return void(r.final = cmeError(22));
        // Walks only the stored entries from the first key at or above the start, so empty slots
        // in a range are skipped.
        for (auto it = m->entries.lowerBound(*first); it != m->entries.end() && it.key() <= *last;
             ++it)
            r.lines.append(entryLine(it.key(), *it));
        r.final = "OK";
    }
}

void HandsetEngine::phoneBookWrite(const Command& c, HandsetReply& r) {
    PhoneMemory* m = memory(m_memory);
    // Read and Action give ERROR, even when the memory is missing.
    if (!m && (c.kind == Command::Test || c.kind == Command::Set))
        return void(r.final = cmeError(4));
    if (c.kind == Command::Test) {
        // The capacity, number length and name length come from the selected memory, so each
        // memory answers differently.
        r.lines.append("+CPBW: (1-" + number(m->capacity) + ")," + number(m->maxNumberLength) +
                       ",(128-255)," + number(m->maxNameLength));
        r.final = "OK";
        return;
    }
    if (c.kind != Command::Set)
        return;
    const auto params = c.params();
    if (!params)
        return;
    std::optional<int> index;
    // The index may be left empty; a given index outside 1..capacity gets CME error 21.
    if (params->first().present()) {
        index = toInt(params->first(), 0, 999999999);
        if (!index)
            return;
        if (*index < 1 || *index > m->capacity)
            return void(r.final = cmeError(21));
    }
    // A lone index deletes that entry. Deleting an empty slot still answers OK, but only an actual
    // removal calls changed(). A lone empty field gets ERROR.
    if (params->size() == 1) {
        if (!index)
            return;
        if (m->entries.remove(*index))
            changed();
        r.final = "OK";
        return;
    }
    // Writing to a call list is refused, though deletion above still works on one.
    if (HandsetState::isCallList(m_memory))
        return void(r.final = cmeError(3));

    PhoneBookEntry entry;
    const QByteArray num = params->at(1).value;
    // The length limit is the memory's own maxNumberLength, not the 40 used for other numbers.
    if (const int e = checkDialString(num, m->maxNumberLength))
        return void(r.final = cmeError(e));
    entry.number = QString::fromLatin1(num);
    entry.type = num.startsWith('+') ? 145 : 129;
    // An empty type field keeps the type derived from the leading '+'.
    if (params->size() > 2 && params->at(2).present()) {
        const auto type = toInt(params->at(2), 0, 255);
        if (!type)
            return;
        entry.type = *type;
    }
    if (params->size() > 3) {
        // The name is decoded in the charset chosen with AT+CSCS. Bad bytes give error 25, and too
        // many decoded characters give error 24.
        const auto name = HandsetCharset::decode(params->at(3).value, m_charset);
        if (!name)
            return void(r.final = cmeError(25));
        if (name->size() > m->maxNameLength)
            return void(r.final = cmeError(24));
        entry.name = *name;
    }
    // Without an index the entry takes the lowest free slot from 1; a full memory gets CME error
    // 20.
    if (!index) {
        for (int i = 1; i <= m->capacity && !index; ++i) {
            if (!m->entries.contains(i))
                index = i;
        }
        if (!index)
            return void(r.final = cmeError(20));
    }
    // A write to a used index replaces its entry.
    m->entries.insert(*index, entry);
    changed();
    r.final = "OK";
}

void HandsetEngine::charsetCommand(const Command& c, HandsetReply& r) {
    if (c.kind == Command::Read) {
        r.lines.append("+CSCS: " + quoted(HandsetCharset::name(m_charset)));
        r.final = "OK";
    } else if (c.kind == Command::Test) {
        r.lines.append(R"(+CSCS: ("GSM","IRA","UCS2","HEX"))");
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        if (!params || params->size() != 1)
            return;
        // The raw field value goes to fromName; a name it does not know gets CME error 4.
        const auto charset = HandsetCharset::fromName(params->first().value);
        if (!charset)
            return void(r.final = cmeError(4));
        m_charset = *charset;
        r.final = "OK";
    }
}

QDateTime HandsetEngine::phoneTime() const {
    // The phone clock is the host clock plus a stored offset, so it keeps running and only the
    // offset needs saving.
    return m_hostClock().addSecs(m_state.clockOffsetSeconds);
}

void HandsetEngine::clock(const Command& c, HandsetReply& r) {
    if (c.kind == Command::Read) {
        const int zone = m_state.clockZone;
        // Pads the zone to two digits with a sign: 8 gives "+08", -4 gives "-04" and 0 gives
        // "+00".
        const QByteArray z = (zone < 0 ? "-" : "+") + number(qAbs(zone)).rightJustified(2, '0');
        r.lines.append("+CCLK: " +
                       quoted(phoneTime().toString(u"yy/MM/dd,HH:mm:ss"_s).toLatin1() + z));
        r.final = "OK";
    } else if (c.kind == Command::Test) {
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        // The time must be exactly one quoted field.
        if (!params || params->size() != 1 || !params->first().quoted)
            return;
        static const QRegularExpression form(
            uR"(^(\d{2}|\d{4})/(\d{2})/(\d{2}),(\d{2}):(\d{2}):(\d{2})([+-]\d{1,2})?$)"_s);
        const auto match = form.match(QString::fromLatin1(params->first().value));
        if (!match.hasMatch())
            return void(r.final = cmeError(3));
        // Two-digit years are in the 2000s: "24/05/17,09:12:40+08" sets 2024-05-17 09:12:40 and
        // zone 8. Without a zone the old zone is kept.
        int year = match.captured(1).toInt();
        if (year < 100)
            year += 2000;
        const QDate date(year, match.captured(2).toInt(), match.captured(3).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                         match.captured(6).toInt());
        const int zone =
            match.captured(7).isEmpty() ? m_state.clockZone : match.captured(7).toInt();
        // Impossible dates such as 24/02/30, and zones outside -96..96, get CME error 3.
        if (!date.isValid() || !time.isValid() || zone < -96 || zone > 96)
            return void(r.final = cmeError(3));
        // A four-digit year can lie centuries away; the state file keeps no such clock.
        const qint64 offset = m_hostClock().secsTo(QDateTime(date, time));
        if (qAbs(offset) > HandsetState::maxClockOffsetSeconds)
            return void(r.final = cmeError(3));
        // Stores the difference from the host clock, not the time given.
        m_state.clockOffsetSeconds = offset;
        m_state.clockZone = zone;
        changed();
        r.final = "OK";
    }
}

void HandsetEngine::forwarding(const Command& c, HandsetReply& r) {
    // Read and Action leave final empty and get ERROR.
    if (c.kind == Command::Test) {
        r.lines.append("+CCFC: (0-5)");
        r.final = "OK";
        return;
    }
    if (c.kind != Command::Set)
        return;
    // +CCFC=<reason>,<mode>[,<number>[,<type>[,<class>[,<subaddr>[,<satype>[,<time>]]]]]]
    const auto params = c.params();
    if (!params || params->size() < 2 || params->size() > 8)
        return;
    // Reasons 0..5 and modes 0..4; anything else gets ERROR with no change.
    const auto reason = toInt(params->at(0), 0, 5);
    const auto mode = toInt(params->at(1), 0, 4);
    if (!reason || !mode)
        return;
    QList<int> reasons{*reason};
    // Reason 4 stands for reasons 0 to 3 and reason 5 for reasons 1 to 3, so one command updates
    // each of them in turn.
    if (*reason == 4)
        reasons = {0, 1, 2, 3};
    else if (*reason == 5)
        reasons = {1, 2, 3};
    // A field counts as given only when it exists and is present.
    auto given = [&](int i) { return params->size() > i && params->at(i).present(); };

    // The class: a bare number; a quoted or empty field (gammu sends "") means all.
    int classes = 7;
    // A bare class must be 1..255 and becomes the class mask; otherwise the mask stays 7.
    if (given(4) && !params->at(4).quoted) {
        const auto v = toInt(params->at(4), 1, 255);
        if (!v)
            return;
        classes = *v;
    }

    auto& table = m_state.forwarding;
    switch (*mode) {
    case 0: // disable: the registered number stays
        // Only an active record changes, and its number is kept for a later mode 1.
        for (int why : reasons) {
            if (table.contains(why) && table[why].active) {
                table[why].active = false;
                changed();
            }
        }
        break;
    case 1: { // enable what was registered before
        // Turns on only records that still hold a number. If none of the requested reasons has
        // one, the reply is CME error 3.
        bool any = false;
        for (int why : reasons) {
            auto it = table.find(why);
            if (it == table.end() || it->number.isEmpty())
                continue;
            any = true;
            if (!it->active) {
                it->active = true;
                changed();
            }
        }
        if (!any)
            return void(r.final = cmeError(3));
        break;
    }
    case 2: // query: one line per active class, or "not active" for all asked
        for (int why : reasons) {
            const auto it = table.constFind(why);
            if (it == table.cend() || !it->active)
                continue;
            // Gives one line per class bit held by both the record and the request. A record for
            // class 7 queried with 7 yields lines for bits 1, 2 and 4.
            for (int bit = 1; bit <= 128; bit <<= 1) {
                if (!(it->classes & classes & bit))
                    continue;
                QByteArray line = "+CCFC: 1," + number(bit) + ',' + quoted(it->number.toLatin1()) +
                                  ',' + number(it->type);
                // Only reason 2 carries the no-reply time, after three commas.
                if (why == 2)
                    line += ",,," + number(it->noReplySeconds);
                r.lines.append(line);
            }
        }
        // When nothing matched, one inactive line reports the requested class mask.
        if (r.lines.isEmpty())
            r.lines.append("+CCFC: 0," + number(classes));
        break;
    case 3: { // registration: the number is stored and forwarding is on
        // An empty number in quotes is no number either.
        if (!given(2) || params->at(2).value.isEmpty())
            return void(r.final = cmeError(3));
        // A fresh record replaces any earlier one, so an old time or type does not carry over.
        Forwarding f;
        const QByteArray num = params->at(2).value;
        if (const int e = checkDialString(num, 40))
            return void(r.final = cmeError(e));
        f.number = QString::fromLatin1(num);
        f.type = num.startsWith('+') ? 145 : 129;
        if (given(3)) {
            const auto type = toInt(params->at(3), 0, 255);
            if (!type)
                return;
            f.type = *type;
        }
        f.classes = classes;
        // The no-reply time is field 8 (index 7) and must be 1..30 seconds.
        if (given(7)) {
            const auto seconds = toInt(params->at(7), 1, 30);
            if (!seconds)
                return;
            f.noReplySeconds = *seconds;
        }
        f.active = true;
        // Every expanded reason gets its own copy of the same record.
        for (int why : reasons)
            table[why] = f;
        changed();
        break;
    }
    case 4: // erasure; a number given with it changes nothing
        // changed() runs only for reasons that actually had a record.
        for (int why : reasons) {
            if (table.remove(why))
                changed();
        }
        break;
    }
    // Reached only by paths that did not return early, so every mode ends with OK here.
    r.final = "OK";
}

void HandsetEngine::operatorCommand(const Command& c, HandsetReply& r) {
    if (c.kind == Command::Read) {
        if (!m_state.registered) {
            r.lines.append("+COPS: 0");
        } else {
            // Format 2 shows the operator code, while formats 0 and 1 both show the name. The
            // access technology is added only when it is 0 or more.
            const QString oper = m_copsFormat == 2 ? m_state.operatorCode : m_state.operatorName;
            QByteArray line = "+COPS: 0," + number(m_copsFormat) + ',' + quoted(oper.toLatin1());
            if (m_state.accessTechnology >= 0)
                line += ',' + number(m_state.accessTechnology);
            r.lines.append(line);
        }
        r.final = "OK";
    } else if (c.kind == Command::Test) {
        // Offers exactly one operator, listed with status 2 and both name forms.
        r.lines.append("+COPS: (2," + quoted(m_state.operatorName.toLatin1()) + ',' +
                       quoted(m_state.operatorName.toLatin1()) + ',' +
                       quoted(m_state.operatorCode.toLatin1()) + "),,(0-4),(0-2)");
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        if (!params)
            return;
        const auto mode = toInt(params->first(), 0, 4);
        if (!mode)
            return;
        // Mode 3 sets the format and needs exactly two fields. Mode 0 is accepted without change.
        // Modes 1, 2 and 4 get CME error 3.
        if (*mode == 3) {
            const auto format = params->size() == 2 ? toInt(params->at(1), 0, 2) : std::nullopt;
            if (!format)
                return;
            m_copsFormat = *format;
            r.final = "OK";
        } else if (*mode == 0) {
            r.final = "OK";
        } else {
            r.final = cmeError(3);
        }
    }
}

void HandsetEngine::registration(const Command& c, HandsetReply& r, int& mode, const char* name) {
    // Serves both +CREG and +CGREG; each passes its own mode member, so their settings are
    // independent.
    const QByteArray prefix = QByteArray(name) + ": ";
    if (c.kind == Command::Read) {
        QByteArray line = prefix + number(mode) + ',' + (m_state.registered ? "1" : "0");
        // The location area and cell id appear only in mode 2, while registered, and when a
        // location area is stored.
        if (mode == 2 && m_state.registered && !m_state.locationArea.isEmpty())
            line += ',' + quoted(m_state.locationArea.toLatin1()) + ',' +
                    quoted(m_state.cellId.toLatin1());
        r.lines.append(line);
        r.final = "OK";
    } else if (c.kind == Command::Test) {
        r.lines.append(prefix + "(0-2)");
        r.final = "OK";
    } else if (c.kind == Command::Set) {
        const auto params = c.params();
        // Needs exactly one field with a value from 0 to 2.
        const auto v = params && params->size() == 1 ? toInt(params->first(), 0, 2) : std::nullopt;
        if (v) {
            mode = *v;
            r.final = "OK";
        }
    }
}

void HandsetEngine::messageWrite(const Command& c, HandsetReply& r) {
    // Read gets ERROR; Action and Set both lead to the text prompt.
    if (c.kind == Command::Test)
        return void(r.final = "OK");
    if (c.kind == Command::Read)
        return;
    // In PDU mode a quoted first argument gets 304 and anything else gets 303. AT+CMGW="+123"
    // gives "+CMS ERROR: 304" when AT+CMEE is 0 or 1.
    if (m_cmgf == 0)
        return void(r.final = cmsError(c.args.startsWith('"') ? 304 : 303));
    StoredMessage msg;
    // The charset is taken now, so an AT+CSCS typed later does not change how this text is
    // measured.
    msg.charset = QString::fromLatin1(HandsetCharset::name(m_charset));
    if (c.kind == Command::Set) {
        const auto params = c.params();
        // Up to three fields: number, type and status. A malformed list gets CMS error 305.
        if (!params || params->size() > 3)
            return void(r.final = cmsError(305));
        const QByteArray num = params->first().value;
        msg.number = QString::fromLatin1(num);
        msg.type = num.startsWith('+') ? 145 : 129;
        if (params->size() > 1 && params->at(1).present()) {
            const auto type = toInt(params->at(1), 0, 255);
            if (!type)
                return void(r.final = cmsError(305));
            msg.type = *type;
        }
        if (params->size() > 2) {
            // The status is upper-cased, so "sto sent" is stored as "STO SENT"; any other status
            // gets 305.
            const QByteArray status = params->at(2).value.toUpper();
            if (status != "STO UNSENT" && status != "STO SENT")
                return void(r.final = cmsError(305));
            msg.status = QString::fromLatin1(status);
        }
    }
    // From here on, feed() sends the bytes into m_text until Ctrl-Z or ESC. Overflow left over
    // from a previous line is cleared so it does not count against this text.
    m_pending = msg;
    m_text.clear();
    m_textEcho.clear();
    m_overflow = false;
    m_textEntry = true;
    r.prompt = true;
}

HandsetReply HandsetEngine::finishMessage(bool cancelled) {
    HandsetReply r;
    // Records the whole text with its terminator, so a log can show what ended the entry.
    r.received = m_text + (cancelled ? '\x1B' : '\x1A');
    if (m_echo)
        r.echo = m_textEcho;
    m_textEntry = false;
    // Clears the flag before anything else, so the next line or message starts fresh.
    const bool overflow = std::exchange(m_overflow, false);
    // A cancelled message is dropped and answered OK, even when it was too long.
    if (cancelled) {
        r.final = "OK";
        return r;
    }
    const auto length = messageLength(m_text, m_pending.charset);
    // Text cut off while typing, text not valid in its charset, or more than 160 characters all
    // give CMS error 305. For example, 322 HEX digits are 161 characters.
    if (overflow || !length || *length > 160) {
        r.final = cmsError(305);
        return r;
    }
    int index = 0;
    // Takes the lowest free slot from 1 to messageCapacity; with none free the reply is CMS error
    // 322.
    for (int i = 1; i <= m_state.messageCapacity && !index; ++i) {
        if (!m_state.messages.contains(i))
            index = i;
    }
    if (!index) {
        r.final = cmsError(322);
        return r;
    }
    // Stores the text as typed, with each line break as '\n' and in its own charset.
    m_pending.data = m_text;
    m_state.messages.insert(index, m_pending);
    changed();
    r.lines.append("+CMGW: " + number(index));
    r.final = "OK";
    return r;
}
