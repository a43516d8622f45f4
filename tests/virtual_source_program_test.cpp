// The virtual source as the built program: its exit statuses, its link, and its standard
// streams closed or unread.
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The built program, run as a child with its standard output and error on pipes, or with
// some of its standard descriptors closed.
class Program
{
  public:
    explicit Program(const std::vector<std::string>& arguments,
                     const std::vector<int>& closedDescriptors = {})
    {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        for (int fd : closedDescriptors)
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv{const_cast<char*>(VIRTUAL_SOURCE_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int failed =
            posix_spawn(&pid, VIRTUAL_SOURCE_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        output = out[0];
        errors = err[0];
        if (failed != 0)
            throw std::runtime_error("the program did not start");
    }

    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(output);
        if (errors >= 0)
            close(errors);
    }

    // The first line on standard output, waiting at most a second for it.
    std::string FirstLine()
    {
        std::string line;
        const auto giveUp = Clock::now() + 1s;
        char c = 0;
        while (Clock::now() < giveUp) {
            pollfd watched{output, POLLIN, 0};
            if (poll(&watched, 1, 50) <= 0)
                continue;
            if (read(output, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    void Signal(int signal) { kill(pid, signal); }
    bool Running() const { return kill(pid, 0) == 0; }
    // Stops reading standard error, as a log piped into head does once it has its lines.
    void CloseErrors()
    {
        close(errors);
        errors = -1;
    }

    // The exit status, or -1 when it ended otherwise.
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Standard error up to its end; call after Wait.
    std::string Errors()
    {
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = read(errors, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }

  private:
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
};

TEST(ProgramRun, BadOptionExitsNonZeroWithTheReason)
{
    Program program({"--address", "300"});
    EXPECT_EQ(program.Wait(), 2);
    EXPECT_NE(program.Errors().find("--address: '300' is out of range 1..247"), std::string::npos);
}

TEST(ProgramRun, AnswersOnItsLinkUntilTerminatedThenRemovesTheLink)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    Program program({"--link", link});
    const std::string portName = program.FirstLine();
    ASSERT_FALSE(portName.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link), portName);

    OpenPort(link);
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, LinkState::LinkUp);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_NE(program.Errors().find("request 0x50 0x6B 0x0 0x52"), std::string::npos);
}

// Waits up to a second for the program to put its link in place.
bool LinkAppears(const std::filesystem::path& link)
{
    const auto giveUp = Clock::now() + 1s;
    while (!std::filesystem::exists(std::filesystem::symlink_status(link)))
        if (Clock::now() > giveUp)
            return false;
        else
            std::this_thread::sleep_for(10ms);
    return true;
}

TEST(ProgramRun, WithItsStandardStreamsClosedTheLineCarriesNothingButReplies)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    Program program({"--link", link}, {STDOUT_FILENO});
    ASSERT_TRUE(LinkAppears(link));

    OpenPort(link);
    std::this_thread::sleep_for(50ms);
    std::uint8_t stray[16];
    EXPECT_EQ(ReceiveBytes(stray, sizeof stray), 0u); // no port name came down the line
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, LinkState::LinkUp);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(ProgramRun, LogNobodyReadsLeavesTheSourceAnswering)
{
    TemporaryFolder folder;
    const std::string link = folder / "hv";
    Program program({"--link", link});
    ASSERT_FALSE(program.FirstLine().empty());
    program.CloseErrors();

    OpenPort(link);
    const ExchangeObserver quiet{[](auto) {}, [](auto) {}};
    for (int i = 0; i < 5; ++i) // each logs a request and a reply into the closed pipe
        EXPECT_EQ(RunExchange(CommandCheck, "80", quiet).state, LinkState::LinkUp) << i;
    EXPECT_TRUE(program.Running());

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

struct LinkRefusal {
    const char* name;
    // Puts something at the path, or not; returns where the link is asked for.
    std::filesystem::path (*prepare)(const std::filesystem::path& folder);
    const char* reason;
};

class LinkRefusals : public testing::TestWithParam<LinkRefusal>
{
};

// Whatever is at the link's path is left as it was, and the program says only why it stops:
// no port, no log of a source that never served.
TEST_P(LinkRefusals, LeaveThePathAsItIsAndSayOnlyWhy)
{
    TemporaryFolder folder;
    const std::filesystem::path link = GetParam().prepare(folder.Path());
    const auto before = std::filesystem::symlink_status(link).type();
    Program program({"--link", link.string()});
    EXPECT_TRUE(program.FirstLine().empty());
    EXPECT_EQ(program.Wait(), 1);
    const std::string errors = program.Errors();
    EXPECT_EQ(errors.rfind("lort-virtual-source: " + link.string() + GetParam().reason, 0), 0u)
        << errors;
    EXPECT_EQ(LinesOf(errors).size(), 1u) << errors;
    EXPECT_EQ(std::filesystem::symlink_status(link).type(), before);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramRun, LinkRefusals,
    testing::Values(
        LinkRefusal{"SomebodyElsesLink",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_symlink("/somebody/elses/target", folder / "hv");
                        return folder / "hv";
                    },
                    " exists already; give a path where nothing is"},
        LinkRefusal{"FileThere",
                    [](const std::filesystem::path& folder) {
                        std::ofstream(folder / "hv") << "notes\n";
                        return folder / "hv";
                    },
                    " exists already; give a path where nothing is"},
        // A source killed before it could remove its link: the terminal is gone.
        LinkRefusal{"StaleLinkOfAnEndedSource",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_symlink("/dev/pts/99999", folder / "hv");
                        return folder / "hv";
                    },
                    " is a stale link to /dev/pts/99999, left by a source that has ended; "
                    "remove it, or give another path"},
        LinkRefusal{"MissingFolder",
                    [](const std::filesystem::path& folder) { return folder / "gone" / "hv"; },
                    ": there is no folder "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
