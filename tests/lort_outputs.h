// What lort prints, in the words its tests on Linux and on Windows both expect: the lines of
// an exchange, the command lines it refuses and why, and the lines around its results. A change
// to lort's words is made here once, for both systems.
#pragma once

#include "tests/pseudo_terminal.h"
#include "tests/source_replies.h"
#include "tests/text_lines.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// One exchange as lort prints it: the command line, what the source answers (nothing: it is
// silent), the exit status and the lines on standard output.
struct PrintedExchange {
    const char* name;
    std::vector<std::string> arguments;
    Bytes reply;
    int status;
    std::vector<std::string> lines;
};

inline const PrintedExchange LinkUp{"LinkUp",
                                    {"check"},
                                    {0x50, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDF},
                                    0,
                                    {"request 0x50 0x6B 0x0 0x52",
                                     "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0 0xDF", "в сети",
                                     "0.000 кВ", "0.000 мА"}};
inline const PrintedExchange CheckWithReadings{"CheckWithReadings",
                                               {"check"},
                                               CheckReplyWithReadings,
                                               0,
                                               {"request 0x50 0x6B 0x0 0x52",
                                                "reply   0x50 0x6B 0x0 0xD2 0x4 0x2E 0x16 0x8C",
                                                "в сети", "12.340 кВ", "5.678 мА"}};
inline const PrintedExchange StartAnswered{
    "StartAnswered",
    {"start"},
    {0x50, 0x64, 0x00, 0xCB},
    0,
    {"request 0x50 0x64 0x0 0xCB", "reply   0x50 0x64 0x0 0xCB", "в сети"}};
inline const PrintedExchange DownWithReadings{"DownWithReadings",
                                              {"down"},
                                              {0x50, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71},
                                              0,
                                              {"request 0x50 0x69 0x0 0x8B",
                                               "reply   0x50 0x69 0x0 0x0 0x0 0x0 0x0 0x71",
                                               "в сети", "0.000 кВ", "0.000 мА"}};
inline const PrintedExchange LostAtAnotherAddress{
    "LostAtAnotherAddress",
    {"check", "--address", "81"},
    {},
    1,
    {"request 0x51 0x6B 0x0 0x14", "reply", "нет связи"}};
inline const PrintedExchange SilentStop{
    "SilentStop", {"stop"}, {}, 1, {"request 0x50 0x65 0x0 0x3F", "reply", "нет связи"}};
// Of the reply only the bytes that came.
inline const PrintedExchange Truncated{
    "Truncated",
    {"check"},
    {0x50, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00},
    1,
    {"request 0x50 0x6B 0x0 0x52", "reply   0x50 0x6B 0x0 0x0 0x0 0x0 0x0", "нет связи"}};
inline const PrintedExchange AlarmOnStart{
    "AlarmOnStart",
    {"start"},
    {0x50, 0x64, 0x80, 0xB1},
    2,
    {"request 0x50 0x64 0x0 0xCB", "reply   0x50 0x64 0x80 0xB1", "авария"}};

inline const PrintedExchange* const PrintedExchanges[] = {
    &LinkUp,     &CheckWithReadings, &StartAnswered, &DownWithReadings, &LostAtAnotherAddress,
    &SilentStop, &Truncated,         &AlarmOnStart};

// A run of lort gave what `exchange` says, and nothing on standard error. Each system has its
// own record of a finished run.
template <typename Run> void ExpectPrinted(const Run& run, const PrintedExchange& exchange)
{
    EXPECT_EQ(run.status, static_cast<decltype(run.status)>(exchange.status)) << run.errors;
    EXPECT_EQ(LinesOf(run.output), exchange.lines);
    EXPECT_EQ(run.errors, "");
}

// A command line lort refuses, before any port is opened, and the one line that says why.
struct RefusedCommandLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

inline const RefusedCommandLine RefusedCommandLines[] = {
    {"UnknownCommand", {"ping"}, "unknown command 'ping'; try 'lort --help'"},
    {"MistypedCommand", {"chek"}, "unknown command 'chek'; did you mean 'check'?"},
    // Both start and stop begin so: neither is picked.
    {"AbridgedTwoWays", {"st"}, "unknown command 'st'; try 'lort --help'"},
    {"OptionBeforeTheCommand",
     {"--address", "12", "check"},
     "no command before '--address'; the command comes first: try 'lort --help'"},
    {"UnknownOption", {"check", "--verbose"}, "unknown option '--verbose'"},
    {"MistypedOption",
     {"check", "--adress", "12"},
     "unknown option '--adress'; did you mean '--address'?"},
    {"SwappedLetters",
     {"watch", "--cuont", "3"},
     "unknown option '--cuont'; did you mean '--count'?"},
    {"SwappedLettersOfAFlag",
     {"scan", "--qiuck"},
     "unknown option '--qiuck'; did you mean '--quick'?"},
    {"MistypedOptionWithValue",
     {"scan", "--form=3"},
     "unknown option '--form'; did you mean '--from'?"},
    {"ShortForm", {"scan", "-q"}, "unknown option '-q'; did you mean '--quick'?"},
    // --from is scan's; --port, two letters away, is not what was meant.
    {"OptionOfAnotherCommand", {"watch", "--from", "3"}, "unknown option '--from'"},
    {"PortWithoutItsOption",
     {"check", "/dev/pts/3"},
     "unexpected argument '/dev/pts/3'; did you mean '--port /dev/pts/3'?"},
    {"ComPortWithoutItsOption",
     {"check", "COM3"},
     "unexpected argument 'COM3'; did you mean '--port COM3'?"},
    {"AddressWithoutItsOption",
     {"up", "12"},
     "unexpected argument '12'; did you mean '--address 12'?"},
    {"NumberToAScan", {"scan", "12"}, "unexpected argument '12'"},
    {"WordToPorts", {"ports", "ttyUSB0"}, "unexpected argument 'ttyUSB0'"},
    // A stream's name where a file may go, not an option.
    {"DashAlone", {"check", "-"}, "unexpected argument '-'"},
    {"MissingValue", {"check", "--address"}, "--address needs a value"},
    {"AddressZero", {"check", "--address", "0"}, "--address: '0' is out of range 1..247"},
    {"Address248", {"up", "--address=248"}, "--address: '248' is out of range 1..247"},
    {"Address248Apart", {"check", "--address", "248"}, "--address: '248' is out of range 1..247"},
    {"AddressNotANumber",
     {"check", "--address", "80x"},
     "--address: '80x' is not a whole number in 1..247"},
    {"FromAboveTo",
     {"scan", "--from", "9", "--to", "3"},
     "--from: 9 is above --to 3; --from takes 1..--to"},
    {"EveryZero",
     {"watch", "--every", "0"},
     "--every: '0' is out of range: seconds above 0 and up to 86400 (a day)"},
    {"EveryNegative",
     {"watch", "--every", "-1"},
     "--every: '-1' is out of range: seconds above 0 and up to 86400 (a day)"},
    {"EveryNotANumber",
     {"watch", "--every", "soon"},
     "--every: 'soon' is not a number of seconds above 0 and up to 86400 (a day)"},
    {"EveryAboveADay",
     {"watch", "--every", "86401"},
     "--every: '86401' is out of range: seconds above 0 and up to 86400 (a day)"},
    {"CountZero", {"watch", "--count", "0"}, "--count: '0' is out of range 1..1000000000"},
    {"CountNegative", {"watch", "--count", "-3"}, "--count: '-3' is out of range 1..1000000000"},
    {"CsvAndJson", {"watch", "--csv", "--json"}, "--csv and --json: give one of them"},
    // What was typed is shown, its control characters written out: a line break or a
    // terminal's escape sequence in an argument neither splits the line nor acts.
    {"ControlCharactersInAWord",
     {"check", "--address", "8\n0\x1B[2J\x7F"},
     "--address: '8\\x0A0\\x1B[2J\\x7F' is not a whole number in 1..247"},
};

// A run of lort refused its command line as `refused` says: a usage error, one line on
// standard error, nothing on standard output.
template <typename Run> void ExpectRefused(const Run& run, const RefusedCommandLine& refused)
{
    EXPECT_EQ(run.status, static_cast<decltype(run.status)>(64));
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "lort: " + std::string(refused.error) + "\n");
}

// How often a watch found no port to make its exchange on, lost the port, and opened it again.
struct LineBreaks {
    std::size_t closed = 0;
    std::size_t drops = 0;
    std::size_t reconnections = 0;
};

// What a watch ends with on standard error: `voltages` as VoltageRange gives them, or
// NoVoltageRead.
inline std::string WatchSummary(std::size_t exchanges, std::size_t lost, std::size_t alarms,
                                const std::string& voltages, const LineBreaks& breaks = {})
{
    return "lort: " + std::to_string(exchanges) + " exchanges, " + std::to_string(lost) +
           " links lost, " + std::to_string(alarms) + " alarms, " + std::to_string(breaks.closed) +
           " closed, " + std::to_string(breaks.drops) + " drops, " +
           std::to_string(breaks.reconnections) + " reconnections, " + voltages + "\n";
}

// What a watch says on standard error as it loses its port, and as the port is back.
inline std::string LineGone(const std::string& why)
{
    return "lort: the line is gone: " + why + "\n";
}
inline const std::string LineBack = "lort: the line is back\n";

inline std::string VoltageRange(const std::string& lowest, const std::string& highest)
{
    return "lowest " + lowest + " кВ, highest " + highest + " кВ";
}

inline const std::string NoVoltageRead = "no voltage read";

inline const std::string CsvHeader = "time,address,state,kilovolts,milliamperes,port";

// A scan that found nobody at `addresses` ("10..14", or one address) on `port`.
inline std::string NoSourceAnswered(const std::string& addresses, const std::string& port)
{
    return "lort: no source answered at " + addresses + " on " + port + "\n";
}

// A port that does not open: the warning box's two lines made one.
inline std::string PortUnavailable(const std::string& device, const std::string& why)
{
    return "lort: COM порт недоступен! «" + device + "»: " + why + "\n";
}
