// lort.exe as the built program under Wine, on a joined pair of COM ports whose other end the
// test answers from: each command's output and exit status, the quick scan's bound, a scan that
// finds nobody, a watch's summary, its CSV and Ctrl+C, Ctrl+C on a ramp, a port that is not there,
// and command lines refused before anything is opened, in the same words as on Linux.
#include "protocol/frames.h"
#include "sysutils/wide_text.h"
#include "tests/lort_outputs.h"
#include "tests/pseudo_terminal.h"
#include "tests/source_replies.h"
#include "tests/text_lines.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

struct Finished {
    DWORD status;
    std::string output;
    std::string errors;
};

// The build's path of lort.exe, as the program sees it: Wine shows the Linux root as Z:.
std::wstring ProgramPath()
{
    std::wstring path = L"Z:" + WidenUtf8(LORT_PROGRAM);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// lort writes text as Windows programs do, each line ending in CR LF; the lines come back
// ending in LF.
std::string WithLineFeeds(const std::string& text)
{
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        EXPECT_FALSE(text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) << "a bare LF: " << text;
        lines += text[i];
    }
    return lines;
}

// lort.exe started with `arguments` (none holds a space or a quote), its output and errors on
// pipes of their own, each read on its own thread so that neither fills up.
class StartedLort
{
  public:
    explicit StartedLort(const std::vector<std::string>& arguments)
    {
        std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
        for (const std::string& argument : arguments)
            commandLine += L" " + WidenUtf8(argument);

        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE outputPipe[2];
        HANDLE errorsPipe[2];
        EXPECT_TRUE(CreatePipe(&outputPipe[0], &outputPipe[1], &inherited, 0));
        EXPECT_TRUE(CreatePipe(&errorsPipe[0], &errorsPipe[1], &inherited, 0));
        SetHandleInformation(outputPipe[0], HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errorsPipe[0], HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outputPipe[1];
        startup.hStdError = errorsPipe[1];
        started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
        if (!started)
            ADD_FAILURE() << "lort.exe did not start: error " << GetLastError();
        CloseHandle(outputPipe[1]);
        CloseHandle(errorsPipe[1]);
        outputReader = std::jthread([this, pipe = outputPipe[0]] { Read(pipe, output); });
        errorReader = std::jthread([this, pipe = errorsPipe[0]] { Read(pipe, errors); });
    }

    ~StartedLort()
    {
        if (!started)
            return;
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    StartedLort(const StartedLort&) = delete;
    StartedLort& operator=(const StartedLort&) = delete;

    DWORD Id() const { return process.dwProcessId; }

    // Whether a whole line has come on standard output, waiting at most `wait` for it.
    bool HasWrittenALine(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(guard);
        return arrived.wait_for(lock, wait,
                                [this] { return output.find('\n') != std::string::npos; });
    }

    // Waits for it to end, ending it after `wait`, and reads its output and errors to their
    // ends.
    Finished Finish(std::chrono::milliseconds wait = 30s)
    {
        Finished run{};
        if (started) {
            if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait.count())) !=
                WAIT_OBJECT_0) {
                ADD_FAILURE() << "lort.exe did not end";
                TerminateProcess(process.hProcess, 1);
                WaitForSingleObject(process.hProcess, INFINITE);
            }
            GetExitCodeProcess(process.hProcess, &run.status);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            started = false;
        }
        outputReader.join();
        errorReader.join();
        run.output = WithLineFeeds(output);
        run.errors = WithLineFeeds(errors);
        return run;
    }

  private:
    // Everything that comes through the pipe's reading end until the writer closes it.
    void Read(HANDLE pipe, std::string& text)
    {
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0) {
            const std::lock_guard lock(guard);
            text.append(chunk, read);
            arrived.notify_all();
        }
        CloseHandle(pipe);
    }

    bool started = false;
    PROCESS_INFORMATION process{};
    std::mutex guard;
    std::condition_variable arrived;
    std::string output;
    std::string errors;
    std::jthread outputReader;
    std::jthread errorReader;
};

Finished RunLort(const std::vector<std::string>& arguments)
{
    return StartedLort(arguments).Finish();
}

// The console's end of a joined pair, and lort run on it.
class LortOnJoinedPorts : public testing::Test
{
  protected:
    Finished Lort(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--port", device.PortName()});
        return RunLort(arguments);
    }

    PseudoTerminal device;
};

class Exchanges : public LortOnJoinedPorts,
                  public testing::WithParamInterface<const PrintedExchange*>
{
};

// The test answers as the source of the row does.
TEST_P(Exchanges, PrintWhatTheConsoleShowsAndExitByTheLink)
{
    const PrintedExchange& exchange = *GetParam();
    std::jthread answering;
    if (!exchange.reply.empty())
        answering = device.AnswerNextRequest(exchange.reply, 5s);
    ExpectPrinted(Lort(exchange.arguments), exchange);
}

INSTANTIATE_TEST_SUITE_P(Lort, Exchanges, testing::ValuesIn(PrintedExchanges),
                         [](const auto& info) { return std::string(info.param->name); });

struct ScanCase {
    const char* name;
    std::chrono::milliseconds turnaround; // of a source at 80
    std::vector<std::string> arguments;
    Lines lines;
};

class Scans : public LortOnJoinedPorts, public testing::WithParamInterface<ScanCase>
{
};

// A source at 80 is reported there; one slow to answer, whose reply comes while the next address
// is asked, is reported there or nowhere, never at another address.
TEST_P(Scans, CreditASourceOnlyWithItsAddress)
{
    const ScanCase& c = GetParam();
    const std::jthread answering = device.AnswerRequestsFor(
        0x50, {0x50, 0x6B, 0x88, 0xD2, 0x04, 0x2E, 0x16, 0x01}, c.turnaround);
    const Finished scan = Lort(c.arguments);
    const Lines found = LinesOf(scan.output);
    if (c.lines.empty()) {
        for (const std::string& line : found)
            EXPECT_TRUE(line.starts_with("80  ")) << line;
    } else {
        EXPECT_EQ(found, c.lines);
    }
    EXPECT_EQ(scan.status, found.empty() ? 1u : 0u) << scan.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Lort, Scans,
    testing::Values(
        ScanCase{"QuickFindsTheSource",
                 0ms,
                 {"scan", "--from", "80", "--to", "80", "--quick", "--json"},
                 {R"({"address":80,"state":"up","kilovolts":123.400,"milliamperes":56.780})"}},
        ScanCase{
            "QuickWithALateReply", 45ms, {"scan", "--from", "79", "--to", "82", "--quick"}, {}},
        ScanCase{"AsTheConsoleWithALateReply", 400ms, {"scan", "--from", "79", "--to", "82"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LortOnJoinedPorts, SilentExchangeGivesNoReplyBytesInJson)
{
    const Finished run = Lort({"check", "--json"});
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.output.find(R"("request":[80,107,0,82],"reply":[],"state":"lost")"),
              std::string::npos)
        << run.output;
}

TEST_F(LortOnJoinedPorts, ScanThatFindsNobodySaysSo)
{
    const Finished scan = Lort({"scan", "--from", "79", "--to", "81", "--quick"});
    EXPECT_EQ(scan.status, 1u);
    EXPECT_EQ(scan.output, "");
    EXPECT_EQ(scan.errors, NoSourceAnswered("79..81", device.PortName()));
}

TEST_F(LortOnJoinedPorts, WatchSummaryGivesTheVoltageInTheConsolesUnits)
{
    const std::jthread answering = device.AnswerNextRequest(CheckReplyWithReadings, 5s);
    const Finished watch = Lort({"watch", "--count", "1"});
    EXPECT_EQ(watch.status, 0u);
    EXPECT_NE(watch.output.find("  80  в сети  12.340 кВ  5.678 мА"), std::string::npos)
        << watch.output;
    EXPECT_EQ(watch.errors, WatchSummary(1, 0, 0, VoltageRange("12.340", "12.340")));
}

// A watch that lost the link exits as check does for it.
TEST_F(LortOnJoinedPorts, WatchWritesCsvWithAPoint)
{
    const Finished watch = Lort({"watch", "--count", "2", "--every", "0.1", "--csv"});
    EXPECT_EQ(watch.status, 1u);
    const Lines rows = LinesOf(watch.output);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], CsvHeader);
    EXPECT_TRUE(rows[1].ends_with(",80,lost,,," + device.PortName())) << rows[1];
    EXPECT_EQ(watch.errors, WatchSummary(2, 2, 0, NoVoltageRead));
    EXPECT_EQ(device.Receive(8, 100ms), (Bytes{0x50, 0x6B, 0x00, 0x52, 0x50, 0x6B, 0x00, 0x52}));
}

// Ctrl+C on a console that lort.exe shares with the test, which makes one for the two of them:
// Wine passes Ctrl+C to programs on a console of its own making, though not Ctrl+Break, nor
// the closing of a console window. The exchange under way ends and its line is whole, the
// summary follows, and the status is SIGINT's.
TEST_F(LortOnJoinedPorts, CtrlCStopsAWatchAfterTheExchangeUnderWay)
{
    FreeConsole(); // whatever console the test was given, if any
    ASSERT_TRUE(AllocConsole());
    StartedLort watch({"watch", "--every", "0.1", "--port", device.PortName()});
    ASSERT_TRUE(watch.HasWrittenALine(5s));
    // Ctrl+C goes to every program on the console; the test lets it pass.
    SetConsoleCtrlHandler(nullptr, TRUE);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const Finished run = watch.Finish(5s);
    EXPECT_EQ(run.status, 130u);
    EXPECT_TRUE(run.output.ends_with("\n")) << run.output;
    // The first line, and that of the exchange under way when Ctrl+C came.
    const Lines lines = LinesOf(run.output);
    EXPECT_GE(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with("  80  нет связи")) << line;
    EXPECT_EQ(run.errors, WatchSummary(lines.size(), lines.size(), 0, NoVoltageRead));
}

// Answers each request as a source with its output on does, stepping by 0.5 kV: up raises the
// set point, and the link check and up reply with it as the voltage, until stopped.
std::jthread SteppingSource(PseudoTerminal& device)
{
    return std::jthread([&device](std::stop_token stop) {
        std::uint16_t counts = 0; // of 0.01 kV
        while (!stop.stop_requested()) {
            const Bytes request = device.Receive(4, 50ms);
            if (request.size() != 4)
                continue;
            if (request[1] == 0x68)
                counts += 50;
            Bytes reply{request[0],
                        request[1],
                        0x00,
                        static_cast<std::uint8_t>(counts & 0xFF),
                        static_cast<std::uint8_t>(counts >> 8),
                        0x00,
                        0x00,
                        0x00};
            reply[7] = Crc8(reply.data(), 7);
            device.Send(reply);
        }
    });
}

// Ctrl+C stops a ramp after the exchange under way, as a watch, with the line of where it
// stopped and nothing pressed after it.
TEST_F(LortOnJoinedPorts, CtrlCStopsARampAfterTheExchangeUnderWay)
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    std::jthread source = SteppingSource(device);
    StartedLort ramp(
        {"ramp", "--to", "20", "--max", "21", "--rate", "1", "--port", device.PortName()});
    ASSERT_TRUE(ramp.HasWrittenALine(5s));
    std::this_thread::sleep_for(1200ms);
    SetConsoleCtrlHandler(nullptr, TRUE);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const Finished run = ramp.Finish(5s);
    EXPECT_EQ(run.status, 130u) << run.errors;
    const Lines lines = LinesOf(run.output);
    ASSERT_GE(lines.size(), 3u) << run.output;
    EXPECT_TRUE(lines[1].find("  80  up  в сети  0.500 кВ  0.000 мА") != std::string::npos)
        << lines[1];
    // The last press's reading, and nothing more pressed.
    const std::size_t presses = lines.size() - 2;
    char stopped[64];
    std::snprintf(stopped, sizeof stopped, "%.3f кВ, stopped before reaching 20.000",
                  0.5 * static_cast<double>(presses));
    EXPECT_EQ(lines.back(), stopped);
    source.request_stop();
    source.join();
    EXPECT_TRUE(device.Receive(4, 100ms).empty());
}

TEST(LortOnWindows, PortThatIsNotThereIsUnavailable)
{
    const Finished check = RunLort({"check", "--port", "COM3"});
    EXPECT_EQ(check.status, 69u);
    EXPECT_EQ(check.output, "");
    EXPECT_EQ(check.errors, PortUnavailable("\\\\.\\COM3", "нет такого устройства"));
}

// The command lines lort refuses on Linux, refused in the same words. Under Wine a test costs
// three runs of lort.exe, so the table runs in one test, each row named where it fails.
TEST_F(LortOnJoinedPorts, BadInputIsRefusedBeforeThePortIsOpened)
{
    for (const RefusedCommandLine& refused : RefusedCommandLines) {
        SCOPED_TRACE(refused.name);
        ExpectRefused(Lort(refused.arguments), refused);
    }
    EXPECT_TRUE(device.Receive(4, 50ms).empty());
}

} // namespace
