// kelvor-fuzz-seeds: writes the seed inputs of every fuzz target.
//
//   kelvor-fuzz-seeds --targets build-fuzz/fuzz/targets.tsv --root . \
//                     [--research ../shared/research] --out build-fuzz/fuzz-seeds
//
// Each target names the kinds of seeds it takes (kelvor_add_fuzzer's SEEDS):
//   replies   what handsets send: the exchanges of the research notes and a
//             few of the program's own, as bytes on the line
//   lines     the same (a target that takes reply text splits it itself)
//   entries   the text after "+CPBR:" of every entry line
//   names     names in UCS2 hexadecimal and in the raw 0x04 form
//   serial    scripts for the serial target (fuzz/SerialScript.h)
//   commands  what a client sends a handset (the simulator's engine target):
//             the program's commands and gammu's, behind two option bytes
//   calls     call-list entry texts: the notes' call lists and the
//             simulator's shapes of the call time
//   info      replies to the information poll's questions, one line a line
//   messages  kept message lists (msg.bin), the demo's among them
//   files:<pattern>  the repository's files matching the pattern
// The research notes are optional: without them the built-in examples and
// the files remain.

#include "fuzz/SerialScript.h"
#include "messages/MessageList.h"
#include "phoneinfo/PhoneInfoPoll.h"
#include "sim/HandsetEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Token {
    bool fromHost = false; // ">" in the notes: what the host sent
    QByteArray text;
};
// One numbered sample of the notes (0 for the text under a heading).
struct Sample : QList<Token> {
    int number = 0;
};

// <CR>, <LF> and <0E 04 0A> in the notes stand for the bytes themselves.
QByteArray unescape(const QString& text) {
    static const QRegularExpression escape(uR"(<((?:CR|LF)|(?:[0-9A-F]{2}(?: [0-9A-F]{2})*))>)"_s);
    QByteArray out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at).toUtf8();
        const QString what = m.captured(1);
        if (what == u"CR"_s)
            out += '\r';
        else if (what == u"LF"_s)
            out += '\n';
        else
            out += QByteArray::fromHex(what.toLatin1());
        at = m.capturedEnd();
    }
    return out + text.mid(at).toUtf8();
}

// The numbered samples of real-phone-replies.txt, each a list of the lines
// sent by the host (">") and by the phone ("<"). A token ends at three
// blanks, at a remark in parentheses or where the next token starts.
QList<Sample> researchSamples(const QString& folder) {
    QFile file(folder + u"/real-phone-replies.txt"_s);
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression token(uR"((?:^|\s)([<>]) (.+?)(?=\s{3,}|\s+\(|\s+[<>] |$))"_s);
    static const QRegularExpression numbered(uR"(^\d\d )"_s);
    QList<Sample> samples;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        if (numbered.match(line).hasMatch() || line.startsWith(u"---"_s)) {
            samples.append(Sample());
            samples.last().number = line.startsWith(u"---"_s) ? 0 : line.left(2).toInt();
        }
        if (samples.isEmpty())
            continue;
        for (auto it = token.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            samples.last().append({m.captured(1) == u">"_s, unescape(m.captured(2).trimmed())});
        }
    }
    samples.removeIf([](const Sample& s) { return s.isEmpty(); });
    return samples;
}

// What the phone sent, as bytes on the line: the echo, then each line framed.
QByteArray onTheLine(const Sample& sample) {
    QByteArray out;
    for (const Token& t : sample)
        out += t.fromHost ? QByteArray(t.text + '\r') : QByteArray("\r\n" + t.text + "\r\n");
    return out;
}

// Exchanges of the program with a phone, as the simulator answers them.
const QList<QByteArray> builtInReplies = {
    "AT\r\r\nOK\r\n",
    "\r\nOK\r\n",
    "\r\nERROR\r\n",
    "AT+CPBR=?\r\r\n+CPBR: (1-250),40,14\r\n\r\nOK\r\n",
    "\r\n+CPBR: (1-250)\r\n\r\nOK\r\n",
    "\r\n+CPBR: 1-250,40,14\r\n\r\nOK\r\n",
    "\r\n+CPBR: ()\r\n\r\nOK\r\n",
    "\r\n+CPBR: (1)\r\n\r\nOK\r\n",
    "\r\n+CPBR: (1-250),40,14,,,,40,20\r\n\r\nOK\r\n",
    "AT+CPBR=1,250\r\r\n+CPBR: 1,\"79161234501\",145,\"0410043D043D0430\"\r\n"
    "\r\n+CPBR: 2,\"84951234567\",129,\"0042006F0062\"\r\n\r\nOK\r\n",
    "\r\n+CPBR: 1, \"79161234501\", 145, \"0410043D043D0430\", \"24/05/17\", "
    "\"09:12:40\"\r\n\r\nOK\r\n",
    "\r\n+CPBR: 3,\"+79161234503\",145,\"\x04\x10\x04\x3D\x04\x3D\x04\x30\"\r\n\r\nOK\r\n",
    "\n\r+CME ERROR: 22\n\r",
    "\rRING\r\r+CMTI: \"SM\",1\r\rOK\r",
    "\nMTK1\n\nOK\n",
    "at+cgmi\r\r\nMTK1\r\n\r\nOK\r\n",
    "\r\n+CREG: 1\r\n\r\n+CREG: 1\r\n\r\n+CREG: 1",
};

QList<QByteArray> replies(const QList<Sample>& samples) {
    QList<QByteArray> out = builtInReplies;
    for (const Sample& s : samples)
        out.append(onTheLine(s));
    return out;
}

QList<QByteArray> entries(const QList<Sample>& samples) {
    QList<QByteArray> out = {
        " 1,\"79161234501\",145,\"0410043D043D0430\"",
        " 2,\"84951234567\",129,\"0042006F0062\"",
        " 3, \"+7916\", 145, \"041F0435044204400020\", \"24/05/17\", \"09:12:40\"",
        " 4,\"\",,\"\"",
        " 5",
        " x,\"1\",129,\"0041\"",
        " 6,\"1\",abc,\"0041\"",
    };
    for (const Sample& s : samples) {
        for (const Token& t : s) {
            if (const qsizetype at = t.text.indexOf("+CPBR:"); at >= 0 && !t.fromHost)
                out.append(t.text.mid(at + 6));
        }
    }
    out.append(out.join('\n'));
    return out;
}

QList<QByteArray> names(const QList<Sample>& samples) {
    QList<QByteArray> out = {
        "0041",
        "00410042",
        "0041004",
        "004100420000"
        "0043",
        "041f",
        "042F",
        "20AC",
        "A\x04\x1F",
        "\x04\x10\x04\x30",
        "\x04",
        "D800DC00",
        "0",
    };
    static const QRegularExpression hex(uR"([0-9A-Fa-f]{8,})"_s);
    for (const Sample& s : samples) {
        for (const Token& t : s) {
            for (auto it = hex.globalMatch(QString::fromLatin1(t.text)); it.hasNext();)
                out.append(it.next().captured().toLatin1());
        }
    }
    return out;
}

QList<QByteArray> serial(const QList<Sample>& samples) {
    using namespace SerialScript;
    const QByteArray range = "\r\n+CPBR: (1-3),40,14\r\n\r\nOK\r\n";
    const QByteArray read = "\r\n+CPBR: 1,\"79161234501\",145,\"0410043D043D0430\"\r\n"
                            "\r\n+CPBR: 3,\"123\",129,\"0042\"\r\n\r\nOK\r\n";
    QList<QByteArray> out = {
        make({{At, "\r\nOK\r\n"}}),
        make({{ReadEntries, range + read}}),
        make({{ReadPhoneBook, "\r\nOK\r\n\r\nOK\r\n" + range + read}}),
        make({{ReadPhoneBook, "\r\nOK\r\n\r\nOK\r\n" + range + read.left(40)}}),
        make({{At, "\r\nOK\r\nlate\r"}, {Maker, "\nMTK1\r\n\r\nOK\r\n"}}),
        make({{HangUp, "\r\n+CPBR: 1,"}, {At, "\r\nOK\r\n"}}),
        make({{ClosedPort, "\r\nOK\r\n"}, {At, ""}}),
        make({{RangeQuery, "AT+CPBR=?\r" + range}, {RangeRead, read}}),
    };
    for (const Sample& s : samples) {
        const QByteArray first = s.first().fromHost ? s.first().text.toUpper() : QByteArray();
        const Action action = first.contains("CPBR=?")  ? RangeQuery
                              : first.contains("CPBR=") ? RangeRead
                              : first.contains("CGMI")  ? Maker
                                                        : At;
        out.append(make({{action, onTheLine(s)}}));
    }
    return out;
}

QList<QByteArray> commands(const QString& research) {
    QList<QByteArray> lines = {
        "AT",
        "ATE0",
        "ATE1",
        "AT+CMEE=1",
        "AT+CMEE=2",
        "AT+CSCS=\"UCS2\"",
        "AT+CSCS=\"HEX\"",
        "AT+CPBS=\"ME\"",
        "AT+CPBS=\"SM\"",
        "AT+CPBS=\"RC\"",
        "AT+CPBS?",
        "AT+CPBS=?",
        "AT+CPBR=?",
        "AT+CPBR=1,250",
        "AT+CPBR=1",
        "AT+CPBW=1,\"+79161234501\",145,\"0410043D043D0430\"",
        "AT+CPBW=2",
        "AT+CPBW=,\"123\",129,\"0041\"",
        "at+cgmi",
        "at+cgmm",
        "at+cgsn",
        "at+cgmr",
        "ati3",
        "at+cclk?",
        "at+cclk=\"24/05/17,09:12:40\"",
        "at+cclk=\"2024/05/17,09:12:40+12\"",
        "at+cbc",
        "at+csq",
        "at+cops?",
        "AT+COPS=3,0",
        "at+csca?",
        "AT+CSCA=\"+79168999100\",145",
        "at+ccfc=0,3,\"+79161234567\",145",
        "at+ccfc=4,2",
        "AT+CCFC=1,3,\"+49\",129,\"\",128,7",
        "AT+CMGF=1",
        "AT+CMGW=\"+79161234567\"",
        "AT+CREG=2",
        "AT+CREG?",
        "ATZ",
        "AT&F",
    };
    QFile file(research + u"/gammu-command-sequences.txt"_s);
    if (!research.isEmpty() && file.open(QIODevice::ReadOnly)) {
        static const QRegularExpression command(uR"(^\s+(AT\S*))"_s);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (const auto m = command.match(line); m.hasMatch())
                lines.append(m.captured(1).toLatin1());
        }
    }
    QList<QByteArray> out;
    // Option bytes: as they come, echo off with raw names, other range shapes.
    const QList<QByteArray> options = {QByteArray("\x00\x00", 2), "\x03\x01", "\x24\x02",
                                       "\x58\x05", "\x80\x07"};
    for (const QByteArray& o : options) {
        out.append(o + lines.join('\r') + '\r');
        out.append(o + "AT+CMGF=1\rAT+CMGW=\"+79161234567\"\rHello\rworld\x1A");
        out.append(o + "AT+CSCS=\"UCS2\"\rAT+CPBS=\"SM\"\rAT+CPBW=1,\"123\",129,\"0041\"\r"
                       "AT+CPBR=1,100\r");
    }
    for (qsizetype i = 0; i < lines.size(); i += 8)
        out.append(options[i % options.size()] + lines.mid(i, 8).join("\r\n") + "\r\n");
    return out;
}

// The simulated phone with the demo's phone books, call lists and network,
// its clock fixed, its echo off: the replies' lines as the channel hands
// them over.
HandsetEngine demoPhone(const HandsetOptions& options) {
    HandsetOptions quiet = options;
    quiet.echo = false;
    HandsetEngine engine(HandsetState::demo(), quiet);
    engine.setHostClock([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 12, 40)); });
    return engine;
}

// The entry texts of one memory's read, as the phone sends them.
QList<QByteArray> readOf(HandsetEngine& phone, const QByteArray& memory) {
    phone.execute("AT+CPBS=\"" + memory + '"');
    static const QRegularExpression range(uR"(\+CPBR:\s*\(?(\d+)-(\d+))"_s);
    const HandsetReply ranges = phone.execute("AT+CPBR=?");
    const auto m = range.match(QString::fromLatin1(ranges.lines.value(0)));
    if (!m.hasMatch())
        return {};
    const HandsetReply read =
        phone.execute("AT+CPBR=" + m.captured(1).toLatin1() + ',' + m.captured(2).toLatin1());
    QList<QByteArray> out;
    for (const QByteArray& line : read.lines) {
        if (line.startsWith("+CPBR:"))
            out.append(line.mid(6));
    }
    return out;
}

// Call-list entries (the text after "+CPBR:"), one seed per entry and one per
// list read: the program's own examples, the notes' call lists (samples 20
// and 21), and the simulator's three shapes of the call time, with and
// without blanks after the commas, names in UCS2 and in the raw form.
QList<QByteArray> calls(const QList<Sample>& samples) {
    QList<QByteArray> out = {
        " 7,12345,145,xAB,2006/01/02,10:11",
        " 2,555,abc,,x",
        " 3,555,129, ,09:00",
        " 4,555,129,x",
        " 4,555,129,",
        " 5",
        " 5,777",
        " x1,222,129,0042,t",
        "  9 , 777 ,129,0041,x",
    };
    for (const Sample& s : samples) {
        if (s.number != 20 && s.number != 21)
            continue;
        for (const Token& t : s) {
            if (const qsizetype at = t.text.indexOf("+CPBR:"); at >= 0 && !t.fromHost)
                out.append(t.text.mid(at + 6));
        }
    }
    for (const CallTimeShape shape :
         {CallTimeShape::TwoFields, CallTimeShape::OneField, CallTimeShape::None}) {
        for (const int quirks : {0, 1, 2, 3}) {
            HandsetOptions options;
            options.callTimeShape = shape;
            options.blankAfterComma = quirks & 1;
            options.rawNames = quirks & 2;
            HandsetEngine phone = demoPhone(options);
            phone.execute("AT+CSCS=\"UCS2\"");
            for (const QByteArray memory : {"RC", "LD", "MC"}) {
                const QList<QByteArray> read = readOf(phone, memory);
                if (read.isEmpty())
                    continue;
                out.append(read.first());
                out.append(read.join('\n'));
            }
        }
    }
    return out;
}

// Replies to the information poll's questions, their lines one a line: the
// program's own examples, the notes' identification, battery, signal,
// operator, message-centre and clock replies (samples 40 to 66), each line
// alone and each sample whole, and the simulator's answers to the poll.
QList<QByteArray> info(const QList<Sample>& samples) {
    QList<QByteArray> out = {
        "+CGMI: \"MTK1\"\r\nOK",
        "at+cgmi\r\nMTK1\r\nOK",
        "+CBC: 0,85\r\nOK",
        "85\r\nOK",
        "+CBC: x\r\nOK",
        "+COPS: 0,2,\"25001\"\r\nOK",
        "+COPS: 0,0,\"MEGAFON RUS\"\r\nOK",
        "+CSQ: 99,99\r\nOK",
        "+CSQ: 0,0\r\nOK",
        "+CSQ: 31,0\r\nOK",
        "+CSQ: 15\r\nOK",
        "+CSQ: x,0\r\nOK",
        "+CSCA: \"12345\",145\r\nOK",
        "+CSCA: \"12345\",129\r\nOK",
        "\r\n\r\nOK\r\n",
        "OK",
    };
    for (const Sample& s : samples) {
        if (s.number < 40 || s.number > 66)
            continue;
        QList<QByteArray> lines;
        for (const Token& t : s) {
            if (t.fromHost)
                continue;
            lines.append(t.text);
            out.append(t.text + "\r\nOK");
        }
        if (lines.size() > 1)
            out.append(lines.join("\r\n") + "\r\nOK");
    }
    for (const QByteArray format : {"", "AT+COPS=3,0", "AT+COPS=3,1"}) {
        HandsetEngine phone = demoPhone({});
        if (!format.isEmpty())
            phone.execute(format);
        for (const PhoneInfoQuery& query : PhoneInfoQueries) {
            const HandsetReply reply = phone.execute(QString::fromUtf16(query.command).toLatin1());
            out.append((reply.lines + QList<QByteArray>{reply.final}).join("\r\n"));
        }
    }
    return out;
}

// Kept message lists "msg.bin" as the program writes them: the demo's list
// (messages/demo/demo-messages.json, from which the build makes
// share/kelvor/demo-msg.bin), each folder's messages alone, an empty list,
// and one with an empty, a true and a false IsNew, a long text with line
// breaks and a code of no folder.
QList<QByteArray> messages(const QString& root) {
    struct Message {
        int mbox;
        QString sender, date, text;
        std::optional<bool> isNew;
    };
    QList<Message> demo;
    QFile file(QDir(root).filePath(u"messages/demo/demo-messages.json"_s));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray list =
            QJsonDocument::fromJson(file.readAll()).object().value(u"messages"_s).toArray();
        for (const QJsonValue& value : list) {
            const QJsonObject m = value.toObject();
            demo.append({m.value(u"mbox"_s).toInt(), m.value(u"sender"_s).toString(),
                         m.value(u"date"_s).toString(), m.value(u"text"_s).toString(),
                         m.value(u"isNew"_s).isBool()
                             ? std::optional<bool>(m.value(u"isNew"_s).toBool())
                             : std::nullopt});
        }
    }
    const QList<Message> odd = {
        {0, u"79161234501"_s, u"24/05/17,09:12:40+12"_s, u"Строка\r\n"_s.repeated(400),
         std::nullopt},
        {2, u"79265550011"_s, QString(), u"новое"_s, true},
        {3, u"+79104445566"_s, QString(), QString(), false},
        {7, QString(), QString(), u"x"_s, std::nullopt},
    };
    QList<QList<Message>> lists = {demo, {}, odd};
    for (const int mbox : {0, 1, 2, 3}) {
        QList<Message> folder;
        for (const Message& m : demo) {
            if (m.mbox == mbox)
                folder.append(m);
        }
        lists.append(folder);
    }

    QTemporaryDir dir;
    QList<QByteArray> out;
    for (const QList<Message>& list : lists) {
        MessageList table;
        table.open();
        for (const Message& m : list) {
            table.append();
            table.setInteger(MessageList::Mbox, m.mbox);
            table.setText(MessageList::Sender, m.sender);
            table.setText(MessageList::Date, m.date);
            table.setText(MessageList::Message, m.text);
            if (m.isNew)
                table.setBoolean(MessageList::IsNew, *m.isNew);
            table.post();
        }
        const QString path = dir.filePath(u"msg.bin"_s);
        table.save(path);
        QFile saved(path);
        if (saved.open(QIODevice::ReadOnly))
            out.append(saved.readAll());
    }
    return out;
}

QList<QByteArray> files(const QString& root, const QString& pattern) {
    const QFileInfo where(QDir(root).filePath(pattern));
    QList<QByteArray> out;
    const QDir dir = where.dir();
    for (const QString& name : dir.entryList({where.fileName()}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out.append(file.readAll());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString targets, root = u"."_s, research, out;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--targets"_s)
            targets = args[i + 1];
        else if (args[i] == u"--root"_s)
            root = args[i + 1];
        else if (args[i] == u"--research"_s)
            research = args[i + 1];
        else if (args[i] == u"--out"_s)
            out = args[i + 1];
    }
    QFile list(targets);
    if (out.isEmpty() || !list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: kelvor-fuzz-seeds --targets targets.tsv --root DIR "
                             "[--research DIR] --out DIR\n");
        return 2;
    }
    const QList<Sample> samples = researchSamples(research);
    for (const QByteArray& row : list.readAll().split('\n')) {
        const QList<QByteArray> fields = row.split('\t');
        if (fields.size() < 5)
            continue;
        const QString target = QString::fromUtf8(fields[0]);
        QList<QByteArray> seeds;
        for (const QByteArray& kind : fields[4].split(',')) {
            if (kind == "replies" || kind == "lines")
                seeds += replies(samples);
            else if (kind == "entries")
                seeds += entries(samples);
            else if (kind == "names")
                seeds += names(samples);
            else if (kind == "serial")
                seeds += serial(samples);
            else if (kind == "commands")
                seeds += commands(research);
            else if (kind == "calls")
                seeds += calls(samples);
            else if (kind == "info")
                seeds += info(samples);
            else if (kind == "messages")
                seeds += messages(root);
            else if (kind.startsWith("files:"))
                seeds += files(root, QString::fromUtf8(kind.mid(6)));
            else if (!kind.isEmpty()) {
                std::fprintf(stderr, "%s: unknown kind of seeds \"%s\"\n", fields[0].constData(),
                             kind.constData());
                return 2;
            }
        }
        const QDir dir(QDir(out).filePath(target));
        if (!dir.mkpath(u"."_s))
            return 1;
        for (const QByteArray& seed : std::as_const(seeds)) {
            const QString name = QString::fromLatin1(
                QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(16));
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size())
                return 1;
        }
        std::printf("%-14s %3lld seeds\n", fields[0].constData(), qlonglong(seeds.size()));
    }
    return 0;
}
