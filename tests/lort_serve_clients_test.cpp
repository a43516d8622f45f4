// Three clients of lort serve at once on one virtual source, with its watch: the console
// pressing buttons through the frames listener, lort watch through the same listener, and a
// PyVISA script asking MEAS:VOLT? on the SCPI listener again and again. Each reply a client got
// is the one the source sent for that client's own request, and no exchange on the line began
// before the one before it was answered.
#include "tests/child_program.h"
#include "tests/console_fixture.h"
#include "tests/gui_test_support.h"
#include "tests/text_lines.h"
#include "tools/virtual_source/virtual_source.h"
#include "words/log_line.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto RunFor = 12s;

std::vector<std::string> LoggedBytes(const Bytes& bytes)
{
    std::vector<std::string> lines;
    for (const std::uint8_t byte : bytes)
        lines.push_back(LogLine(byte));
    return lines;
}

// The voltage a long reply carries, as its two bytes of 0.01 kV.
double Kilovolts(const Bytes& reply)
{
    return (reply[3] | (reply[4] << 8)) / 100.0;
}

class ServedClients : public ConsoleWindow
{
  protected:
    void SetUp() override
    {
        ConsoleWindow::SetUp();
        source.Start();
        server.emplace(LORT_PROGRAM,
                       std::vector<std::string>{"serve", "--port", source.PortName(), "--frames",
                                                "127.0.0.1:0", "--scpi", "127.0.0.1:0", "--control",
                                                "--watch", "80", "--every", "0.2"});
        server->ErrorsOnceTheyHold("serving scpi on", 5s);
        const std::string& errors = server->ErrorsOnceTheyHold("", 0ms);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(errors, match, std::regex(R"(frames on 127.0.0.1:(\d+))")));
        frames = "socket://127.0.0.1:" + match[1].str();
        ASSERT_TRUE(std::regex_search(errors, match, std::regex(R"(scpi on 127.0.0.1:(\d+))")));
        scpiPort = match[1];
    }

    void TearDown() override
    {
        if (server) {
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(), 143) << server->Errors();
        }
        ConsoleWindow::TearDown();
    }

    VirtualSource source{VirtualSourceSettings{}};
    std::optional<ChildProgram> server;
    std::string frames;
    std::string scpiPort;
    BoxAnswerer answerer;
};

TEST_F(ServedClients, ShareOneSourceEachWithItsOwnReplies)
{
    CreateConsole(); // COM1 names no port here: one box
    auto* ports = FindControl<QComboBox>("Form1", "ComboBox2");
    ports->setFocus();
    // Typed, as the operator types a name: its last character, then Return.
    ports->lineEdit()->setText(QString::fromStdString(frames.substr(0, frames.size() - 1)));
    QTest::keyClick(ports->lineEdit(), frames.back());
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(Form1->ComboBox2->Text(), frames);

    ChildProgram watch(LORT_PROGRAM,
                       {"watch", "--port", frames, "--every", "0.1", "--count", "100", "--json"});
    ChildProgram pyvisa("/usr/bin/python3", {std::string(SOURCE_DIR) + "/tests/serve_clients.py",
                                             "loop", scpiPort, "10"});

    // The console's presses, each with the reply its log showed and when it was made.
    struct Pressed {
        const char* button;
        std::vector<std::string> reply;
        Clock::time_point from, to;
    };
    std::vector<Pressed> presses;
    Press("Button1");
    const char* cycle[] = {"Button3", "Button6", "Button3", "Button4", "Button6"};
    const auto end = Clock::now() + RunFor;
    for (int i = 0; Clock::now() < end; ++i) {
        Pressed pressed{cycle[i % 5], {}, Clock::now(), {}};
        Press(pressed.button);
        pressed.to = Clock::now();
        pressed.reply = Lines(Form1->Memo2);
        EXPECT_EQ(Form1->Label4->Caption(), "в сети") << pressed.button << " at " << i;
        presses.push_back(pressed);
        QTest::qWait(20);
    }
    EXPECT_EQ(watch.Wait(), 0) << watch.Errors();
    EXPECT_EQ(pyvisa.Wait(), 0) << pyvisa.Output();

    const std::vector<HandledRequest> history = source.History();
    ASSERT_LT(history.size(), VirtualSource::HistoryLimit);
    // The line was kept busy by all of them: a press about every 100 ms, the rest between.
    EXPECT_GT(presses.size(), 40u);
    EXPECT_GT(history.size(), 150u);
    // No exchange overlaps another: each request came once the reply before it was out, at
    // 9600 baud, ten bits a byte.
    for (std::size_t i = 1; i < history.size(); ++i) {
        const auto replied =
            history[i - 1].received + history[i - 1].delay + history[i - 1].sent.size() * 1ms;
        EXPECT_GE(history[i].received, replied) << "request " << i;
    }
    // Each press's reply is the one the source sent for a request of its own kind while the
    // press was under way.
    const std::map<std::string, std::uint8_t> commands{
        {"Button3", 0x68}, {"Button4", 0x69}, {"Button6", 0x6B}};
    for (const Pressed& pressed : presses) {
        const bool sentThen = std::any_of(history.begin(), history.end(), [&](const auto& h) {
            return h.request[1] == commands.at(pressed.button) && h.received >= pressed.from &&
                   h.received <= pressed.to && LoggedBytes(h.sent) == pressed.reply;
        });
        EXPECT_TRUE(sentThen) << pressed.button;
    }
    // The watch's and PyVISA's voltages are each one that the source sent to a link check.
    std::set<double> checked;
    for (const HandledRequest& h : history)
        if (h.request[1] == 0x6B && h.sent.size() == 8)
            checked.insert(Kilovolts(h.sent));
    const std::vector<std::string> watched = LinesOf(watch.Output());
    EXPECT_EQ(watched.size(), 100u);
    for (const std::string& line : watched) {
        const nlohmann::json exchange = nlohmann::json::parse(line);
        EXPECT_EQ(exchange["state"], "up");
        EXPECT_TRUE(checked.contains(exchange["kilovolts"].get<double>())) << line;
    }
    const std::vector<std::string> answers = LinesOf(pyvisa.Output());
    EXPECT_GT(answers.size(), 50u);
    for (const std::string& answer : answers)
        EXPECT_TRUE(checked.contains(std::stod(answer))) << answer;
}

} // namespace
