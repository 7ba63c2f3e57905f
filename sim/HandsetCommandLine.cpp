/*
 * Turns the simulator's argument list into a HandsetCommandLine. One option table feeds both
 * helpText() and parse(), so the help text and the parser accept the same options. parse() lets
 * QCommandLineParser reject unknown options and then copies flags and values into HandsetOptions.
 * Named choices go through small name-to-enum tables and numbers through range checks. Problems
 * land in the result's error field instead of ending the program, and the remaining fields are
 * still filled in.
 */
#include "sim/HandsetCommandLine.h"

#include "sim/HandsetState.h"

#include <QCommandLineParser>
#include <QDir>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Pairs the exact spelling accepted on the command line with the enum value it selects; choose()
// searches arrays of these.
template <typename Value> struct Named {
    const char16_t* name;
    Value value;
};
// Matched in order and case-sensitively, so "Standard" is not the same as "standard" and gives an
// "unknown --range-shape" error.
constexpr Named<RangeShape> rangeShapes[] = {
    {u"standard", RangeShape::Standard},
    {u"range-only", RangeShape::RangeOnly},
    {u"no-parentheses", RangeShape::NoParentheses},
    {u"empty", RangeShape::Empty},
    {u"single", RangeShape::Single},
    {u"extra-fields", RangeShape::ExtraFields},
};
constexpr Named<CallTimeShape> timeShapes[] = {
    {u"two-fields", CallTimeShape::TwoFields},
    {u"one-field", CallTimeShape::OneField},
    {u"none", CallTimeShape::None},
};
constexpr Named<LineEnd> lineEnds[] = {
    {u"crlf", LineEnd::CrLf},
    {u"lfcr", LineEnd::LfCr},
    {u"cr", LineEnd::Cr},
    {u"lf", LineEnd::Lf},
};

// Built anew on each call. The --link description embeds defaultLinkPath(), so the help shows the
// path for the current environment. Entries with a third string take a value; the others are plain
// flags.
QList<QCommandLineOption> optionList() {
    return {
        {u"link"_s,
         u"Make PATH a symbolic link to the device (default: "_s +
             HandsetCommandLine::defaultLinkPath() + u")."_s,
         u"PATH"_s},
        {u"state"_s,
         u"Load the phone from FILE (the demo phone when FILE is missing, which is then "
         u"created) and save it there after every change."_s,
         u"FILE"_s},
        {u"log"_s, u"Log every received command and every sent byte, with times, to FILE."_s,
         u"FILE"_s},
        {u"no-echo"_s, u"Start with echo off, as after ATE0."_s},
        {u"echo-other-case"_s, u"Echo letters in the other case than received."_s},
        {u"raw-names"_s, u"Send Cyrillic letters of names as the byte 0x04 followed by the "
                         u"low byte of the code, whatever the character set."_s},
        {u"line-end"_s,
         u"End the lines sent with crlf (default), lfcr, cr or lf; the echo keeps the "
         u"command's own CR."_s,
         u"END"_s},
        {u"range-shape"_s,
         u"Shape of the AT+CPBR=? reply: standard (1-250),40,14; range-only (1-250); "
         u"no-parentheses 1-250,40,14; empty (); single (1); extra-fields "
         u"(1-250),40,14,,,,40,20."_s,
         u"SHAPE"_s},
        {u"call-time-shape"_s,
         u"How call-list entries carry the call time after the name: two-fields "
         u"\"24/05/17\",\"09:12:40\" (default); one-field \"2024/05/17,09:12\"; none."_s,
         u"SHAPE"_s},
        {u"blank-after-comma"_s,
         u"Put a blank after every comma between the fields of +CPBR entry lines."_s},
        {u"refuse-memory"_s,
         u"Act as if the phone had no memory NAME (ME, SM, RC, LD or MC): AT+CPBS does not "
         u"list it and refuses to select it (repeatable)."_s,
         u"NAME"_s},
        {u"silent-for"_s,
         u"Give no answer to commands starting with PREFIX (letter case "
         u"ignored; repeatable)."_s,
         u"PREFIX"_s},
        {u"error-for"_s,
         u"Answer commands starting with PREFIX with TEXT, e.g. \"AT+CPBR==>+CME ERROR: 3\" "
         u"(repeatable; an empty TEXT means ERROR)."_s,
         u"PREFIX=>TEXT"_s},
        {u"delay"_s, u"Wait MS milliseconds before each answer (the echo comes at once)."_s,
         u"MS"_s},
        {u"line-rate"_s, u"Send at most N bytes per second (11520 is about 115200 bit/s)."_s,
         u"N"_s},
        {u"chunk"_s, u"Write replies N bytes at a time."_s, u"N"_s},
        {u"chunk-gap"_s, u"Pause MS milliseconds between two chunks."_s, u"MS"_s},
        {u"unsolicited-every"_s,
         u"Mix unsolicited lines into the reply of every K-th command: "
         u"one before the echo, one before the final result."_s,
         u"K"_s},
        {u"unsolicited-line"_s,
         u"An unsolicited line to use, in turn with the others "
         u"(repeatable; default RING, +CMTI: \"SM\",1, +CREG: 1)."_s,
         u"TEXT"_s},
        {u"hang-up-after"_s, u"Close the line after N sent lines (echoes do not count)."_s, u"N"_s},
        {u"stall-after"_s,
         u"Once, after N sent lines (echoes do not count), fall silent for the time "
         u"given by --stall, then send the rest."_s,
         u"N"_s},
        {u"stall"_s, u"Milliseconds of the silence of --stall-after."_s, u"MS"_s},
        {u"babble-after"_s,
         u"After a command starting with PREFIX, send lines without end "
         u"until the client goes away."_s,
         u"PREFIX"_s},
        {u"babble-line"_s, u"The line babbled (default +CREG: 1)."_s, u"TEXT"_s},
        {u"babble-interval"_s, u"Milliseconds between babbled lines (default 20)."_s, u"MS"_s},
    };
}

} // namespace

// Prefers the per-user runtime directory. Without it the link goes under /tmp, and the numeric
// user id keeps the paths of different users apart.
QString HandsetCommandLine::defaultLinkPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(u"kelvor-handset"_s);
    return u"/tmp/kelvor-handset-"_s + QString::number(::getuid());
}

// Returns the text without printing it. This parser gets addHelpOption(), while parse() declares
// its own -h/--help.
QString HandsetCommandLine::helpText() {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A simulated GSM handset on a pseudo-terminal. It prints the device path, serves AT "
        u"commands like a phone until SIGINT or SIGTERM, and removes its link then."_s);
    parser.addOptions(optionList());
    parser.addHelpOption();
    return parser.helpText();
}

HandsetCommandLine HandsetCommandLine::parse(const QStringList& arguments) {
    HandsetCommandLine result;
    QCommandLineParser parser;
    parser.addOptions(optionList());
    // Declared here so that -h and --help are accepted and can be read back with isSet into
    // result.help.
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help."_s);
    parser.addOption(help);
    // Fails on an unknown option or a missing value. In that case only error is filled and every
    // option keeps its default.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Only the first stray argument is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        result.error = u"unexpected argument: "_s + parser.positionalArguments().first();
        return result;
    }
    result.help = parser.isSet(help);

    // Leaves an unset option at its HandsetOptions default. It does nothing once an error exists,
    // so the first bad number's message stands. For example, --chunk 2000000 exceeds 1 << 20
    // (1048576) and gives "--chunk needs a number from 0 to 1048576, not "2000000"".
    auto number = [&](const QString& name, int& out, int low, int high) {
        if (!parser.isSet(name) || !result.error.isEmpty())
            return;
        bool ok = false;
        const int v = parser.value(name).toInt(&ok);
        if (!ok || v < low || v > high)
            result.error =
                u"--%1 needs a number from %2 to %3, not \"%4\""_s.arg(name).arg(low).arg(high).arg(
                    parser.value(name));
        else
            out = v;
    };

    // An option naming one of a table's choices; the first error stands.
    auto choose = [&]<typename Value, std::size_t n>(const QString& option,
                                                     const Named<Value>(&table)[n], Value& out) {
        // An absent option leaves the field's default in place.
        if (!parser.isSet(option))
            return;
        const QString name = parser.value(option);
        for (const Named<Value>& choice : table) {
            if (name == QStringView(choice.name)) {
                out = choice.value;
                return;
            }
        }
        // An unmatched name is only reported when no earlier error exists.
        if (result.error.isEmpty())
            result.error = u"unknown --"_s + option + u" \""_s + name + u'"';
    };

    HandsetOptions& o = result.options;
    // linkPath is filled in every successful run, so later code need not check for an empty link
    // path.
    o.linkPath = parser.isSet(u"link"_s) ? parser.value(u"link"_s) : defaultLinkPath();
    // value() of an option that was not given is empty, so an empty logPath or statePath means the
    // option was absent.
    o.logPath = parser.value(u"log"_s);
    result.statePath = parser.value(u"state"_s);
    // Echo is on unless --no-echo appears.
    o.echo = !parser.isSet(u"no-echo"_s);
    o.echoOtherCase = parser.isSet(u"echo-other-case"_s);
    o.rawNames = parser.isSet(u"raw-names"_s);
    choose(u"range-shape"_s, rangeShapes, o.rangeShape);
    choose(u"call-time-shape"_s, timeShapes, o.callTimeShape);
    o.blankAfterComma = parser.isSet(u"blank-after-comma"_s);
    // Names are upper-cased first, so "sm" and "SM" both refuse SM. A repeated name is stored
    // once, and names outside HandsetState::memoryNames() are errors.
    for (const QString& name : parser.values(u"refuse-memory"_s)) {
        const QString memory = name.toUpper();
        if (!HandsetState::memoryNames().contains(memory)) {
            if (result.error.isEmpty())
                result.error = u"unknown --refuse-memory \""_s + name + u"\" (known: "_s +
                               HandsetState::memoryNames().join(u", "_s) + u')';
        } else if (!o.refusedMemories.contains(memory)) {
            o.refusedMemories.append(memory);
        }
    }
    choose(u"line-end"_s, lineEnds, o.lineEnd);
    o.silentFor = parser.values(u"silent-for"_s);
    // Splits at the first "=>". For "AT+CPBR==>+CME ERROR: 3" that is offset 8, giving prefix
    // "AT+CPBR=" and text "+CME ERROR: 3". An arrow at 0 (empty prefix) or no arrow at all is
    // rejected. This message replaces any earlier error and stops the loop.
    for (const QString& argument : parser.values(u"error-for"_s)) {
        const qsizetype arrow = argument.indexOf(u"=>"_s);
        if (arrow <= 0) {
            result.error = u"--error-for needs PREFIX=>TEXT, not \""_s + argument + u'"';
            break;
        }
        o.errorFor.append({argument.left(arrow), argument.mid(arrow + 2)});
    }
    // Each bound pair is inclusive; all of these numbers accept 0.
    number(u"delay"_s, o.delayMs, 0, 600000);
    number(u"line-rate"_s, o.bytesPerSecond, 0, 100000000);
    number(u"chunk"_s, o.chunkBytes, 0, 1 << 20);
    number(u"chunk-gap"_s, o.chunkGapMs, 0, 600000);
    number(u"unsolicited-every"_s, o.unsolicitedEvery, 0, 1000000);
    // The default unsolicited lines are replaced only when the option is given at least once; all
    // given values are kept in order.
    if (parser.isSet(u"unsolicited-line"_s))
        o.unsolicitedLines = parser.values(u"unsolicited-line"_s);
    number(u"hang-up-after"_s, o.hangUpAfterLines, 0, 1 << 30);
    number(u"stall-after"_s, o.stallAfterLines, 0, 1 << 30);
    number(u"stall"_s, o.stallMs, 0, 600000);
    o.babbleAfter = parser.value(u"babble-after"_s);
    if (parser.isSet(u"babble-line"_s))
        o.babbleLine = parser.value(u"babble-line"_s);
    // Unlike the other numbers, the babble interval must be at least 1.
    number(u"babble-interval"_s, o.babbleIntervalMs, 1, 600000);
    return result;
}
