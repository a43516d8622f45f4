#include "platform/serial/serial_ports_linux.h"
#include "tests/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// A folder laid out as /sys/class/tty: an entry a terminal, with "device" where the kernel
// has a device behind it.
class TtyClass : public testing::Test
{
  protected:
    enum Device { None, Present, Gone };

    // An entry; with a device, a link to its folder as in sysfs, or a link that leads nowhere.
    // A standard UART gets the kind of UART the kernel found there, 0 for none.
    void Add(const std::string& name, Device device, int uartType = -1)
    {
        fs::create_directories(root + "/devices/" + name);
        fs::create_directory(root + "/" + name);
        if (device != None)
            fs::create_directory_symlink(device == Present ? "../devices/" + name
                                                           : "../devices/unplugged",
                                         root + "/" + name + "/device");
        if (uartType >= 0)
            std::ofstream(root + "/" + name + "/type") << uartType << "\n";
    }

    TemporaryFolder folder;
    const std::string root = folder.Path().string();
};

TEST_F(TtyClass, DevicesBehindTerminalsInOrderOfKindAndNumber)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSB0", "rfcomm0"})
        Add(name, Present);
    for (const char* name : {"tty", "tty0", "tty1", "ptmx", "ttyprintk"})
        Add(name, None);
    // The system's own terminals are known by their names, whatever stands behind them.
    for (const char* name : {"tty63", "console"})
        Add(name, Present);
    // Unplugged while the list was read: its device is gone.
    Add("ttyUSB3", Gone);

    EXPECT_EQ(SerialPortsListedIn(root),
              (Names{"rfcomm0", "ttyACM0", "ttyUSB0", "ttyUSB2", "ttyUSB10"}));
}

// COM1 to COM9 name ttyS0 to ttyS8 already; other UARTs are offered by their own names, a
// standard one only where the kernel found a UART.
TEST_F(TtyClass, UartsThatTheComNamesDoNotName)
{
    for (const char* name : {"ttyAMA0", "ttySAC0", "ttySC0", "ttySTM0"})
        Add(name, Present);
    const int Serial16550A = 4;
    Add("ttyS0", Present, Serial16550A);
    Add("ttyS8", Present, Serial16550A);
    Add("ttyS9", Present, Serial16550A);
    Add("ttyS12", Present, Serial16550A);
    Add("ttyS10", Present, 0);
    Add("ttyS31", Present, 0);

    EXPECT_EQ(SerialPortsListedIn(root),
              (Names{"ttyAMA0", "ttyS9", "ttyS12", "ttySAC0", "ttySC0", "ttySTM0"}));
}

TEST_F(TtyClass, NothingListedOrNoSuchFolder)
{
    EXPECT_TRUE(SerialPortsListedIn(root).empty());
    EXPECT_TRUE(SerialPortsListedIn(root + "/missing").empty());
}

} // namespace
