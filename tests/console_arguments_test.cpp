// The console's command line: the port it opens at start, and what it refuses. Built for
// Windows as well.
#include "app/console_arguments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Arguments = std::vector<std::string>;

TEST(ConsoleArguments, NameThePortToOpenAtStart)
{
    // No arguments at all is a valid start with an empty name, not a refusal. Names come back
    // exactly as given: "ttyUSB0" gains no folder here.
    const std::pair<Arguments, std::string> cases[] = {
        {{}, ""},
        {{"/dev/ttyUSB0"}, "/dev/ttyUSB0"},
        {{"--port", "ttyUSB0"}, "ttyUSB0"},
        {{"--port=COM12"}, "COM12"},
        {{"--port", "--weird"}, "--weird"}, // the option's value, whatever it begins with
        {{"--", "-odd-name"}, "-odd-name"},
        {{"serial/by-id/usb-FTDI_FT232R-if00"}, "serial/by-id/usb-FTDI_FT232R-if00"},
    };
    for (const auto& [arguments, port] : cases) {
        const ConsoleArguments read = ReadConsoleArguments(arguments);
        // The fatal check has to come first, since std::get throws std::bad_variant_access when
        // the result holds another alternative.
        ASSERT_TRUE(std::holds_alternative<StartOnPort>(read)) << testing::PrintToString(arguments);
        EXPECT_EQ(std::get<StartOnPort>(read).name, port);
    }
}

TEST(ConsoleArguments, HelpAsksForTheUsage)
{
    for (const char* help : {"--help", "-h"})
        EXPECT_TRUE(std::holds_alternative<UsageWanted>(ReadConsoleArguments({help}))) << help;
}

TEST(ConsoleArguments, RefusalsSayWhatIsWrong)
{
    // Messages are compared whole, so a change of wording must be made here too. An argument that
    // is present but empty is refused, unlike an empty command line. A port given by --port and a
    // bare one count alike, and the message names them in the order given.
    const std::pair<Arguments, std::string> cases[] = {
        {{"--verbose"}, "unknown option '--verbose'; try --help"},
        {{"-p", "COM2"}, "unknown option '-p'; try --help"},
        {{"--port"}, "--port takes a port name, as the port list takes it"},
        {{"--port="}, "an empty port name names no port"},
        {{""}, "an empty port name names no port"},
        {{"COM2", "COM3"}, "one port at a time: 'COM2', then 'COM3'"},
        {{"--port", "COM2", "ttyUSB0"}, "one port at a time: 'COM2', then 'ttyUSB0'"},
    };
    for (const auto& [arguments, message] : cases) {
        const ConsoleArguments read = ReadConsoleArguments(arguments);
        ASSERT_TRUE(std::holds_alternative<ArgumentsRefused>(read))
            << testing::PrintToString(arguments);
        EXPECT_EQ(std::get<ArgumentsRefused>(read).message, message);
    }
}

} // namespace

// Options of one dash and a word are the window framework's to take first; the console's own,
// and what follows "--", are not.
TEST(ConsoleArguments, FrameworkOptionsHaveOneDashAndAWord)
{
    // One matching option anywhere decides for the whole list: "-session" counts although "COM2"
    // precedes it. "-p" has a single letter and "-" none, so both give false, as does "-style"
    // once "--" has come before it.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"-style", "windows"}, true}, {{"COM2", "-session", "x"}, true}, {{"-reverse"}, true},
        {{"--bogus"}, false},          {{"-p", "COM2"}, false},           {{"-"}, false},
        {{"--", "-style"}, false},     {{"--port", "COM2"}, false},       {{}, false},
    };
    // The last case has no arguments, so the failure label must test for that before it reads
    // arguments[0].
    for (const auto& [arguments, framework] : cases)
        EXPECT_EQ(MayBeFrameworkOptions(arguments), framework)
            << (arguments.empty() ? "" : arguments[0]);
}
