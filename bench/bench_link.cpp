// How fast the AT channel reads a phone book, against the simulated handset on
// a pseudo-terminal: our time next to the physical limit of the line, next to
// Debian's gammu reading the same phone in the same run, and the round trips
// per second of the bare exchange.
//
//   bench_link [--gammu-10000] [--no-gammu] [--quick]   (--quick: 250 and 1000 entries only)
#include "bench/BenchPhone.h"
#include "link/HandsetText.h"
#include "link/TCOMPort.h"
#include "sim/HandsetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

constexpr int LineRate = 11520; // bytes per second: 115200 bit/s
constexpr int Delay = 20;       // ms before each answer

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct OurRead {
    double seconds = 0;
    double cpu = 0;
    qint64 lineBytes = 0; // sent by the phone for the two commands
    int entries = 0;
};

OurRead readWithChannel(Phone& phone) {
    OurRead r;
    TCOMPort port(phone.port(), 115200);
    if (!port.Connected())
        qFatal("the simulated handset does not answer");
    port.SendCommand(u"AT+CSCS=\"UCS2\""_s);
    port.SendCommand(u"AT+CPBS=\"ME\""_s);
    // What the line carries: every byte of a reply but the echo, which is the
    // command and its CR.
    const QString query = u"AT+CPBR=?"_s;
    const QString range = port.SendCommand(query);

    qint64 entryBytes = 0;
    QElapsedTimer clock;
    const double cpu0 = threadCpuSeconds();
    clock.start();
    const int last = port.ReadEntries([&](const QString& entry) {
        ++r.entries;
        entryBytes += 2 + 6 + entry.size() + 2; // CR LF, "+CPBR:", the rest, CR LF
    });
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = threadCpuSeconds() - cpu0;
    const QString read = u"AT+CPBR=1,"_s + QString::number(last);
    r.lineBytes += range.size() + query.size() + 1 + read.size() + 1 + entryBytes + 6;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString gammu =
        args.contains(u"--no-gammu"_s) ? QString() : QStandardPaths::findExecutable(u"gammu"_s);
    const bool gammuLarge = args.contains(u"--gammu-10000"_s);
    const QList<int> sizes =
        args.contains(u"--quick"_s) ? QList<int>{250, 1000} : QList<int>{250, 1000, 10000};

    print("AT channel against the simulated handset on a pty\n");
    print("throttled: %d bytes/s (115200 bit/s), %d ms before each answer\n", LineRate, Delay);
    for (const int n : sizes) {
        Phone phone(phoneWith(n), LineRate, Delay);
        const OurRead ours = readWithChannel(phone);
        const double limit = double(ours.lineBytes) / LineRate + 2 * Delay / 1000.0;
        print("ReadEntries %5d entries: ours %8.3f s, limit %8.3f s (%lld bytes, 2 round trips), "
              "ours/limit %.3f, %d entries read\n",
              n, ours.seconds, limit, qlonglong(ours.lineBytes), ours.seconds / limit,
              ours.entries);
        if (gammu.isEmpty() || (n > 1000 && !gammuLarge)) {
            print("  gammu getallmemory ME: not run%s\n",
                  gammu.isEmpty() ? " (no gammu)" : " (--gammu-10000 runs it)");
            continue;
        }
        const GammuRead g = readWithGammu(phone, gammu);
        if (g.seconds < 0) {
            print("  gammu getallmemory ME: %s\n", qPrintable(g.problem));
            continue;
        }
        print("  gammu getallmemory ME: %8.3f s, %d entries read, gammu/ours %.1f\n", g.seconds,
              g.entries, g.seconds / ours.seconds);
    }

    print("unthrottled: no line rate, no delay\n");
    for (const int n : sizes) {
        Phone phone(phoneWith(n), 0, 0);
        const OurRead ours = readWithChannel(phone);
        print("ReadEntries %5d entries: %8.3f s, %6.2f us per entry, thread CPU %6.2f us per "
              "entry, %d entries read\n",
              n, ours.seconds, ours.seconds * 1e6 / n, ours.cpu * 1e6 / n, ours.entries);
    }

    {
        Phone phone(phoneWith(10), 0, 0);
        TCOMPort port(phone.port(), 115200);
        int trips = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            if (!IsOK(port.SendCommand(u"AT"_s)))
                qFatal("AT was not answered");
            ++trips;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        print("round trips of \"AT\" on an undelayed pty: %.0f per second (%.1f us each)\n",
              trips / seconds, seconds * 1e6 / trips);
    }
    return 0;
}
