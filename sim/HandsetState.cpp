/*
 * Turns the simulated phone's state into JSON and back, and reads and writes it as a file.
 * fromJson starts from empty(), so any section, field or memory the JSON leaves out keeps its
 * default. It reads each section through Reader objects that share one error string: the first
 * problem wins, carrying its dotted path, and the loops stop once it is set. load and save wrap
 * this with file and parse errors, each prefixed with the file path, while toJson writes every
 * field back under the keys fromJson reads. demo builds the bundled phone from a compiled-in
 * resource and ends the process if it cannot.
 */
#include "sim/HandsetState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// The one format used both to write and to parse call times; it has no zone part, so a time reads
// back as local time.
const QString timeFormat = u"yyyy-MM-ddTHH:mm:ss"_s;

// Reads one JSON object field by field; the first problem is kept with its path.
class Reader {
public:
    // error must not be null, as failed() dereferences it; several readers usually share one
    // string, and an empty path means the top level.
    Reader(const QJsonObject& object, QString path, QString* error)
        : m_object(object)
        , m_path(std::move(path))
        , m_error(error) {}

    // Reports a failure of any reader sharing the string, not only this one, which is what lets
    // callers stop a whole loop.
    bool failed() const { return !m_error->isEmpty(); }

    // Only the first problem is kept. With path "memories.SM" and key "capacity" the text becomes
    // "memories.SM.capacity: " followed by what.
    void fail(const QString& key, const QString& what) {
        if (failed())
            return;
        *m_error = (m_path.isEmpty() ? key : m_path + u'.' + key) + u": "_s + what;
    }

    QString path(const QString& key) const { return m_path.isEmpty() ? key : m_path + u'.' + key; }

    // An absent key leaves out untouched, so the caller's default survives; a present value that
    // is not a string (null, a number) is an error.
    void text(const QString& key, QString& out) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return;
        if (!v.isString())
            return fail(key, u"must be a text"_s);
        out = v.toString();
    }

    // Checks through the 64-bit reader. out seeds the wide value, so on an absent key or a failure
    // the cast gives back the old int, and the bounds the callers pass all fit an int.
    void integer(const QString& key, int& out, qint64 low, qint64 high) {
        qint64 wide = out;
        integer64(key, wide, low, high);
        out = int(wide);
    }

    // A whole number in the low..high range, both ends included. 3 and 3.0 pass, 3.5 fails because
    // qint64(3.5) is 3, and "3" fails as it is not a JSON number.
    void integer64(const QString& key, qint64& out, qint64 low, qint64 high) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return;
        // The fallback 0.5 is not whole, so a non-number also fails the comparison below.
        const double d = v.toDouble(0.5);
        if (!v.isDouble() || d != double(qint64(d)))
            return fail(key, u"must be a whole number"_s);
        // With low 0 and high 100, the value 101 gives "must be between 0 and 100".
        if (qint64(d) < low || qint64(d) > high)
            return fail(key, u"must be between %1 and %2"_s.arg(low).arg(high));
        out = qint64(d);
    }

    // Only JSON true or false; 0, 1 and "true" are errors.
    void boolean(const QString& key, bool& out) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            return;
        if (!v.isBool())
            return fail(key, u"must be true or false"_s);
        out = v.toBool();
    }

    // An absent key gives an empty object, so a Reader over it finds nothing and every default
    // stays; a value of the wrong kind fails and also yields an empty object.
    QJsonObject object(const QString& key) {
        const QJsonValue v = m_object.value(key);
        if (!v.isUndefined() && !v.isObject())
            fail(key, u"must be an object"_s);
        return v.toObject();
    }

    // Same rule as object(): absent or wrong gives an empty list, the latter with an error.
    QJsonArray array(const QString& key) {
        const QJsonValue v = m_object.value(key);
        if (!v.isUndefined() && !v.isArray())
            fail(key, u"must be a list"_s);
        return v.toArray();
    }

private:
    QJsonObject m_object;
    QString m_path;
    QString* m_error;
};

// Slot counts and length limits a memory has before the JSON changes them: ME 250 slots, SM 100
// with 20-digit numbers, and every other name (the call lists) 20.
PhoneMemory defaultMemory(const QString& name) {
    PhoneMemory m;
    if (name == u"ME"_s) {
        m.capacity = 250;
        m.maxNumberLength = 40;
        m.maxNameLength = 30;
    } else if (name == u"SM"_s) {
        m.capacity = 100;
        m.maxNumberLength = 20;
        m.maxNameLength = 14;
    } else {
        m.capacity = 20;
        m.maxNumberLength = 40;
        m.maxNameLength = 14;
    }
    return m;
}

// Reads one memory's limits, then its entries into memory.entries, which the caller has emptied.
// The limits come first so each entry's slot range uses the capacity given in the same object:
// capacity 5 makes index 6 fail. Stops at the first problem, leaving entries already read in
// place.
void readMemory(const QString& name, const QJsonObject& json, PhoneMemory& memory, QString* error) {
    const QString path = u"memories."_s + name;
    Reader r(json, path, error);
    r.integer(u"capacity"_s, memory.capacity, 0, 100000);
    r.integer(u"maxNumberLength"_s, memory.maxNumberLength, 0, 1000);
    r.integer(u"maxNameLength"_s, memory.maxNameLength, 0, 1000);
    const QJsonArray entries = r.array(u"entries"_s);
    // A bad limit or a non-list entries value ends this memory here.
    if (r.failed())
        return;
    const bool callList = HandsetState::isCallList(name);
    for (qsizetype i = 0; i < entries.size() && !r.failed(); ++i) {
        const QString entryPath = path + u".entries["_s + QString::number(i) + u']';
        // Reported by hand because a Reader needs an object; the error is written directly, which
        // is only reached while it is still empty, given the loop condition.
        if (!entries.at(i).isObject()) {
            *error = entryPath + u": must be an object"_s;
            return;
        }
        Reader e(entries.at(i).toObject(), entryPath, error);
        int index = 0;
        PhoneBookEntry entry;
        QString time;
        e.integer(u"index"_s, index, 1, memory.capacity);
        // index has no default: when absent, integer() leaves 0 without any range check, so the
        // missing key is reported here, e.g. "memories.SM.entries[0].index: is missing".
        if (!entries.at(i).toObject().contains(u"index"_s))
            e.fail(u"index"_s, u"is missing"_s);
        e.text(u"number"_s, entry.number);
        e.integer(u"type"_s, entry.type, 0, 255);
        e.text(u"name"_s, entry.name);
        e.text(u"time"_s, time);
        if (e.failed())
            return;
        // An empty or absent time means no call time; a non-empty one is refused outside RC, LD
        // and MC, and must match timeFormat exactly.
        if (!time.isEmpty()) {
            if (!callList)
                return e.fail(u"time"_s, u"only call lists have call times"_s);
            entry.time = QDateTime::fromString(time, timeFormat);
            if (!entry.time.isValid())
                return e.fail(u"time"_s, u"must look like 2024-05-17T12:34:56"_s);
        }
        // Two entries for one slot are an error rather than the later one winning.
        if (memory.entries.contains(index))
            return e.fail(u"index"_s, u"slot %1 is used twice"_s.arg(index));
        memory.entries.insert(index, entry);
    }
}

} // namespace

// Also the list fromJson checks memory keys against.
QStringList HandsetState::memoryNames() {
    return {u"ME"_s, u"SM"_s, u"RC"_s, u"LD"_s, u"MC"_s};
}

bool HandsetState::isCallList(const QString& memory) {
    return memory == u"RC"_s || memory == u"LD"_s || memory == u"MC"_s;
}

// Every known memory with its default limits and no entries; all other fields keep the struct
// defaults.
HandsetState HandsetState::empty() {
    HandsetState s;
    for (const QString& name : memoryNames())
        s.memories.insert(name, defaultMemory(name));
    return s;
}

// A missing resource or a state that fromJson refuses ends the process through qFatal, so a return
// always carries a state fromJson accepted.
HandsetState HandsetState::demo() {
    QFile file(u":/kelvor-sim/demo-phone.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the built-in demo phone is missing from the simulator");
    QString error;
    const auto state = fromJson(QJsonDocument::fromJson(file.readAll()).object(), &error);
    if (!state)
        qFatal("the built-in demo phone is damaged: %s", qPrintable(error));
    return *state;
}

// Builds the state on top of empty(). Every Reader writes into problem; the loops test it and stop
// at the first error, and only then is it copied to *error (when error is given) and nullopt
// returned, so a half-read state is never handed out.
std::optional<HandsetState> HandsetState::fromJson(const QJsonObject& json, QString* error) {
    QString problem;
    HandsetState s = empty();
    Reader r(json, QString(), &problem);

    // The identity fields go through their own reader so errors read as "identity.model: ...",
    // while a non-object identity fails on the top-level reader.
    const QJsonObject identity = r.object(u"identity"_s);
    Reader id(identity, u"identity"_s, &problem);
    id.text(u"manufacturer"_s, s.identity.manufacturer);
    id.text(u"model"_s, s.identity.model);
    id.text(u"imei"_s, s.identity.imei);
    id.text(u"firmware"_s, s.identity.firmware);
    id.text(u"ati3"_s, s.identity.ati3);
    id.text(u"imsi"_s, s.identity.imsi);

    // The offset bound is 100 * 366 * 86400 = 3,162,240,000 seconds, beyond int, hence integer64;
    // zone runs from -96 to 96 quarter hours, up to 24 hours either way.
    Reader clock(r.object(u"clock"_s), u"clock"_s, &problem);
    clock.integer64(u"offsetSeconds"_s, s.clockOffsetSeconds, -maxClockOffsetSeconds,
                    maxClockOffsetSeconds);
    clock.integer(u"zone"_s, s.clockZone, -96, 96);

    Reader battery(r.object(u"battery"_s), u"battery"_s, &problem);
    battery.integer(u"status"_s, s.batteryStatus, 0, 3);
    battery.integer(u"level"_s, s.batteryLevel, 0, 100);

    Reader signal(r.object(u"signal"_s), u"signal"_s, &problem);
    signal.integer(u"rssi"_s, s.signalRssi, 0, 99);
    signal.integer(u"ber"_s, s.signalBer, 0, 99);

    Reader network(r.object(u"network"_s), u"network"_s, &problem);
    network.boolean(u"registered"_s, s.registered);
    network.text(u"operatorCode"_s, s.operatorCode);
    network.text(u"operatorName"_s, s.operatorName);
    // -1 is allowed as the value for no access technology.
    network.integer(u"accessTechnology"_s, s.accessTechnology, -1, 7);
    network.text(u"locationArea"_s, s.locationArea);
    network.text(u"cellId"_s, s.cellId);

    Reader centre(r.object(u"messageCentre"_s), u"messageCentre"_s, &problem);
    centre.text(u"number"_s, s.messageCentre);
    centre.integer(u"type"_s, s.messageCentreType, 0, 255);

    // Only the memories named here are replaced; the rest keep their empty defaults. Limits not
    // given keep the defaultMemory values, since readMemory starts from the existing struct.
    const QJsonObject memories = r.object(u"memories"_s);
    for (auto it = memories.begin(); it != memories.end() && problem.isEmpty(); ++it) {
        // An unknown key stops everything and lists the known names: "memories.XX: unknown memory
        // (known: ME, SM, RC, LD, MC)".
        if (!memoryNames().contains(it.key())) {
            problem = u"memories."_s + it.key() + u": unknown memory (known: "_s +
                      memoryNames().join(u", "_s) + u')';
            break;
        }
        if (!it.value().isObject()) {
            problem = u"memories."_s + it.key() + u": must be an object"_s;
            break;
        }
        PhoneMemory& memory = s.memories[it.key()];
        memory.entries.clear();
        readMemory(it.key(), it.value().toObject(), memory, &problem);
    }

    // Each forwarding needs its reason, 0 to 3, given once; reason starts at -1 and the contains
    // check reports it missing. An active forwarding without a number is refused. Each check runs
    // only while nothing has failed, and a failed entry is never inserted.
    const QJsonArray forwarding = r.array(u"forwarding"_s);
    for (qsizetype i = 0; i < forwarding.size() && problem.isEmpty(); ++i) {
        const QString path = u"forwarding["_s + QString::number(i) + u']';
        if (!forwarding.at(i).isObject()) {
            problem = path + u": must be an object"_s;
            break;
        }
        Reader f(forwarding.at(i).toObject(), path, &problem);
        int reason = -1;
        Forwarding fw;
        f.integer(u"reason"_s, reason, 0, 3);
        if (!forwarding.at(i).toObject().contains(u"reason"_s))
            f.fail(u"reason"_s, u"is missing"_s);
        f.boolean(u"active"_s, fw.active);
        f.text(u"number"_s, fw.number);
        f.integer(u"type"_s, fw.type, 0, 255);
        // The JSON keys "class" and "time" map to classes and noReplySeconds.
        f.integer(u"class"_s, fw.classes, 1, 255);
        f.integer(u"time"_s, fw.noReplySeconds, 1, 30);
        if (!f.failed() && fw.active && fw.number.isEmpty())
            f.fail(u"number"_s, u"an active forwarding needs a number"_s);
        if (!f.failed() && s.forwarding.contains(reason))
            f.fail(u"reason"_s, u"reason %1 is given twice"_s.arg(reason));
        if (!f.failed())
            s.forwarding.insert(reason, fw);
    }

    // capacity is read before the entries so their index range 1..capacity uses it; capacity 0
    // leaves no valid index.
    const QJsonObject messages = r.object(u"messages"_s);
    Reader m(messages, u"messages"_s, &problem);
    m.integer(u"capacity"_s, s.messageCapacity, 0, 10000);
    const QJsonArray stored = m.array(u"entries"_s);
    for (qsizetype i = 0; i < stored.size() && problem.isEmpty(); ++i) {
        const QString path = u"messages.entries["_s + QString::number(i) + u']';
        if (!stored.at(i).isObject()) {
            problem = path + u": must be an object"_s;
            break;
        }
        Reader e(stored.at(i).toObject(), path, &problem);
        int index = 0;
        StoredMessage msg;
        QString data;
        e.integer(u"index"_s, index, 1, s.messageCapacity);
        if (!stored.at(i).toObject().contains(u"index"_s))
            e.fail(u"index"_s, u"is missing"_s);
        e.text(u"status"_s, msg.status);
        e.text(u"number"_s, msg.number);
        e.integer(u"type"_s, msg.type, 0, 255);
        e.text(u"charset"_s, msg.charset);
        e.text(u"data"_s, data);
        // Each character is cut to one byte; toJson turns the bytes back with fromLatin1, so bytes
        // 0 to 255 round-trip unchanged.
        msg.data = data.toLatin1();
        if (!e.failed() && s.messages.contains(index))
            e.fail(u"index"_s, u"message %1 is given twice"_s.arg(index));
        if (!e.failed())
            s.messages.insert(index, msg);
    }

    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return s;
}

// Writes every field, defaults included, under the same keys fromJson reads. QMap keeps memories,
// slots, reasons and messages in ascending key order, so equal states give equal output.
QJsonObject HandsetState::toJson() const {
    QJsonObject json;
    json[u"identity"_s] = QJsonObject{
        {u"manufacturer"_s, identity.manufacturer},
        {u"model"_s, identity.model},
        {u"imei"_s, identity.imei},
        {u"firmware"_s, identity.firmware},
        {u"ati3"_s, identity.ati3},
        {u"imsi"_s, identity.imsi},
    };
    json[u"clock"_s] =
        QJsonObject{{u"offsetSeconds"_s, clockOffsetSeconds}, {u"zone"_s, clockZone}};
    json[u"battery"_s] = QJsonObject{{u"status"_s, batteryStatus}, {u"level"_s, batteryLevel}};
    json[u"signal"_s] = QJsonObject{{u"rssi"_s, signalRssi}, {u"ber"_s, signalBer}};
    json[u"network"_s] = QJsonObject{
        {u"registered"_s, registered},     {u"operatorCode"_s, operatorCode},
        {u"operatorName"_s, operatorName}, {u"accessTechnology"_s, accessTechnology},
        {u"locationArea"_s, locationArea}, {u"cellId"_s, cellId},
    };
    json[u"messageCentre"_s] =
        QJsonObject{{u"number"_s, messageCentre}, {u"type"_s, messageCentreType}};

    QJsonObject mems;
    for (auto it = memories.begin(); it != memories.end(); ++it) {
        QJsonArray entries;
        for (auto e = it->entries.begin(); e != it->entries.end(); ++e) {
            QJsonObject entry{{u"index"_s, e.key()},
                              {u"number"_s, e->number},
                              {u"type"_s, e->type},
                              {u"name"_s, e->name}};
            // A call time is written only when valid, so phone-book entries carry no time key.
            if (e->time.isValid())
                entry[u"time"_s] = e->time.toString(timeFormat);
            entries.append(entry);
        }
        mems[it.key()] = QJsonObject{{u"capacity"_s, it->capacity},
                                     {u"maxNumberLength"_s, it->maxNumberLength},
                                     {u"maxNameLength"_s, it->maxNameLength},
                                     {u"entries"_s, entries}};
    }
    json[u"memories"_s] = mems;

    QJsonArray fws;
    for (auto it = forwarding.begin(); it != forwarding.end(); ++it)
        fws.append(QJsonObject{{u"reason"_s, it.key()},
                               {u"active"_s, it->active},
                               {u"number"_s, it->number},
                               {u"type"_s, it->type},
                               {u"class"_s, it->classes},
                               {u"time"_s, it->noReplySeconds}});
    json[u"forwarding"_s] = fws;

    QJsonArray msgs;
    for (auto it = messages.begin(); it != messages.end(); ++it)
        msgs.append(QJsonObject{{u"index"_s, it.key()},
                                {u"status"_s, it->status},
                                {u"number"_s, it->number},
                                {u"type"_s, it->type},
                                {u"charset"_s, it->charset},
                                {u"data"_s, QString::fromLatin1(it->data)}});
    json[u"messages"_s] = QJsonObject{{u"capacity"_s, messageCapacity}, {u"entries"_s, msgs}};
    return json;
}

// Three failures, each prefixed with the path: the file cannot be opened; it is not a JSON object
// (with the parser's message and byte offset, or a note that the top level is something else, such
// as a list); or fromJson refuses it.
std::optional<HandsetState> HandsetState::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + u": "_s + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = path + u": not a JSON object ("_s +
                     (parse.error != QJsonParseError::NoError
                          ? parse.errorString() + u" at byte "_s + QString::number(parse.offset)
                          : u"the top level is not an object"_s) +
                     u')';
        return std::nullopt;
    }
    QString problem;
    auto state = fromJson(doc.object(), &problem);
    if (!state && error)
        *error = path + u": "_s + problem;
    return state;
}

// QSaveFile writes to a temporary file and commit() renames it into place; if any step fails, the
// || chain skips commit() and the file at path is left as it was.
bool HandsetState::save(const QString& path, QString* error) const {
    QSaveFile file(path);
    // The flush tells whether the last buffered bytes reached the file, which
    // the commit alone would not: a cut file must never replace a whole one.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented)) < 0 || !file.flush() ||
        file.error() != QFileDevice::NoError || !file.commit()) {
        if (error)
            *error = path + u": "_s + file.errorString();
        return false;
    }
    return true;
}
