// The virtual source as the built program: its exit statuses, its link, and its standard
// streams closed or unread.
#include "protocol/exchange.h"
#include "serial/port_state.h"
#include "tests/child_program.h"
#include "tests/temporary_folder.h"
#include "tests/text_lines.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The built program, run as a child.
class Program : public ChildProgram
{
  public:
    explicit Program(const std::vector<std::string>& arguments,
                     const std::vector<int>& closedDescriptors = {})
        : ChildProgram(VIRTUAL_SOURCE_PROGRAM, arguments, {closedDescriptors, "", false})
    {
    }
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
    EXPECT_EQ(RunExchange(CommandCheck, "80", QuietObserver).state, LinkState::LinkUp);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_NE(program.Errors().find("request 0x50 0x6B 0x0 0x52"), std::string::npos);
}

// A source killed by SIGKILL leaves its link. The next one's terminal takes the lowest free
// number, most often the one the link points to: the link is still named stale. Tests that
// run beside this one make terminals too, and one of theirs may take the number between the
// kill and the next source, making the link point at a live terminal again; that try is
// made once more.
TEST(ProgramRun, LinkLeftByAKilledSourceIsNamedStaleToTheNextOne)
{
    for (int attempt = 1;; ++attempt) {
        TemporaryFolder folder;
        const std::string link = folder / "hv";
        Program killed({"--link", link});
        const std::string portName = killed.FirstLine();
        ASSERT_FALSE(portName.empty());
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
        ASSERT_EQ(std::filesystem::read_symlink(link), portName);

        Program next({"--link", link});
        EXPECT_TRUE(next.FirstLine().empty());
        EXPECT_EQ(next.Wait(), 1);
        const bool takenMeanwhile =
            next.Errors() == "lort-virtual-source: " + link +
                                 " exists already; give a path where nothing is\n" &&
            std::filesystem::exists(portName);
        if (takenMeanwhile && attempt < 5)
            continue;
        EXPECT_EQ(next.Errors(), "lort-virtual-source: " + link + " is a stale link to " +
                                     portName +
                                     ", left by a source that has ended; remove it, or give "
                                     "another path\n");
        EXPECT_EQ(std::filesystem::read_symlink(link), portName);
        return;
    }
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
    EXPECT_EQ(RunExchange(CommandCheck, "80", QuietObserver).state, LinkState::LinkUp);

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
    for (int i = 0; i < 5; ++i) // each logs a request and a reply into the closed pipe
        EXPECT_EQ(RunExchange(CommandCheck, "80", QuietObserver).state, LinkState::LinkUp) << i;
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
