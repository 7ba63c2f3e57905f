// The channel over a real pseudo-terminal: the input scripts the far end of
// the line (the bytes a handset sends, a hang-up) and what the program does
// (single commands, the entry reader, a whole phone-book read). Whatever the
// far end sends, the channel must answer as it promises: a reply of whole
// lines ended by CR LF without the echo, "whole" only when a final line came,
// a closed port answered with "ERROR", a lost line closed, and the program's
// own output nothing but its commands.

#include "addressbook/AddressBook.h"
#include "addressbook/PhoneBookTransfer.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SerialScript.h"
#include "link/ReplyLines.h"
#include "link/TCOMPort.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The handset's side of the line: the master of a pty pair. Its own handle on
// the device side only counts what waits there to be read.
class FarEnd {
public:
    ~FarEnd() { close(); }

    void open() {
        close();
        if (::openpty(&m_master, &m_device, nullptr, nullptr, nullptr) != 0)
            Fuzz::fail("a pseudo-terminal can be opened", QString::fromLocal8Bit(strerror(errno)));
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        m_name = QString::fromLocal8Bit(::ttyname(m_device));
    }

    void close() {
        if (m_master >= 0)
            ::close(m_master);
        if (m_device >= 0)
            ::close(m_device);
        m_master = m_device = -1;
    }

    // The cable is pulled: the device side sees the line gone.
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    QString name() const { return m_name; }

    // Sends the bytes and waits until the device side holds them all, so that
    // what the program reads does not depend on the kernel's timing.
    void send(QByteArrayView bytes) {
        if (m_master < 0 || bytes.isEmpty())
            return;
        const int before = waiting();
        qsizetype at = 0;
        const QDeadlineTimer deadline(2000);
        while (at < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(m_master, bytes.data() + at, size_t(bytes.size() - at));
            if (n > 0)
                at += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                Fuzz::fail("the far end can write", QString::fromLocal8Bit(strerror(errno)));
            else
                QThread::usleep(100);
        }
        while (waiting() < before + at && !deadline.hasExpired())
            QThread::usleep(50);
    }

    // What the program wrote to the line since the last call.
    QByteArray drain() {
        QByteArray out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = m_master >= 0 ? ::read(m_master, buffer, sizeof buffer) : -1;
            if (n <= 0)
                return out;
            out.append(buffer, n);
        }
    }

private:
    int waiting() const {
        int n = 0;
        if (m_device < 0 || ::ioctl(m_device, FIONREAD, &n) != 0)
            return 0;
        return n;
    }

    int m_master = -1;
    int m_device = -1;
    QString m_name;
};

TCOMPort* port = nullptr;
FarEnd* farEnd = nullptr;
qint64 sentSinceOpen = 0;

void send(QByteArrayView bytes) {
    farEnd->send(bytes);
    sentSinceOpen += bytes.size();
}

void openLine() {
    farEnd->open();
    port->SetPort(farEnd->name());
    FUZZ_CHECK(port->Opened(), farEnd->name());
    sentSinceOpen = 0;
}

// Everything the program wrote is its commands: each ends with CR, none
// holds a line break of its own, whatever the handset sent.
void checkProgramOutput() {
    const QByteArray out = farEnd->drain();
    FUZZ_CHECK(!out.contains('\n'), QString::fromLatin1(out.toPercentEncoding()));
    FUZZ_CHECK(out.isEmpty() || out.endsWith('\r'), QString::fromLatin1(out.toPercentEncoding()));
    for (const QByteArray& command : out.split('\r')) {
        FUZZ_CHECK(command.isEmpty() || command.startsWith("AT") || command.startsWith("at"),
                   QString::fromLatin1(command.toPercentEncoding()));
    }
}

void exchange(const QString& command) {
    const bool wasOpen = port->Opened();
    QStringList lines{u"untouched"_s};
    QString reply;
    const bool whole = port->SendCommand(command, &lines, reply, 10);
    if (!wasOpen) {
        FUZZ_CHECK(reply == u"ERROR"_s && !whole && lines == QStringList{u"untouched"_s}, reply);
        return;
    }
    FUZZ_CHECK(reply.endsWith(u"\r\n"_s), reply);
    FUZZ_CHECK(reply.size() <= 2 * sentSinceOpen + 2, reply);
    QStringList replyLines = reply.split(u"\r\n"_s);
    replyLines.removeLast();
    for (const QString& line : std::as_const(replyLines)) {
        FUZZ_CHECK(line != command, reply);
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), reply);
    }
    if (whole)
        FUZZ_CHECK(replyLines.last() == u"OK"_s || replyLines.last() == u"ERROR"_s, reply);
    FUZZ_CHECK(lines == splitReplyLines(reply), reply);
}

void readEntries() {
    try {
        port->ReadEntries([](const QString& entry) {
            FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'), entry);
        });
    } catch (const EKelvorError&) {
    }
}

struct Kept {
    int no;
    QString name;
    bool operator==(const Kept&) const = default;
};

QList<Kept> records(const AddressBook& book) {
    QList<Kept> out;
    for (int row = 0; row < book.PhoneBook.recordCount(); ++row) {
        const MemRecord r = book.PhoneBook.recordAt(row);
        out.append({r.asInteger(AddressBook::No), r.asText(AddressBook::Name)});
    }
    return out;
}

void readPhoneBook() {
    AddressBook book;
    {
        AddressBook::LoadingScope loading(book);
        for (int no : {3, 7}) {
            book.PhoneBook.append();
            book.PhoneBook.setInteger(AddressBook::No, no);
            book.PhoneBook.setText(AddressBook::Name, u"Запись %1"_s.arg(no));
            book.PhoneBook.post();
        }
    }
    book.MaxNo = 7;
    const QList<Kept> before = records(book);
    NullProgress progress;
    QString error;
    try {
        ReadPhoneBook(*port, book, 0, progress);
    } catch (const EKelvorError& e) {
        error = e.message();
    }
    FUZZ_CHECK(!book.Loading, error);
    FUZZ_CHECK(book.PhoneBook.state() == MemTable::State::Browse, error);
    FUZZ_CHECK(!book.PhoneBook.updatesSuspended(), error);
    FUZZ_CHECK(book.MaxNo >= book.highestShownNo(), error);
    // Selections refused: the panel keeps what it showed.
    if (error == u"Не могу установить кодировку UCS2 для чтения записной книжки"_s ||
        error == u"Ошибка при выборе адресной книги"_s)
        FUZZ_CHECK(records(book) == before, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    // A channel that opened nothing yet: no keep-alive on the way in.
    port = new TCOMPort(u"/nonexistent/kelvor-fuzz"_s, 9600);
    // A silent far end ends a read of the entry reader within this time.
    port->SetExchangeLimits(64 * 1024, 40);
    farEnd = new FarEnd;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<SerialScript::Step> steps = SerialScript::parse(Fuzz::input(data, size));
    {
        // Held: the keep-alive stays out of the script, also when a line opens.
        const TCOMPort::Hold hold(*port);
        openLine();
        for (const SerialScript::Step& step : steps) {
            if (step.action != SerialScript::ClosedPort)
                send(step.bytes);
            switch (step.action) {
            case SerialScript::At:
                exchange(u"AT"_s);
                break;
            case SerialScript::RangeQuery:
                exchange(u"AT+CPBR=?"_s);
                break;
            case SerialScript::RangeRead:
                exchange(u"AT+CPBR=1,250"_s);
                break;
            case SerialScript::Maker:
                exchange(u"at+cgmi"_s);
                break;
            case SerialScript::ReadEntries:
                readEntries();
                break;
            case SerialScript::ReadPhoneBook:
                readPhoneBook();
                break;
            case SerialScript::HangUp:
                farEnd->hangUp();
                for (int i = 0; i < 3 && port->Opened(); ++i)
                    exchange(u"AT"_s);
                FUZZ_CHECK(!port->Opened(), u"the line is still open after a hang-up"_s);
                exchange(u"AT"_s);
                openLine();
                break;
            case SerialScript::ClosedPort:
                port->ClosePort();
                exchange(u"AT"_s);
                openLine();
                send(step.bytes);
                break;
            case SerialScript::ActionCount:
                break;
            }
            checkProgramOutput();
        }
        port->ClosePort();
        farEnd->close();
    }
    // Late notices of the closed line, with nothing left to act on.
    QCoreApplication::processEvents();
    return 0;
}
