#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// One slot of a phone-book memory or of a call list.
struct PhoneBookEntry {
    QString number; // as the phone stores and sends it ("+" only when it was written with one)
    int type = 129; // type of address: 145 international, 129 otherwise
    QString name;   // Unicode; sent in the selected character set
    QDateTime time; // call lists only: when the call was (local time); invalid in phone books

    bool operator==(const PhoneBookEntry&) const = default;
};

// A phone-book memory ("ME", "SM") or a call list ("RC", "LD", "MC").
struct PhoneMemory {
    int capacity = 0; // slots 1..capacity
    int maxNumberLength = 40;
    int maxNameLength = 14;
    QMap<int, PhoneBookEntry> entries; // by slot index

    bool operator==(const PhoneMemory&) const = default;
};

// Call forwarding for one reason (0 unconditional, 1 busy, 2 no reply, 3 not reachable).
struct Forwarding {
    bool active = false;
    QString number; // the registered number, kept while forwarding is disabled
    int type = 129;
    int classes = 7; // the classes it applies to, a sum of 1 voice, 2 data, 4 fax, ...
    int noReplySeconds = 20;

    bool operator==(const Forwarding&) const = default;
};

// A message stored with AT+CMGW in text mode, kept as the client sent it.
struct StoredMessage {
    QString status = QStringLiteral("STO UNSENT");
    QString number;
    int type = 129;
    QString charset; // the character set selected when it was stored
    QByteArray data; // the text exactly as received, without the closing Ctrl-Z

    bool operator==(const StoredMessage&) const = default;
};

struct HandsetIdentity {
    QString manufacturer = QStringLiteral("MTK1");
    QString model;
    QString imei;
    QString firmware;
    QString ati3;
    QString imsi;

    bool operator==(const HandsetIdentity&) const = default;
};

// Everything the simulated phone keeps: a plain value, copied freely.
struct HandsetState {
    HandsetIdentity identity;

    qint64 clockOffsetSeconds = 0; // the phone's clock minus the host's local clock
    // The farthest the phone's clock may be from the host's: a state file
    // with more does not load, so the engine refuses such a clock.
    static constexpr qint64 maxClockOffsetSeconds = 100LL * 366 * 86400;
    int clockZone = 0; // as +CCLK shows it: quarter hours east of UTC

    int batteryStatus = 0; // +CBC first field: 0 on battery, 1 on charger, 2 no battery
    int batteryLevel = 100;
    int signalRssi = 99; // 0..31, 99 unknown
    int signalBer = 99;

    bool registered = true;
    QString operatorCode; // numeric, e.g. 25001
    QString operatorName;
    int accessTechnology = -1; // the fourth field of +COPS (0 GSM, 2 UTRAN, ...); -1 none
    QString locationArea;      // hex, for +CREG: 2,...
    QString cellId;

    QString messageCentre;
    int messageCentreType = 145;

    QMap<QString, PhoneMemory> memories; // "ME", "SM", "RC", "LD", "MC"
    QMap<int, Forwarding> forwarding;    // reasons 0..3; a missing reason is not registered

    int messageCapacity = 50;
    QMap<int, StoredMessage> messages; // by index, 1..messageCapacity

    bool operator==(const HandsetState&) const = default;

    // The names of the memories a phone has, in the order +CPBS=? lists them.
    static QStringList memoryNames();
    static bool isCallList(const QString& memory);

    // A phone with every memory present and nothing stored in it.
    static HandsetState empty();
    // The bundled demo phone (sim/demo-phone.json, compiled in).
    static HandsetState demo();

    static std::optional<HandsetState> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;

    static std::optional<HandsetState> load(const QString& path, QString* error = nullptr);
    // Written atomically: a temporary file renamed over the old one.
    bool save(const QString& path, QString* error = nullptr) const;
};
