// How long the handset information poll takes against the simulated handset
// on a pseudo-terminal at 115200 bit/s with 20 ms before each answer, next to
// the physical limit of the line: the bytes the phone sends (echoes
// included) at the line rate plus the delay of each of the ten round trips.
//
//   bench_phoneinfo [--polls N]   (default 5)
#include "bench/BenchPhone.h"
#include "link/TCOMPort.h"
#include "phoneinfo/PhoneInfoPoll.h"
#include "platform/ProgressSink.h"

#include <QCoreApplication>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr int LineRate = 11520; // bytes per second: 115200 bit/s
constexpr int Delay = 20;       // ms before each answer

class CountedRows final : public PhoneInfoRows {
public:
    void setText(PhoneInfoItem, const QString&) override { ++rows; }
    void setBatteryLevel(int) override { ++rows; }
    int rows = 0;
};

// The bytes the phone sends for the ten questions: each echo (the command and
// its CR) and each reply as it came, every line with its CR LF.
qint64 lineBytes(TCOMPort& port) {
    qint64 bytes = 0;
    for (const PhoneInfoQuery& query : PhoneInfoQueries) {
        const QString command = QString::fromUtf16(query.command);
        bytes += command.size() + 1 + port.SendCommand(command).size();
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(u"--polls"_s);
    const int polls = at >= 0 && at + 1 < args.size() ? qMax(1, args.at(at + 1).toInt()) : 5;

    Phone phone(HandsetState::demo(), LineRate, Delay);
    TCOMPort port(phone.port(), 115200);
    if (!port.Connected())
        qFatal("the simulated handset does not answer");
    const qint64 bytes = lineBytes(port);
    const double limit = double(bytes) / LineRate + PhoneInfoQueries.size() * Delay / 1000.0;

    print("handset information poll against the simulated demo phone on a pty\n");
    print("throttled: %d bytes/s (115200 bit/s), %d ms before each answer\n", LineRate, Delay);
    print("limit: %lld bytes / %d bytes/s + %d round trips x %d ms = %.3f s\n", qlonglong(bytes),
          LineRate, int(PhoneInfoQueries.size()), Delay, limit);
    print("no peer: gammu has no command that asks these ten questions\n");

    QList<double> times;
    for (int i = 0; i < polls; ++i) {
        NullProgress progress;
        CountedRows rows;
        const double s = seconds([&] { PollPhoneInfo(port, nullptr, progress, rows); });
        if (rows.rows != int(PhoneInfoQueries.size()))
            qFatal("the poll filled %d rows", rows.rows);
        times << s;
        print("poll %d: %.3f s, ours/limit %.3f\n", i + 1, s, s / limit);
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    print("median of %d polls: %.3f s, ours/limit %.3f (goal: within 1.05)\n", polls, median,
          median / limit);
    return 0;
}
