#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How the phone answers AT+CPBR=? (the numbers come from the selected memory).
enum class RangeShape {
    Standard,      // +CPBR: (1-250),40,14
    RangeOnly,     // +CPBR: (1-250)
    NoParentheses, // +CPBR: 1-250,40,14
    Empty,         // +CPBR: ()
    Single,        // +CPBR: (1)
    ExtraFields,   // +CPBR: (1-250),40,14,,,,40,20
};

// How a call-list entry carries the time of the call after the name.
enum class CallTimeShape {
    TwoFields, // ,"24/05/17","09:12:40"
    OneField,  // ,"2024/05/17,09:12" (a four-digit year, date and time in one field)
    None,      // no time at all: the entry ends with the name
};

// How the phone ends the lines it sends (the echo keeps the command's own CR).
enum class LineEnd {
    CrLf, // \r\n, the usual V1 framing
    LfCr, // \n\r
    Cr,   // a lone \r
    Lf,   // a lone \n, as some phones do
};

// A reply given instead of the real answer to every command that starts with `prefix`.
struct ForcedReply {
    QString prefix; // compared case-insensitively with the command line
    QString reply;  // e.g. "ERROR" or "+CME ERROR: 3"

    bool operator==(const ForcedReply&) const = default;
};

// The phone's quirks and faults, and where the server puts its device and log.
// Every field is also a command-line option of kelvor-handset (see HandsetCommandLine).
struct HandsetOptions {
    // Manners
    bool echo = true;           // echo on from the start (ATE1)
    bool echoOtherCase = false; // echo letters in the other case than received
    bool rawNames = false;      // Cyrillic names as 0x04 + low byte instead of the charset form
    LineEnd lineEnd = LineEnd::CrLf;
    RangeShape rangeShape = RangeShape::Standard;
    CallTimeShape callTimeShape = CallTimeShape::TwoFields;
    bool blankAfterComma = false; // +CPBR entry lines as +CPBR: 1, "123", 129, "name"
    QStringList refusedMemories;  // memories the phone acts as if it had not ("RC", ...)
    QStringList silentFor;        // command prefixes that get no answer at all
    QList<ForcedReply> errorFor;  // command prefixes answered with a given error

    // Timing of everything sent
    int delayMs = 0;        // before each answer (the echo comes at once)
    int bytesPerSecond = 0; // line rate; 0 = as fast as the pty takes it
    int chunkBytes = 0;     // write at most this many bytes at a time; 0 = whole replies
    int chunkGapMs = 0;     // pause between two chunks

    // Faults
    int unsolicitedEvery = 0; // every K-th command carries unsolicited lines; 0 = never
    QStringList unsolicitedLines{QStringLiteral("RING"), QStringLiteral("+CMTI: \"SM\",1"),
                                 QStringLiteral("+CREG: 1")};
    int hangUpAfterLines = 0; // close the line after this many sent lines; 0 = never
    int stallAfterLines = 0; // once, after this many sent lines, fall silent for stallMs; 0 = never
    int stallMs = 0;
    QString babbleAfter; // after a command with this prefix, lines without end
    QString babbleLine = QStringLiteral("+CREG: 1");
    int babbleIntervalMs = 20;

    // Where
    QString linkPath; // a symbolic link made to the device; empty = none
    QString logPath;  // received commands and sent bytes with times; empty = none

    bool operator==(const HandsetOptions&) const = default;
};
