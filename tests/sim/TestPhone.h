#pragma once

#include "sim/HandsetState.h"

// A small phone whose every answer the tests can spell out: ME with 10 slots
// (names up to 8 characters, numbers up to 12 digits), SM with 3, the call lists RC and
// LD with 5 slots and two calls each.
inline HandsetState testPhone() {
    using namespace Qt::StringLiterals;
    HandsetState s = HandsetState::empty();
    s.identity = {u"MTK1"_s,
                  u"KV-220"_s,
                  u"356938035643809"_s,
                  u"KV220_V1.04"_s,
                  u"KV-220 GSM 900/1800"_s,
                  u"250011234567890"_s};
    s.batteryLevel = 85;
    s.signalRssi = 15;
    s.signalBer = 99;
    s.operatorCode = u"25001"_s;
    s.operatorName = u"MTS RUS"_s;
    s.locationArea = u"1A2B"_s;
    s.cellId = u"00C3D4"_s;
    s.messageCentre = u"79168999100"_s;
    s.messageCentreType = 145;

    PhoneMemory& me = s.memories[u"ME"_s];
    me.capacity = 10;
    me.maxNumberLength = 12;
    me.maxNameLength = 8;
    me.entries.insert(1, {u"79161234501"_s, 145, u"Анна"_s, {}});
    me.entries.insert(2, {u"2345678"_s, 129, u"Bob"_s, {}});
    me.entries.insert(4, {u"4930123"_s, 129, u"Mü@x"_s, {}});

    PhoneMemory& sm = s.memories[u"SM"_s];
    sm.capacity = 3;
    sm.maxNumberLength = 20;
    sm.maxNameLength = 14;
    sm.entries.insert(1, {u"0600"_s, 129, u"Voice"_s, {}});

    PhoneMemory& rc = s.memories[u"RC"_s];
    rc.capacity = 5;
    rc.entries.insert(
        1, {u"79031112233"_s, 145, u"Борис"_s, QDateTime(QDate(2024, 5, 17), QTime(9, 12, 40))});
    rc.entries.insert(
        2, {u"74951112233"_s, 145, QString(), QDateTime(QDate(2024, 5, 16), QTime(12, 3, 17))});

    PhoneMemory& ld = s.memories[u"LD"_s];
    ld.capacity = 5;
    ld.entries.insert(
        1, {u"+441234567"_s, 145, u"Bob"_s, QDateTime(QDate(2024, 5, 15), QTime(20, 30, 55))});
    ld.entries.insert(3,
                      {u"0600"_s, 129, QString(), QDateTime(QDate(2024, 5, 14), QTime(8, 5, 0))});
    s.messageCapacity = 2;
    return s;
}
