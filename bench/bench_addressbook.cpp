// How fast the address book moves between the table and the handset, and
// between the table and a file. Against the simulated handset on a
// pseudo-terminal: our time next to the physical limit of the line (the bytes
// the phone sends at the line rate, plus the delay before each answer) and,
// for reading, next to Debian's gammu reading the same phone in the same run.
//
//   bench_addressbook [--no-gammu] [--csv-lines N]
#include "addressbook/AddressBook.h"
#include "addressbook/CsvAddressBook.h"
#include "addressbook/PhoneBookTransfer.h"
#include "bench/BenchPhone.h"
#include "link/TCOMPort.h"
#include "platform/ProgressSink.h"
#include "sim/HandsetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

constexpr int LineRate = 11520; // bytes per second: 115200 bit/s
constexpr int Delay = 20;       // ms before each answer

// What the phone answered to the commands it received: each command replayed
// on an unthrottled twin that starts from the same state (SendCommand returns
// the reply byte for byte, without the echo). The limit is the reply bytes at
// the line rate plus the delay before each answer.
struct LineCost {
    qint64 bytes = 0;
    int commands = 0;
    int rate = 0; // bytes per second; 0: the pty's own speed
    double limit() const {
        return (rate > 0 ? double(bytes) / rate : 0.0) + commands * Delay / 1000.0;
    }
};

LineCost lineCost(const HandsetState& initial, const QStringList& commands, int rate) {
    Phone twin(initial, 0, 0);
    TCOMPort port(twin.port(), 115200);
    LineCost cost;
    cost.rate = rate;
    for (const QString& command : commands) {
        if (command == u"AT"_s)
            continue; // keep-alives are not part of the work
        cost.bytes += port.SendCommand(command).size();
        ++cost.commands;
    }
    return cost;
}

void printAgainstLimit(const char* what, int n, double ours, const LineCost& cost) {
    print("%s %5d: ours %7.3f s, limit %7.3f s (%lld bytes, %d round trips), ours/limit %.3f\n",
          what, n, ours, cost.limit(), qlonglong(cost.bytes), cost.commands, ours / cost.limit());
}

void benchRead(int n, const QString& gammu) {
    Phone phone(phoneWith(n), LineRate, Delay);
    TCOMPort port(phone.port(), 115200);
    if (!port.Connected())
        qFatal("the simulated handset does not answer");
    phone.server.clearCommandsReceived();
    AddressBook book;
    NullProgress progress;
    const double ours = seconds([&] { ReadPhoneBook(port, book, 0, progress); });
    if (book.PhoneBook.recordCount() != n)
        qFatal("read %d records of %d", book.PhoneBook.recordCount(), n);
    printAgainstLimit("ReadPhoneBook ME, entries", n, ours,
                      lineCost(phone.initial, phone.server.commandsReceived(), LineRate));
    port.ClosePort();
    if (gammu.isEmpty()) {
        print("  gammu getallmemory ME: not run (no gammu)\n");
        return;
    }
    const GammuRead g = readWithGammu(phone, gammu);
    if (g.seconds < 0)
        print("  gammu getallmemory ME: %s\n", qPrintable(g.problem));
    else
        print("  gammu getallmemory ME: %7.3f s, %d entries read, gammu/ours %.1f\n", g.seconds,
              g.entries, g.seconds / ours);
}

// A table as a read leaves it, with every record then edited by the user.
void fillChanged(AddressBook& book, int n) {
    MemTable& t = book.PhoneBook;
    {
        AddressBook::LoadingScope loading(book);
        for (int i = 1; i <= n; ++i) {
            t.append();
            t.setInteger(AddressBook::No, i);
            t.setText(AddressBook::Name, nameOf(i));
            t.setText(AddressBook::Phone, u"8495"_s + QString::number(2000000 + i));
            t.setInteger(AddressBook::Flags, AddressBook::LocalType);
            t.post();
        }
    }
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.setText(AddressBook::Name, u"Правка "_s + QString::number(t.asInteger(AddressBook::No)));
        t.post();
    }
    book.MaxNo = n;
}

void benchWrite(int n, bool wholeRange) {
    // The phone holds every slot; the table has every other record, so a
    // synchronisation writes half the slots and erases the rest.
    Phone phone(phoneWith(n), 0, Delay);
    TCOMPort port(phone.port(), 115200);
    AddressBook book;
    fillChanged(book, n);
    if (wholeRange) {
        MemTable& t = book.PhoneBook;
        for (int i = 2; i <= n; i += 2) {
            t.locate(AddressBook::No, i);
            t.remove();
        }
    }
    phone.server.clearCommandsReceived();
    NullProgress progress;
    const double ours = seconds([&] { WritePhoneBook(port, book, 0, wholeRange, progress); });
    const int stored = int(phone.server.state().memories[u"ME"_s].entries.size());
    if (stored != (wholeRange ? (n + 1) / 2 : n))
        qFatal("the phone holds %d entries afterwards", stored);
    printAgainstLimit(wholeRange ? "WritePhoneBook synchronise, slots"
                                 : "WritePhoneBook changed, records",
                      n, ours, lineCost(phone.initial, phone.server.commandsReceived(), 0));
}

void benchCsv(int lines) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.csv"_s);
    AddressBook book;
    fillChanged(book, lines);
    NullProgress progress;
    const double save = seconds([&] { SaveToCsv(book, path, progress); });
    print("SaveToCsv   %6d lines: %6.3f s (%lld bytes)\n", lines, save,
          qlonglong(QFileInfo(path).size()));

    AddressBook loaded;
    const double load = seconds([&] { LoadFromCsv(loaded, path, progress); });
    if (loaded.PhoneBook.recordCount() != lines)
        qFatal("loaded %d records of %d", loaded.PhoneBook.recordCount(), lines);
    print("LoadFromCsv %6d lines: %6.3f s into an empty table\n", lines, load);
    const double merge = seconds([&] { LoadFromCsv(loaded, path, progress); });
    print("LoadFromCsv %6d lines: %6.3f s merged into a table holding them all\n", lines, merge);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString gammu =
        args.contains(u"--no-gammu"_s) ? QString() : QStandardPaths::findExecutable(u"gammu"_s);
    int csvLines = 100000;
    if (const qsizetype at = args.indexOf(u"--csv-lines"_s); at >= 0 && at + 1 < args.size())
        csvLines = args.at(at + 1).toInt();

    print("address book against the simulated handset on a pty\n");
    print("reading: %d bytes/s (115200 bit/s), %d ms before each answer\n", LineRate, Delay);
    for (const int n : {250, 1000})
        benchRead(n, gammu);
    print("writing: the pty's own speed, %d ms before each answer\n", Delay);
    benchWrite(250, false);
    benchWrite(250, true);
    print("address-book files (goal: under 1 s each)\n");
    benchCsv(csvLines);
    return 0;
}
