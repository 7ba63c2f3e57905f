// The simulated handset's command engine, fed the bytes a client sends in
// pieces of every size, with its manners chosen by the input. Whatever it
// is sent, its state stays one it can keep: saved to its state file and
// loaded back it is the same phone, every slot within its memory's range and
// limits, every stored message within the message memory.

#include "fuzz/FuzzSupport.h"
#include "sim/HandsetEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

HandsetOptions optionsFrom(quint8 a, quint8 b) {
    HandsetOptions o;
    o.echo = !(a & 0x01);
    o.rawNames = a & 0x02;
    o.blankAfterComma = a & 0x04;
    o.echoOtherCase = a & 0x08;
    o.rangeShape = RangeShape(((a >> 4) & 0x07) % 6);
    if (a & 0x80)
        o.refusedMemories = QStringList{u"SM"_s};
    o.callTimeShape = CallTimeShape(b % 3);
    return o;
}

void checkEntries(const HandsetState& before, const HandsetState& now) {
    for (auto m = now.memories.cbegin(); m != now.memories.cend(); ++m) {
        const PhoneMemory old = before.memories.value(m.key());
        FUZZ_CHECK(m->capacity == old.capacity, m.key());
        for (auto e = m->entries.cbegin(); e != m->entries.cend(); ++e) {
            FUZZ_CHECK(e.key() >= 1 && e.key() <= m->capacity, m.key());
            if (old.entries.value(e.key()) == *e && old.entries.contains(e.key()))
                continue;
            // Written by a client: within the memory's limits.
            FUZZ_CHECK(e->name.size() <= m->maxNameLength, e->name);
            FUZZ_CHECK(e->number.size() - (e->number.startsWith(u'+') ? 1 : 0) <=
                           m->maxNumberLength,
                       e->number);
            FUZZ_CHECK(e->type >= 0 && e->type <= 255, e->number);
        }
    }
    for (auto s = now.messages.cbegin(); s != now.messages.cend(); ++s)
        FUZZ_CHECK(s.key() >= 1 && s.key() <= now.messageCapacity, s->number);
}

// The phone as its state file keeps it: written, read back, the same.
void checkKept(const HandsetState& state) {
    const QByteArray file = QJsonDocument(state.toJson()).toJson();
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(file, &parsed);
    FUZZ_CHECK(parsed.error == QJsonParseError::NoError, parsed.errorString());
    QString error;
    const std::optional<HandsetState> back = HandsetState::fromJson(doc.object(), &error);
    FUZZ_CHECK(back.has_value(), error);
    FUZZ_CHECK(*back == state, QString::fromUtf8(file));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const HandsetState demo = HandsetState::demo();
    HandsetEngine engine(demo, optionsFrom(data[0], data[1]));
    engine.setHostClock([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 12, 40)); });

    const QByteArrayView bytes = Fuzz::input(data + 2, size - 2);
    Fuzz::Pieces pieces(data[1], 16);
    HandsetState before = engine.state();
    quint64 revision = engine.revision();
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = qMin<qsizetype>(pieces.next(), bytes.size() - at);
        const QList<HandsetReply> replies = engine.feed(bytes.sliced(at, n));
        at += n;
        for (const HandsetReply& r : replies) {
            FUZZ_CHECK(r.received.size() <= HandsetEngine::maxLineLength + 1,
                       QString::number(r.received.size()));
            (void)r.bytes();
        }
        FUZZ_CHECK(engine.errorMode() >= 0 && engine.errorMode() <= 2, QString());
        FUZZ_CHECK(engine.state().memories.contains(engine.selectedMemory()),
                   engine.selectedMemory());
        if (engine.revision() == revision)
            continue;
        revision = engine.revision();
        checkEntries(before, engine.state());
        before = engine.state();
    }
    if (engine.revision() > 0)
        checkKept(engine.state());
    return 0;
}
