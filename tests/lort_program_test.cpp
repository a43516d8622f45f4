// lort as the built program, run as a user runs it, against a virtual source on a
// pseudo-terminal: what each command prints and the exit status it gives, its JSON, a scan, one
// that finds nobody, a watch, its exit status and its CSV read back by Python, the signals that
// stop a scan or a watch, a port another program holds, the command lines it refuses with what
// was likely meant, and its help. Where the tests run as root, lort never sees this machine's
// serial lines.
#include "serial/port_state.h"
#include "tests/child_process.h"
#include "tests/child_program.h"
#include "tests/lort_on_line.h"
#include "tests/lort_outputs.h"
#include "tests/pseudo_terminal.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"
#include "tests/virtual_source_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using nlohmann::json;

// A row of the exchanges lort prints, and how the virtual source is made to answer as it says.
struct SourceCase {
    const PrintedExchange* exchange;
    VirtualSourceSettings source;
    std::vector<std::string> before; // a command sent first
};

class Exchanges : public LortOnLine, public testing::WithParamInterface<SourceCase>
{
};

// The bytes each way as the console's logs show them, of the reply only those that came, the
// console's word for the link, and its read-outs where it shows them.
TEST_P(Exchanges, PrintWhatTheConsoleShowsAndExitByTheLink)
{
    const SourceCase& c = GetParam();
    Begin(c.source);
    if (!c.before.empty()) {
        ASSERT_EQ(Lort(c.before).status, 0);
    }
    ExpectPrinted(Lort(c.exchange->arguments), *c.exchange);
}

// A source that trips as soon as its set point is up a step.
const VirtualSourceSettings Tripping = WithSource({80, 0.5, 30.0, 2.0, 0.1});

INSTANTIATE_TEST_SUITE_P(
    Lort, Exchanges,
    testing::Values(SourceCase{&LinkUp, {}, {}}, SourceCase{&StartAnswered, {}, {}},
                    SourceCase{&DownWithReadings, {}, {}},
                    SourceCase{&LostAtAnotherAddress, {}, {}},
                    SourceCase{&SilentStop, WithFaults({{FaultKind::Silence, std::nullopt}}), {}},
                    SourceCase{&Truncated, WithFaults({{FaultKind::Truncated, std::nullopt}}), {}},
                    SourceCase{&AlarmOnStart, Tripping, {"up"}}),
    [](const auto& info) { return std::string(info.param.exchange->name); });

TEST_F(LortOnLine, JsonCarriesTheExchangeUnderStableKeys)
{
    Begin();
    const Finished check = Lort({"check", "--json"});
    ASSERT_EQ(check.status, 0) << check.errors;
    ASSERT_EQ(LinesOf(check.output).size(), 1u);
    const json up = json::parse(check.output);
    EXPECT_EQ(up["command"], "check");
    EXPECT_EQ(up["address"], 80);
    EXPECT_EQ(up["port"], source->PortName());
    EXPECT_EQ(up["request"], json({80, 107, 0, 82}));
    EXPECT_EQ(up["reply"], json({80, 107, 0, 0, 0, 0, 0, 223}));
    EXPECT_EQ(up["state"], "up");
    EXPECT_EQ(up["kilovolts"], 0.0);
    EXPECT_EQ(up["milliamperes"], 0.0);
    // The console's fixed wait is in every exchange.
    EXPECT_GE(up["milliseconds"].get<double>(), 45.0);

    const json lost = json::parse(Lort({"start", "--address", "81", "--json"}).output);
    EXPECT_EQ(lost["state"], "lost");
    EXPECT_EQ(lost["reply"], json::array());
    EXPECT_FALSE(lost.contains("kilovolts"));
    EXPECT_FALSE(lost.contains("milliamperes"));
}

struct ScanCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    Lines lines;
};

class Scans : public LortOnLine, public testing::WithParamInterface<ScanCase>
{
};

// A source at address 5: found there and nowhere else, by the console's exchange and by the
// quick one.
TEST_P(Scans, FindTheSourceAtItsAddressOnly)
{
    Begin(WithSource({5, 0.5, 30.0, 10.0, 2.5}));
    const Finished scan = Lort(GetParam().arguments);
    EXPECT_EQ(scan.status, GetParam().status) << scan.errors;
    EXPECT_EQ(LinesOf(scan.output), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lort, Scans,
    testing::Values(ScanCase{"AsTheConsole",
                             {"scan", "--from", "4", "--to", "6"},
                             0,
                             {"5  в сети  0.000 кВ  0.000 мА"}},
                    ScanCase{"Quick",
                             {"scan", "--from", "1", "--to", "20", "--quick"},
                             0,
                             {"5  в сети  0.000 кВ  0.000 мА"}},
                    ScanCase{
                        "QuickAsJson",
                        {"scan", "--from", "3", "--to", "7", "--quick", "--json"},
                        0,
                        {R"({"address":5,"state":"up","kilovolts":0.000,"milliamperes":0.000})"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LateCase {
    const char* name;
    int turnaroundMs;
    std::vector<std::string> arguments;
};

class LateReplies : public LortOnLine, public testing::WithParamInterface<LateCase>
{
};

// A source at 80 slow to answer: its reply comes while the next address is asked, and passes
// its checksum there. The scan reports 80, or nobody, never another address.
TEST_P(LateReplies, AreNeverCreditedToAnotherAddress)
{
    VirtualSourceSettings settings = WithSource({80, 0.5, 30.0, 10.0, 2.5});
    settings.turnaround = std::chrono::milliseconds(GetParam().turnaroundMs);
    Begin(settings);
    const Finished scan = Lort(GetParam().arguments);
    const Lines found = LinesOf(scan.output);
    for (const std::string& line : found)
        EXPECT_TRUE(line.starts_with("80  ")) << line;
    EXPECT_EQ(scan.status, found.empty() ? 1 : 0) << scan.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Lort, LateReplies,
    testing::Values(LateCase{"QuickAt45Ms", 45, {"scan", "--quick", "--from", "79", "--to", "82"}},
                    LateCase{
                        "QuickAt100Ms", 100, {"scan", "--quick", "--from", "79", "--to", "84"}},
                    LateCase{"AsTheConsoleAt400Ms", 400, {"scan", "--from", "79", "--to", "82"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    int signal;
    int status;
    const char* named; // as a stopped scan names it
};

class StopSignals : public LortOnLine, public testing::WithParamInterface<StopCase>
{
};

// A stop signal ends the scan after the exchange under way: what was found stands, and the exit
// status says which signal stopped it.
TEST_P(StopSignals, StopTheScanWithWhatWasFound)
{
    Begin(WithSource({2, 0.5, 30.0, 10.0, 2.5}));
    ChildProgram scan(LORT_PROGRAM, {"scan", "--port", source->PortName()}, AsAUser);
    EXPECT_EQ(scan.FirstLine(), "2  в сети  0.000 кВ  0.000 мА");
    const auto stopped = Clock::now();
    scan.Signal(GetParam().signal);
    EXPECT_EQ(scan.Wait(), GetParam().status);
    EXPECT_LT(Clock::now() - stopped, 1s);
    EXPECT_EQ(LinesOf(scan.Output()), Lines{"2  в сети  0.000 кВ  0.000 мА"});
    const std::regex summary("lort: scan stopped by " + std::string(GetParam().named) +
                             " after address \\d+; found: 2\n");
    EXPECT_TRUE(std::regex_match(scan.Errors(), summary)) << scan.Errors();
}

std::string ContentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whether the file holds `count` whole lines, waiting at most two seconds for them.
bool HoldsLines(const std::string& path, std::size_t count)
{
    const auto giveUp = Clock::now() + 2s;
    while (Clock::now() < giveUp) {
        if (static_cast<std::size_t>(std::ranges::count(ContentOf(path), '\n')) >= count)
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// A watch logging to a file, on a source slow to answer: its exchanges follow each other with
// no pause, so a signal shortly after a line lands in the next exchange. That exchange ends and
// is logged whole, the summary counts it, and the status is the signal's.
TEST_P(StopSignals, StopAWatchAfterTheExchangeUnderWay)
{
    VirtualSourceSettings slow;
    slow.turnaround = 150ms;
    Begin(slow);
    const TemporaryFolder folder;
    ChildOptions toFile = AsAUser;
    toFile.outputTo = folder / "run.csv";
    ChildProgram watch(LORT_PROGRAM,
                       {"watch", "--every", "0.1", "--csv", "--port", source->PortName()}, toFile);
    ASSERT_TRUE(HoldsLines(toFile.outputTo, 2)) << ContentOf(toFile.outputTo);
    std::this_thread::sleep_for(20ms);
    watch.Signal(GetParam().signal);
    EXPECT_EQ(watch.Wait(), GetParam().status);

    const std::string log = ContentOf(toFile.outputTo);
    EXPECT_TRUE(log.ends_with("\n")) << log;
    const Lines rows = LinesOf(log);
    // The header, the first exchange, and the one under way when the signal came.
    ASSERT_GE(rows.size(), 3u) << log;
    const std::regex up(R"([0-9T:.+-]+,80,up,0\.000,0\.000,)" + source->PortName());
    for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_TRUE(std::regex_match(rows[row], up)) << rows[row];
    EXPECT_EQ(watch.Errors(), WatchSummary(rows.size() - 1, 0, 0, VoltageRange("0.000", "0.000")));
}

INSTANTIATE_TEST_SUITE_P(Lort, StopSignals,
                         testing::Values(StopCase{"Interrupt", SIGINT, 130, "Ctrl\\+C"},
                                         StopCase{"Terminate", SIGTERM, 143, "SIGTERM"},
                                         StopCase{"HangUp", SIGHUP, 129, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under nohup, as a long run is left when its terminal closes, a hang-up leaves a watch going.
TEST_F(LortOnLine, WatchUnderNohupOutlivesAHangUp)
{
    Begin();
    ChildProgram watch("/usr/bin/nohup",
                       {LORT_PROGRAM, "watch", "--every", "0.05", "--port", source->PortName()},
                       AsAUser);
    ASSERT_NE(watch.FirstLine(), "");
    watch.Signal(SIGHUP);
    std::this_thread::sleep_for(300ms);
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(), 143) << watch.Errors();
    EXPECT_GE(LinesOf(watch.Output()).size(), 3u);
}

// A scan that finds nothing says so, and that alone: on a pipe, and for a single address.
TEST_F(LortOnLine, ScanThatFindsNobodySaysSo)
{
    Begin();
    const Finished range = Lort({"scan", "--from", "10", "--to", "14", "--quick"});
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(range.output, "");
    EXPECT_EQ(range.errors, NoSourceAnswered("10..14", source->PortName()));

    const Finished one = Lort({"scan", "--from", "81", "--to", "81"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.errors, NoSourceAnswered("81", source->PortName()));
}

// On a terminal, standard error shows how the scan goes, and once it is over only what was
// found, or that nothing was; on a pipe, nothing of the progress.
TEST_F(LortOnLine, ProgressShowsOnATerminalOnly)
{
    Begin();
    PseudoTerminal terminal;
    const Finished onTerminal = Lort({"scan", "--from", "1", "--to", "3", "--quick"},
                                     {{}, terminal.PortName(), AsAUser.hideSerialLines});
    EXPECT_EQ(onTerminal.status, 1);
    const Bytes bytes = terminal.Receive(4096, 200ms);
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_NE(written.find("address 3 of 1..3: 0 found"), std::string::npos) << written;
    EXPECT_EQ(ShownOnATerminal(written), LinesOf(NoSourceAnswered("1..3", source->PortName())))
        << written;

    const Finished onPipe = Lort({"scan", "--from", "1", "--to", "3", "--quick"});
    EXPECT_EQ(onPipe.status, 1);
    EXPECT_EQ(onPipe.errors, NoSourceAnswered("1..3", source->PortName()));
}

TEST_F(LortOnLine, WatchGivesALineAnExchangeAndASummary)
{
    Begin();
    const Finished watch = Lort({"watch", "--count", "3", "--every", "0.1"});
    EXPECT_EQ(watch.status, 0);
    const Lines lines = LinesOf(watch.output);
    ASSERT_EQ(lines.size(), 3u);
    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d  80  в сети  0\.000 кВ  0\.000 мА)");
    for (const std::string& l : lines)
        EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(watch.errors, WatchSummary(3, 0, 0, VoltageRange("0.000", "0.000")));

    const Finished csv =
        Lort({"watch", "--count", "2", "--every", "0.1", "--csv", "--address", "81"});
    const Lines rows = LinesOf(csv.output);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], CsvHeader);
    EXPECT_TRUE(
        std::regex_match(rows[1], std::regex(R"([0-9T:.+-]+,81,lost,,,)" + source->PortName())))
        << rows[1];

    const Finished asJson = Lort({"watch", "--count", "2", "--every", "0.1", "--json"});
    for (const std::string& l : LinesOf(asJson.output)) {
        const json parsed = json::parse(l);
        EXPECT_EQ(parsed["address"], 80);
        EXPECT_EQ(parsed["port"], source->PortName());
        EXPECT_EQ(parsed["state"], "up");
        EXPECT_EQ(parsed["kilovolts"], 0.0);
    }
}

struct WatchStatusCase {
    const char* name;
    VirtualSourceSettings source;
    int address;
    int status;
};

class WatchStatuses : public LortOnLine, public testing::WithParamInterface<WatchStatusCase>
{
};

// After --count exchanges, a watch exits as check does for the worst link it found, not the
// last. The link check's reply carries readings and no alarm, so a watch never finds the alarm
// (2) that would come before a link lost.
TEST_P(WatchStatuses, GiveTheWorstLinkFound)
{
    Begin(GetParam().source);
    const Finished watch = Lort({"watch", "--count", "3", "--every", "0.05", "--address",
                                 std::to_string(GetParam().address)});
    EXPECT_EQ(watch.status, GetParam().status) << watch.errors;
    EXPECT_EQ(LinesOf(watch.output).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Lort, WatchStatuses,
                         testing::Values(WatchStatusCase{"AllUp", {}, 80, 0},
                                         WatchStatusCase{"Silent", {}, 81, 1},
                                         WatchStatusCase{"LostOnceThenUp",
                                                         WithFaults({{FaultKind::Silence, 1}}), 80,
                                                         1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A watch's CSV read back by Python's csv module, on a port whose name holds a comma and
// quotes: every row has its six fields, the port's whole.
TEST_F(LortOnLine, WatchCsvReadsBackWithPythonsCsvModule)
{
    Begin();
    const TemporaryFolder folder;
    const std::string port = folder / R"(hv,"port")";
    std::filesystem::create_symlink(source->PortName(), port);
    const std::string log = folder / "run.csv";
    const Finished watch = RunToEnd(
        LORT_PROGRAM, {"watch", "--count", "2", "--every", "0.05", "--csv", "--port", port},
        {{}, "", AsAUser.hideSerialLines, log});
    ASSERT_EQ(watch.status, 0) << watch.errors;

    const Finished python =
        RunToEnd("/usr/bin/python3", {"-I", "-c",
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                      "    print(json.dumps(list(csv.DictReader(f))))\n",
                                      log});
    ASSERT_EQ(python.status, 0) << python.errors;
    const json rows = json::parse(python.output);
    ASSERT_EQ(rows.size(), 2u) << ContentOf(log);
    for (const json& row : rows) {
        EXPECT_EQ(row.size(), 6u) << row;
        EXPECT_EQ(row["port"], port);
        EXPECT_EQ(row["address"], "80");
        EXPECT_EQ(row["state"], "up");
        EXPECT_EQ(row["milliamperes"], "0.000");
    }
}

// A Linux name is bytes: one that is no UTF-8 reaches its port unchanged, and the JSON shows
// what it cannot hold as text as U+FFFD.
TEST_F(LortOnLine, PortNamedWithBytesThatAreNoTextOpens)
{
    Begin();
    const TemporaryFolder folder;
    const std::string port = folder / "hv\xFF";
    std::filesystem::create_symlink(source->PortName(), port);
    const Finished check = RunToEnd(LORT_PROGRAM, {"check", "--json", "--port", port}, AsAUser);
    ASSERT_EQ(check.status, 0) << check.errors;
    const json result = json::parse(check.output);
    EXPECT_EQ(result["state"], "up");
    EXPECT_EQ(result["port"], std::string(folder / "hv") + "\uFFFD");
}

// Another program, the console, holds the port: lort says so in the box's words, on one line.
TEST_F(LortOnLine, PortHeldByAConsoleIsUnavailable)
{
    Begin();
    HoldingProcess console([this] {
        OpenPort(source->PortName());
        return PortHandle != INVALID_HANDLE_VALUE;
    });
    ASSERT_TRUE(console.Holding());

    const Finished check = Lort({"check"});
    console.End();
    EXPECT_EQ(check.status, 69);
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(check.errors, PortUnavailable(source->PortName(), "порт занят другой программой"));
}

class BadInputs : public testing::TestWithParam<RefusedCommandLine>
{
};

// Refused with one line that names what is wrong, before any port is opened.
TEST_P(BadInputs, AreRefusedWithOneLineAndNoPortOpened)
{
    PseudoTerminal device;
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--port", device.PortName()});
    ExpectRefused(RunToEnd(LORT_PROGRAM, arguments, AsAUser), GetParam());
    EXPECT_TRUE(device.Receive(4, 50ms).empty());
}

INSTANTIATE_TEST_SUITE_P(Lort, BadInputs, testing::ValuesIn(RefusedCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Every port of the list, each tried and let go: here none opens, as every serial line of the
// machine is /dev/null to lort, and a line it has not is no device.
TEST(LortPorts, ListsThePortListsPortsAndWhyEachDoesNotOpen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hide this machine's serial lines from lort";
    const Finished plain = RunToEnd(LORT_PROGRAM, {"ports"}, AsAUser);
    EXPECT_EQ(plain.status, 0) << plain.errors;
    const Lines lines = LinesOf(plain.output);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "COM1  does not open: «/dev/ttyS0»: это не последовательный порт");

    const Finished asJson = RunToEnd(LORT_PROGRAM, {"ports", "--json"}, AsAUser);
    const Lines objects = LinesOf(asJson.output);
    ASSERT_EQ(objects.size(), lines.size());
    for (int n = 1; n <= 9; ++n) {
        const json port = json::parse(objects[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(port["port"], "COM" + std::to_string(n));
        EXPECT_EQ(port["opens"], false);
        // A line that the machine has is /dev/null here; one it has not is no device at all.
        const std::string device = "«/dev/ttyS" + std::to_string(n - 1) + "»: ";
        EXPECT_TRUE(port["reason"] == device + "это не последовательный порт" ||
                    port["reason"] == device + "нет такого устройства")
            << port["reason"];
    }
}

// The first line of the text wider than a terminal of 80 columns, a character to a column;
// nothing when every line fits.
std::string LineWiderThanEighty(const std::string& text)
{
    for (const std::string& line : LinesOf(text)) {
        // Every byte but those that continue a UTF-8 character starts a character.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        if (columns > 80)
            return line;
    }
    return "";
}

TEST(LortHelp, EveryHelpFitsEightyColumns)
{
    for (const char* command :
         {"ports", "check", "start", "stop", "up", "down", "scan", "watch", "ramp", "serve"}) {
        const Finished help = RunToEnd(LORT_PROGRAM, {command, "--help"}, AsAUser);
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.output.rfind(std::string("Usage: lort ") + command, 0), 0u) << command;
        EXPECT_EQ(LineWiderThanEighty(help.output), "") << command;
    }
    EXPECT_EQ(LineWiderThanEighty(RunToEnd(LORT_PROGRAM, {"--help"}, AsAUser).output), "");
}

TEST(LortHelp, SaysHowToUseItAndWhatQuickMisses)
{
    const Finished help = RunToEnd(LORT_PROGRAM, {"--help"}, AsAUser);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: lort COMMAND", 0), 0u);
    const Finished scan = RunToEnd(LORT_PROGRAM, {"scan", "--help"}, AsAUser);
    EXPECT_NE(scan.output.find("wait only 40 ms for the first byte"), std::string::npos);
    EXPECT_NE(scan.output.find("is missed"), std::string::npos);
    EXPECT_EQ(RunToEnd(LORT_PROGRAM, {"--version"}, AsAUser).output, "lort 1.0.0.0\n");
}

} // namespace
