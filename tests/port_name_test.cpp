/*
 * Checks how ResolvePortName turns the text given for a port into the path the system opens, or
 * into nothing when the text names no device. One parameterized test compares the two for each
 * case. The first table runs on every system, and the build then adds either the Windows or the
 * POSIX table.
 */
#include "platform/serial/port_name.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace
{

using namespace std::string_view_literals;

struct PortNameCase {
    // A view keeps its length, so the "COM1\0x"sv case reaches the function with all six
    // characters; read as a C string it would end at COM1, which does name a device.
    std::string_view name;
    std::optional<std::string> device;
};

class PortNames : public testing::TestWithParam<PortNameCase>
{
};

TEST_P(PortNames, NameTheDeviceTheSystemOpens)
{
    EXPECT_EQ(ResolvePortName(GetParam().name), GetParam().device);
}

// The same on every system: texts that name no device.
INSTANTIATE_TEST_SUITE_P(NoDevice, PortNames,
                         testing::Values(PortNameCase{"", std::nullopt},
                                         PortNameCase{".", std::nullopt},
                                         PortNameCase{"..", std::nullopt},
                                         PortNameCase{"COM1\0x"sv, std::nullopt}));

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, PortNames,
                         testing::Values(PortNameCase{"COM1", "\\\\.\\COM1"},
                                         PortNameCase{"COM10", "\\\\.\\COM10"},
                                         PortNameCase{"com2", "\\\\.\\com2"},
                                         PortNameCase{"COM0", "COM0"},
                                         PortNameCase{"COM01", "COM01"}, PortNameCase{"COM", "COM"},
                                         PortNameCase{"\\\\.\\COM3", "\\\\.\\COM3"}));
#else
// COM numbers count from 1 and ttyS from 0, so COM10 gives /dev/ttyS9. Other names go under /dev/
// as they are, unless they already start there.
INSTANTIATE_TEST_SUITE_P(
    Posix, PortNames,
    testing::Values(PortNameCase{"COM1", "/dev/ttyS0"}, PortNameCase{"COM9", "/dev/ttyS8"},
                    PortNameCase{"COM10", "/dev/ttyS9"}, PortNameCase{"com2", "/dev/ttyS1"},
                    PortNameCase{"COM0", "/dev/COM0"}, PortNameCase{"COM01", "/dev/COM01"},
                    PortNameCase{"COM", "/dev/COM"}, PortNameCase{"COM1x", "/dev/COM1x"},
                    PortNameCase{"ttyUSB0", "/dev/ttyUSB0"},
                    PortNameCase{"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
                    PortNameCase{"pts/3", "/dev/pts/3"},
                    PortNameCase{"serial/by-id/usb-x", "/dev/serial/by-id/usb-x"}));
#endif

} // namespace
