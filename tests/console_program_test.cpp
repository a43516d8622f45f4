// The console, the built program, started on a display of the test's own as a desktop starts it:
// the window framework's options on its command line are the framework's, and the console
// starts as without them. It runs away from this machine's serial lines, where COM1 is
// /dev/null and brings its box; that takes root.
#include "tests/child_process.h"
#include "tests/own_display.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto WindowWait = 10s;

// The console started on the display with `arguments`, its standard error kept.
class ConsoleProgram
{
  public:
    ConsoleProgram(const OwnDisplay& display, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words = {CONSOLE_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::vector<std::string> lines = SerialLines();
        int errors[2];
        if (pipe2(errors, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            if (!HideSerialLines(lines))
                _exit(125);
            dup2(errors[1], STDERR_FILENO);
            setenv("DISPLAY", display.Name().c_str(), 1);
            unsetenv("QT_QPA_PLATFORM");
            setenv("XDG_RUNTIME_DIR", "/tmp/console-program-test-runtime", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(errors[1]);
        errorStream = errors[0];
    }
    ~ConsoleProgram()
    {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (errorStream >= 0)
            close(errorStream);
    }
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    // Its exit status, if it ends within the wait.
    std::optional<int> Exit(std::chrono::milliseconds wait)
    {
        const auto giveUp = Clock::now() + wait;
        int status = 0;
        while (Clock::now() < giveUp) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // What it wrote on standard error, once it has ended.
    std::string Errors()
    {
        std::string text;
        char buffer[512];
        for (ssize_t got; (got = read(errorStream, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

  private:
    pid_t pid = -1;
    bool ended = false;
    int errorStream = -1;
};

// The titles shown once one of them is `wanted`, or the last seen when it never is.
std::vector<std::string> TitlesOnceShown(OwnDisplay& display, const std::string& wanted)
{
    const auto giveUp = Clock::now() + WindowWait;
    std::vector<std::string> titles;
    while (Clock::now() < giveUp) {
        titles = display.ShownTitles();
        if (std::find(titles.begin(), titles.end(), wanted) != titles.end())
            return titles;
        std::this_thread::sleep_for(20ms);
    }
    return titles;
}

struct FrameworkOptionsCase {
    const char* name;
    std::vector<std::string> arguments;
};

class ConsoleCommandLine : public testing::TestWithParam<FrameworkOptionsCase>
{
};

// COM1 is no serial port here: its box comes up before the window, with or without the
// framework's options, which the console never takes for its own.
TEST_P(ConsoleCommandLine, FrameworkOptionsAreTheFrameworks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the console runs away from this machine's serial lines, which takes root";
    OwnDisplay display;
    ASSERT_TRUE(display.Up());
    ConsoleProgram console(display, GetParam().arguments);
    const std::vector<std::string> titles = TitlesOnceShown(display, "Внимание!");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Внимание!"), titles.end())
        << "exit status " << console.Exit(0ms).value_or(-1) << ", " << console.Errors();
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "ЛОРТ-DEMO"), titles.end());
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleCommandLine,
    testing::Values(FrameworkOptionsCase{"None", {}},
                    FrameworkOptionsCase{"StyleAndSession", {"-style", "windows", "-session", "x"}},
                    FrameworkOptionsCase{"PlatformAndReverse", {"-platform", "xcb", "-reverse"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the framework does not take either is refused, once the framework has had its own.
TEST(ConsoleCommandLine, WhatNeitherTakesIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the console runs away from this machine's serial lines, which takes root";
    OwnDisplay display;
    ASSERT_TRUE(display.Up());
    ConsoleProgram console(display, {"-style", "windows", "-bogus"});
    EXPECT_EQ(console.Exit(WindowWait), 64);
    EXPECT_EQ(console.Errors(), "lort-console: unknown option '-bogus'; try --help\n");
}

} // namespace
