// lort serve, the built program, on a virtual source, with the real clients a lab uses: PyVISA
// (through pyvisa-py) and the shipped PyMeasure class on its SCPI listener, lort on its frames
// listener, and Prometheus scraping its metrics; what it refuses without --control and from a
// client outside --allow; and its stop by a signal.
#include "protocol/commands.h"
#include "tests/child_program.h"
#include "tests/lort_on_line.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"
#include "tests/virtual_source_fixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Python = "/usr/bin/python3";

// The virtual source, and lort serve on it with the options of a test, listening on ports the
// system picks, which it says on standard error.
class Serve : public LortOnLine
{
  protected:
    void Start(std::vector<std::string> options, const VirtualSourceSettings& settings = {})
    {
        Begin(settings);
        std::vector<std::string> arguments{"serve", "--port", source->PortName()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server.emplace(LORT_PROGRAM, arguments, AsAUser);
        std::size_t kinds = 0;
        for (const std::string kind : {"frames", "scpi", "http"})
            if (std::find(options.begin(), options.end(), "--" + kind) != options.end()) {
                ++kinds;
                server->ErrorsOnceTheyHold("serving " + kind + " on", 5s);
            }
        const std::string& errors = server->ErrorsOnceTheyHold("", 0ms);
        const std::regex serving(R"(lort: serving (\w+) on 127\.0\.0\.1:(\d+))");
        for (std::sregex_iterator it(errors.begin(), errors.end(), serving), end; it != end; ++it)
            ports[(*it)[1]] = (*it)[2];
        ASSERT_EQ(ports.size(), kinds) << server->ErrorsOnceTheyHold("", 0ms);
    }

    void TearDown() override
    {
        if (!server)
            return;
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(), 143) << server->Errors();
    }

    // A client script's mode against the server; its complaints on failure.
    void ExpectClients(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{std::string(SOURCE_DIR) + "/tests/serve_clients.py"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const Finished run = RunToEnd(Python, command);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
    }

    std::optional<ChildProgram> server;
    std::map<std::string, std::string> ports;
};

TEST_F(Serve, ScpiCommandsAnswerThroughPyVisa)
{
    Start({"--scpi", "127.0.0.1:0", "--control"});
    ExpectClients({"commands", ports["scpi"]});
    // Every change was said on standard error, with the listener and the client.
    const std::string& errors = server->ErrorsOnceTheyHold("ramp at 80: reached", 2s);
    EXPECT_NE(errors.find(": OUTP ON at 80: в сети"), std::string::npos) << errors;
    EXPECT_TRUE(std::regex_search(errors, std::regex(R"(lort: scpi 127\.0\.0\.1:\d+: VOLT:UP)")))
        << errors;
}

TEST_F(Serve, PyMeasureReadsTheVoltage)
{
    Start({"--scpi", "127.0.0.1:0", "--control"});
    setenv("PYTHONPATH", (std::string(SOURCE_DIR) + "/packaging").c_str(), 1);
    ExpectClients({"pymeasure", ports["scpi"]});
    unsetenv("PYTHONPATH");
}

// Without --control nothing changes the source: the commands are refused and none reaches it.
TEST_F(Serve, NothingChangesTheSourceWithoutControl)
{
    Start({"--scpi", "127.0.0.1:0"});
    ExpectClients({"uncontrolled", ports["scpi"]});
    for (const HandledRequest& handled : source->History())
        EXPECT_EQ(handled.request[1], CommandCheck);
}

// With --control and the default --allow, a client at 127.0.0.2 is outside: its frames
// connection is closed at once, its SCPI commands refused, its queries answered.
TEST_F(Serve, NothingChangesTheSourceFromOutsideAllow)
{
    Start({"--scpi", "127.0.0.1:0", "--frames", "127.0.0.1:0", "--control"});
    ExpectClients({"outside", ports["scpi"], ports["frames"]});
    for (const HandledRequest& handled : source->History())
        EXPECT_EQ(handled.request[1], CommandCheck);
    const std::string& errors = server->ErrorsOnceTheyHold("outside --allow", 1s);
    EXPECT_NE(errors.find("frames 127.0.0.2:"), std::string::npos) << errors;
}

// The watchdog: a ramp whose client has gone stops at the step under way, and is said so. The
// output stays on: the server never switches it off by itself.
TEST_F(Serve, RampStopsWhenItsClientGoes)
{
    Start({"--scpi", "127.0.0.1:0", "--control"});
    ExpectClients({"leave_ramp", ports["scpi"]});
    const auto ups = [this] {
        const std::vector<HandledRequest> history = source->History();
        return std::count_if(history.begin(), history.end(),
                             [](const HandledRequest& h) { return h.request[1] == CommandUp; });
    };
    const std::string& errors = server->ErrorsOnceTheyHold("the client went away", 2s);
    EXPECT_NE(errors.find("ramp to 5.000 kV stopped: the client went away"), std::string::npos)
        << errors;
    const auto stoppedAt = ups();
    EXPECT_GE(stoppedAt, 2);
    EXPECT_LT(stoppedAt, 10);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(ups(), stoppedAt);
    for (const HandledRequest& handled : source->History())
        EXPECT_NE(handled.request[1], CommandStop);
}

// Bad input never stops the server: a crowd past the bound, junk, frames with wrong checksums
// (none reaches the line) and a client that never reads its answers.
TEST_F(Serve, BadInputNeverStopsIt)
{
    Start({"--scpi", "127.0.0.1:0", "--frames", "127.0.0.1:0", "--control"});
    ExpectClients({"abuse", ports["scpi"], ports["frames"]});
    for (const HandledRequest& handled : source->History())
        EXPECT_EQ(handled.request[1], CommandCheck);
    EXPECT_NE(server->ErrorsOnceTheyHold("clients already", 1s).find("turned away, 64 clients"),
              std::string::npos);
}

// lort through the frames listener, by socket://, as through any serial server.
TEST_F(Serve, LortPressesThroughTheFramesListener)
{
    Start({"--frames", "127.0.0.1:0", "--control"});
    const std::string name = "socket://127.0.0.1:" + ports["frames"];
    ASSERT_EQ(RunToEnd(LORT_PROGRAM, {"start", "--port", name}, AsAUser).status, 0);
    const Finished up = RunToEnd(LORT_PROGRAM, {"up", "--port", name}, AsAUser);
    EXPECT_EQ(up.status, 0) << up.errors;
    EXPECT_EQ(LinesOf(up.output).back(), "0.050 мА");
    const Finished check = RunToEnd(LORT_PROGRAM, {"check", "--port", name, "--json"}, AsAUser);
    EXPECT_EQ(nlohmann::json::parse(check.output)["kilovolts"], 0.5);
}

// The watch's history, as JSON, as CSV in lort watch's columns, and in the record file.
TEST_F(Serve, WatchKeepsAndRecordsTheReadings)
{
    const TemporaryFolder folder;
    const std::string record = folder / "run.csv";
    Start({"--http", "127.0.0.1:0", "--watch", "80,81", "--every", "0.2", "--record", record});
    std::this_thread::sleep_for(1200ms);
    const std::string base = "http://127.0.0.1:" + ports["http"];
    const Finished sources = RunToEnd("/usr/bin/curl", {"-s", base + "/api/sources"});
    const nlohmann::json all = nlohmann::json::parse(sources.output);
    ASSERT_EQ(all.size(), 2u) << sources.output;
    EXPECT_EQ(all[0]["address"], 80);
    EXPECT_EQ(all[0]["state"], "up");
    EXPECT_EQ(all[1]["address"], 81);
    EXPECT_EQ(all[1]["state"], "lost");
    const Finished history =
        RunToEnd("/usr/bin/curl", {"-s", base + "/api/history?address=80&since=0"});
    EXPECT_GE(nlohmann::json::parse(history.output).size(), 4u) << history.output;
    const Finished csv = RunToEnd("/usr/bin/curl", {"-s", base + "/history.csv"});
    const std::vector<std::string> rows = LinesOf(csv.output);
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0], "time,address,state,kilovolts,milliamperes,port");
    EXPECT_TRUE(std::regex_match(rows[1], std::regex(R"([0-9T:.+-]+,80,up,0\.000,0\.000,.+)")))
        << rows[1];
    std::ifstream file(record);
    const std::string recorded{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
    EXPECT_TRUE(recorded.starts_with("time,address,state,kilovolts,milliamperes,port\n"));
    EXPECT_NE(recorded.find(",81,lost,,,"), std::string::npos) << recorded;
    EXPECT_EQ(RunToEnd("/usr/bin/curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-X",
                                         "POST", base + "/metrics"})
                  .output,
              "405");
}

// The page, its files and its event stream, read without a browser: the page with headers
// that let it run its own script alone, uPlot as the setup step installed it, and a reading
// on the stream within two periods of the watch.
TEST_F(Serve, PageAndItsEventStream)
{
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.2"});
    const std::string base = "http://127.0.0.1:" + ports["http"];
    const Finished page = RunToEnd("/usr/bin/curl", {"-s", "-i", base + "/"});
    EXPECT_NE(page.output.find("Content-Security-Policy: default-src 'self';"), std::string::npos)
        << page.output;
    EXPECT_NE(page.output.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(page.output.find("Access-Control-Allow-Origin"), std::string::npos);
    std::ifstream installed(std::string(SOURCE_DIR) +
                            "/web/node_modules/uplot/dist/uPlot.iife.min.js");
    const std::string uplot{std::istreambuf_iterator<char>(installed),
                            std::istreambuf_iterator<char>()};
    EXPECT_FALSE(uplot.empty());
    EXPECT_EQ(RunToEnd("/usr/bin/curl", {"-s", base + "/uplot.js"}).output, uplot);
    const nlohmann::json config =
        nlohmann::json::parse(RunToEnd("/usr/bin/curl", {"-s", base + "/api/config"}).output);
    EXPECT_EQ(config["watch"], nlohmann::json::array({80}));
    const Finished stream =
        RunToEnd("/usr/bin/curl", {"-s", "-N", "--max-time", "0.4", base + "/api/events"});
    const std::regex reading(R"(event: reading\ndata: (\{.*\})\n\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stream.output, match, reading)) << stream.output;
    const nlohmann::json sample = nlohmann::json::parse(match[1].str());
    EXPECT_EQ(sample["address"], 80);
    EXPECT_EQ(sample["state"], "up");
}

// The page in Chromium: nothing fetched from elsewhere, the source as the console words it,
// the trend with the history and each new reading; a screenshot kept in the build tree.
TEST_F(Serve, PageInABrowser)
{
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.2"});
    std::this_thread::sleep_for(600ms);
    const std::string screenshot = std::string(BUILD_DIR) + "/serve-page.png";
    const Finished run = RunToEnd(Python, {std::string(SOURCE_DIR) + "/tests/serve_page.py", "up",
                                           ports["http"], "0.2", screenshot});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

// Read-only without --control: the page shows no control, and the server takes none.
TEST_F(Serve, PageWithoutControlShowsNone)
{
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.2"});
    const Finished run = RunToEnd(
        Python, {std::string(SOURCE_DIR) + "/tests/serve_page.py", "readonly", ports["http"]});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    for (const HandledRequest& handled : source->History())
        EXPECT_EQ(handled.request[1], CommandCheck);
}

// With the token, the page's buttons press: Пуск asks first, then two steps up and a check.
// A POST without the token is 401, with nothing sent.
TEST_F(Serve, PageWithTheTokenControls)
{
    const TemporaryFolder folder;
    const std::string tokenFile = folder / "token";
    const std::string token = "0123456789abcdef0123456789abcdef";
    std::ofstream(tokenFile) << token << "\n";
    chmod(tokenFile.c_str(), 0600);
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.5", "--control", "--token-file",
           tokenFile});
    const std::string screenshot = std::string(BUILD_DIR) + "/serve-page-control.png";
    const Finished run = RunToEnd(Python, {std::string(SOURCE_DIR) + "/tests/serve_page.py",
                                           "control", ports["http"], token, screenshot});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    std::vector<std::uint8_t> presses;
    for (const HandledRequest& handled : source->History())
        if (handled.request[1] != CommandCheck)
            presses.push_back(handled.request[1]);
    EXPECT_EQ(presses, (std::vector<std::uint8_t>{CommandStart, CommandUp, CommandUp}));
    const std::string& errors = server->ErrorsOnceTheyHold("refused: no token", 1s);
    EXPECT_NE(errors.find("lort: page 127.0.0.1: up at 80: в сети"), std::string::npos) << errors;
}

// A token file that others may read, or one too short, is refused before anything is opened.
TEST_F(Serve, TokenFileMustBeSecret)
{
    Begin();
    const TemporaryFolder folder;
    const std::string tokenFile = folder / "token";
    std::ofstream(tokenFile) << "0123456789abcdef0123456789abcdef\n";
    chmod(tokenFile.c_str(), 0644);
    const std::vector<std::string> serve{"serve",       "--port",    source->PortName(), "--http",
                                         "127.0.0.1:0", "--control", "--token-file",     tokenFile};
    const Finished readable = RunToEnd(LORT_PROGRAM, serve, AsAUser);
    EXPECT_EQ(readable.status, 64);
    EXPECT_NE(readable.errors.find("may be read by others"), std::string::npos) << readable.errors;
    std::ofstream(tokenFile) << "short\n";
    chmod(tokenFile.c_str(), 0600);
    const Finished shortToken = RunToEnd(LORT_PROGRAM, serve, AsAUser);
    EXPECT_EQ(shortToken.status, 64);
    EXPECT_NE(shortToken.errors.find("holds no token of 22 characters"), std::string::npos)
        << shortToken.errors;
    EXPECT_EQ(source->RequestCount(), 0u);
}

TEST_F(Serve, PageOfASilentSourceSaysSo)
{
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.2"},
          WithFaults({{FaultKind::Silence, std::nullopt}}));
    const Finished run = RunToEnd(
        Python, {std::string(SOURCE_DIR) + "/tests/serve_page.py", "silent", ports["http"]});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

// A loopback port that nothing listens on now, for a server of the test's own.
std::string FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return std::to_string(ntohs(address.sin_port));
}

// A real Prometheus, on a configuration and storage of the test's own, scrapes /metrics; its
// own query API then gives the source's voltage.
TEST_F(Serve, PrometheusScrapesTheReadings)
{
    Start({"--http", "127.0.0.1:0", "--watch", "80", "--every", "0.2", "--frames", "127.0.0.1:0",
           "--control"});
    const std::string frames = "socket://127.0.0.1:" + ports["frames"];
    for (const char* press : {"start", "up"})
        ASSERT_EQ(RunToEnd(LORT_PROGRAM, {press, "--port", frames}, AsAUser).status, 0);
    const TemporaryFolder folder;
    const std::string prometheusPort = FreePort();
    std::ofstream(folder / "prometheus.yml")
        << "global:\n  scrape_interval: 1s\n"
           "scrape_configs:\n  - job_name: lort\n    static_configs:\n"
           "      - targets: ['127.0.0.1:"
        << ports["http"] << "']\n";
    ChildProgram prometheus("/usr/bin/prometheus",
                            {"--config.file=" + folder / "prometheus.yml",
                             "--storage.tsdb.path=" + folder / "data",
                             "--web.listen-address=127.0.0.1:" + prometheusPort});
    const std::string query =
        "http://127.0.0.1:" + prometheusPort + "/api/v1/query?query=lort_voltage_kilovolts";
    nlohmann::json answer;
    const auto giveUp = Clock::now() + 30s;
    while (Clock::now() < giveUp) {
        const Finished asked = RunToEnd("/usr/bin/curl", {"-s", query});
        answer = nlohmann::json::parse(asked.output, nullptr, false);
        if (!answer.is_discarded() && answer["data"]["result"].size() == 1)
            break;
        std::this_thread::sleep_for(200ms);
    }
    prometheus.Signal(SIGTERM);
    prometheus.Wait();
    ASSERT_EQ(answer["status"], "success") << answer.dump();
    ASSERT_EQ(answer["data"]["result"].size(), 1u) << answer.dump();
    const nlohmann::json& sample = answer["data"]["result"][0];
    EXPECT_EQ(sample["metric"]["address"], "80");
    EXPECT_EQ(sample["metric"]["job"], "lort");
    EXPECT_EQ(sample["value"][1], "0.5");
}

} // namespace
