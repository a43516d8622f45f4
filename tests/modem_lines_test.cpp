// DTR and RTS on POSIX: the channel's port holds both off. A pseudo-terminal has no modem
// lines, so this program plays them for the device under test in an ioctl of its own, as a
// serial port's driver keeps them, and passes every other call on to the system's.
#include "serial/port_state.h"
#include "tests/port_channel_fixture.h"
#include "tests/pseudo_terminal.h"

#include <cstdarg>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace
{

dev_t deviceWithLines = 0; // none
int modemLines = 0;        // TIOCM_* bits
int linesRaised = 0;       // how many calls raised a line

bool IsDeviceWithLines(int fd)
{
    struct stat device {
    };
    return deviceWithLines != 0 && fstat(fd, &device) == 0 && S_ISCHR(device.st_mode) &&
           device.st_rdev == deviceWithLines;
}

// Plays the modem-line calls for the device; false for any other call.
bool PlayModemLines(unsigned long request, int* bits)
{
    switch (request) {
    case TIOCMGET:
        *bits = modemLines;
        return true;
    case TIOCMSET:
        linesRaised += (*bits & ~modemLines) != 0;
        modemLines = *bits;
        return true;
    case TIOCMBIS:
        linesRaised += (*bits & ~modemLines) != 0;
        modemLines |= *bits;
        return true;
    case TIOCMBIC:
        modemLines &= ~*bits;
        return true;
    }
    return false;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (IsDeviceWithLines(fd) && PlayModemLines(request, static_cast<int*>(argument)))
        return 0;
    using Ioctl = int (*)(int, unsigned long, void*);
    static const auto system = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return system(fd, request, argument);
}

namespace
{

// A serial port whose driver raises DTR and RTS as it is opened, as Linux does.
class PortWithModemLines : public PortChannel
{
  protected:
    void SetUp() override
    {
        PortChannel::SetUp();
        struct stat named {
        };
        ASSERT_EQ(stat(device.PortName().c_str(), &named), 0);
        deviceWithLines = named.st_rdev;
        modemLines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;
        linesRaised = 0;
    }
    void TearDown() override
    {
        if (PortHandle != INVALID_HANDLE_VALUE)
            CloseHandle(PortHandle);
        PortHandle = INVALID_HANDLE_VALUE;
        deviceWithLines = 0;
        PortChannel::TearDown();
    }

    PseudoTerminal device;
};

TEST_F(PortWithModemLines, ChannelDropsDtrAndRtsAndNeverRaisesThem)
{
    OpenPort(device.PortName());
    ASSERT_NE(PortHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(modemLines, TIOCM_CTS | TIOCM_DSR) << "only the source's lines stay up";

    const std::uint8_t request[4] = {0x31, 0x05, 0x00, 0x36};
    SendBytes(request, 4);
    std::uint8_t reply[4] = {};
    ReceiveBytes(reply, 4);
    EXPECT_EQ(modemLines, TIOCM_CTS | TIOCM_DSR);
    EXPECT_EQ(linesRaised, 0);
}

// A line the serial layer refuses leaves the modem lines as the driver has them.
TEST_F(PortWithModemLines, RefusedLineLeavesThemAsTheyWere)
{
    const std::wstring name(device.PortName().begin(), device.PortName().end());
    PortHandle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
    ASSERT_NE(PortHandle, INVALID_HANDLE_VALUE);
    DCB line{};
    line.DCBlength = sizeof line;
    line.BaudRate = 9600;
    line.ByteSize = 8;
    line.fBinary = 1;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    EXPECT_FALSE(SetCommState(PortHandle, &line));
    EXPECT_EQ(modemLines, TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR);
}

} // namespace
