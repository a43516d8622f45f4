#include "platform/serial/refused_terminals_linux.h"
#include "platform/serial/terminal_errors.h"
#include "tests/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/sysmacros.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A folder laid out as /proc is, with the processes a test gives it.
class ProcessList : public testing::Test
{
  protected:
    // The machine's own console lines are not this list's.
    void SetUp() override { SetKernelConsolesFile(root + "/consoles"); }
    // Puts the usual path back, so that a later test does not go on reading this test's folder.
    void TearDown() override { SetKernelConsolesFile("/proc/consoles"); }

    void AddProcess(const std::string& pid, const std::string& stat)
    {
        fs::create_directory(root + "/" + pid);
        // The stream is a temporary, closed at the end of the statement, so the line is in the
        // file before anything reads it.
        std::ofstream(root + "/" + pid + "/stat") << stat << "\n";
    }

    TemporaryFolder folder;
    // Initialised from `folder`, so it must stay declared after it.
    const std::string root = folder.Path().string();
};

struct DeviceCase {
    const char* name;
    unsigned majorNumber, minorNumber;
    // 0 where the device may be used.
    DWORD refusal;
};

class SystemTerminals : public ProcessList, public testing::WithParamInterface<DeviceCase>
{
};

// Judged by device number alone: no process here has a terminal.
TEST_P(SystemTerminals, AreRefusedForWhatTheyAreAndSerialPortsAreNot)
{
    const DeviceCase& c = GetParam();
    EXPECT_EQ(TerminalRefusal(makedev(c.majorNumber, c.minorNumber), root), c.refusal);
}

// Major 4 is split by minor: 63 is still a virtual console, 64 is the first serial port. Pts7
// passes because a pseudo-terminal is refused for who uses it, not for its number.
INSTANTIATE_TEST_SUITE_P(RefusedTerminals, SystemTerminals,
                         testing::Values(DeviceCase{"Tty", 5, 0, ERROR_USER_TERMINAL},
                                         DeviceCase{"Console", 5, 1, ERROR_SYSTEM_CONSOLE},
                                         DeviceCase{"Ptmx", 5, 2, ERROR_BAD_DEVICE},
                                         DeviceCase{"Tty0", 4, 0, ERROR_VIRTUAL_CONSOLE},
                                         DeviceCase{"Tty63", 4, 63, ERROR_VIRTUAL_CONSOLE},
                                         DeviceCase{"TtyS0", 4, 64, 0},
                                         DeviceCase{"TtyS4", 4, 68, 0},
                                         DeviceCase{"TtyUSB0", 188, 0, 0},
                                         DeviceCase{"TtyACM0", 166, 0, 0},
                                         DeviceCase{"Pts7", 136, 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatCase {
    const char* name;
    const char* line;
    // 0 when the process has no terminal or the line cannot be read that far.
    dev_t terminal;
};

class StatLines : public testing::TestWithParam<StatCase>
{
};

TEST_P(StatLines, NameTheControllingTerminal)
{
    EXPECT_EQ(ControllingTerminalOf(GetParam().line), GetParam().terminal);
}

// The terminal is the fifth field after the name's closing parenthesis, and the last parenthesis
// counts, since a name may hold some itself. The number keeps the minor's low eight bits at the
// bottom, the major above them and the rest of the minor from bit 20: 34816 is 136 * 256 + 0, and
// 1083436 is 1048576 + 136 * 256 + 44, which gives minor 256 + 44 = 300.
INSTANTIATE_TEST_SUITE_P(
    RefusedTerminals, StatLines,
    testing::Values(StatCase{"Pts0", "812 (bash) S 800 812 812 34816 901 4194560 5",
                             makedev(136, 0)},
                    // Minors past 255 stand in the high bits.
                    StatCase{"Pts300", "9 (sh) S 1 9 9 1083436 9 0", makedev(136, 300)},
                    StatCase{"Tty1", "640 (agetty) S 1 640 640 1025 640 0", makedev(4, 1)},
                    StatCase{"NameWithSpacesAndParentheses", "77 (a) S 1 2 3 (x) R 1 77 77 34821 0",
                             makedev(136, 5)},
                    StatCase{"NoTerminal", "1 (init) S 0 1 1 0 -1 4194560", 0},
                    StatCase{"Cut", "1 (init) S 0 1", 0}, StatCase{"NoName", "garbage", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessList, AnyProcessesControllingTerminalIsRefused)
{
    AddProcess("1", "1 (init) S 0 1 1 0 -1 4194560");
    // 34823 is 136 * 256 + 7, so this shell holds pseudo-terminal 7 and no other.
    AddProcess("812", "812 (bash) S 800 812 812 34823 901 4194560");
    fs::create_directory(root + "/self"); // not a process of its own
    fs::create_directory(root + "/913");  // ended while the list was read: no stat

    EXPECT_EQ(TerminalRefusal(makedev(136, 7), root), ERROR_USER_TERMINAL);
    // Same major as the refused one, but no listed process has it.
    EXPECT_EQ(TerminalRefusal(makedev(136, 8), root), 0u);
    EXPECT_EQ(TerminalRefusal(makedev(188, 0), root), 0u);
}

struct ConsolesCase {
    const char* name;
    const char* list;
    std::vector<dev_t> consoles;
};

class KernelConsoles : public ProcessList, public testing::WithParamInterface<ConsolesCase>
{
};

// Lines as the kernel writes /proc/consoles: name, flags, device number. A virtual console
// or a getty's line that is the kernel's console is refused as the system's console.
TEST_P(KernelConsoles, AreReadByDeviceNumberAndRefused)
{
    const ConsolesCase& c = GetParam();
    // Written to the path that SetUp named, so TerminalRefusal reads this list too.
    std::ofstream(root + "/consoles") << c.list;
    // 1088 is 4 * 256 + 64. Where the list also names 4:64, the console error must win over the
    // one for a process's terminal.
    AddProcess("640", "640 (agetty) S 1 640 640 1088 640 0"); // on ttyS0
    // Compares order as well: devices come out in the order of their lines.
    EXPECT_EQ(KernelConsolesListedIn(root + "/consoles"), c.consoles);
    for (const dev_t console : c.consoles)
        EXPECT_EQ(TerminalRefusal(console, root), ERROR_SYSTEM_CONSOLE);
    // The next serial line is a port like any other.
    EXPECT_EQ(TerminalRefusal(makedev(4, 65), root), 0u);
}

// Lines without a full major:minor pair are skipped rather than half read: 4:6x must not become
// 4:6, nor may :64 borrow the 4 that ends the line before it.
INSTANTIATE_TEST_SUITE_P(
    RefusedTerminals, KernelConsoles,
    testing::Values(ConsolesCase{"SerialConsole",
                                 "ttyS0                -W- (EC  p a)    4:64\n",
                                 {makedev(4, 64)}},
                    ConsolesCase{"SerialAndVirtual",
                                 "tty0                 -WU (E  p  )    4:1\n"
                                 "ttyAMA0              -W- (EC  p a)  204:64\n",
                                 {makedev(4, 1), makedev(204, 64)}},
                    ConsolesCase{"UsbAdapterOverMinor255",
                                 "ttyUSB0 -W- (EC p a) 188:300\n",
                                 {makedev(188, 300)}},
                    // A console that writes to no terminal has no device number.
                    ConsolesCase{"NetconsoleOnly", "netcon0              -W- (E     )\n", {}},
                    ConsolesCase{"Garbled", "ttyS0 -W- (EC p a) 4:6x\nttyS1 4\n:64\n\n", {}},
                    ConsolesCase{"NoList", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KernelConsolesFile, MissingListNamesNone)
{
    EXPECT_TRUE(KernelConsolesListedIn("/nonexistent/consoles").empty());
}

} // namespace
