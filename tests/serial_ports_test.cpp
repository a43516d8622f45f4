#include "platform/serial_ports_posix.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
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
    void SetUp() override
    {
        char pattern[] = "/tmp/tty-class-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    void Add(const std::string& name, bool withDevice)
    {
        fs::create_directory(root + "/" + name);
        if (withDevice) // as in sysfs, a link; where it leads does not matter
            fs::create_directory_symlink("../../devices/usb1", root + "/" + name + "/device");
    }

    std::string root;
};

TEST_F(TtyClass, DevicesBehindTerminalsButNotTtySInOrderOfKindAndNumber)
{
    for (const char* name :
         {"ttyUSB10", "ttyS0", "ttyUSB2", "ttyACM0", "ttyAMA0", "ttyUSB0", "ttyS12", "rfcomm0"})
        Add(name, true);
    for (const char* name : {"tty", "tty0", "tty1", "console", "ptmx", "ttyprintk"})
        Add(name, false);

    EXPECT_EQ(SerialPortsListedIn(root),
              (Names{"rfcomm0", "ttyACM0", "ttyAMA0", "ttyUSB0", "ttyUSB2", "ttyUSB10"}));
}

TEST_F(TtyClass, NothingListedOrNoSuchFolder)
{
    EXPECT_TRUE(SerialPortsListedIn(root).empty());
    EXPECT_TRUE(SerialPortsListedIn(root + "/missing").empty());
}

} // namespace
