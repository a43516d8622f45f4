// Ports opened through the channel, with every warning the channel raises kept.
#pragma once

#include "serial/port_state.h"
#include "serial/port_warning.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct Warning {
    std::string text;
    std::string caption;
};

// Opens ports through the channel and keeps every warning it raises.
class PortChannel : public testing::Test
{
  protected:
    void SetUp() override
    {
        ShowPortWarning = [this](std::string_view text, std::string_view caption) {
            warnings.push_back({std::string(text), std::string(caption)});
        };
    }
    void TearDown() override { ShowPortWarning = nullptr; }

    std::vector<Warning> warnings;
};

inline const std::string NoSuchDevice = "нет такого устройства";
inline const std::string HeldByAnother = "порт занят другой программой";
inline const std::string NotASerialPort = "это не последовательный порт";
inline const std::string SystemConsole = "это системная консоль";
inline const std::string UserTerminal = "это терминал пользователя";

// The warning's second line: the device, set apart in quotes, and why it did not open.
inline std::string Refusal(const std::string& device, const std::string& why)
{
    return "«" + device + "»: " + why;
}

// One warning, with the first line as it always was and under it which device and why.
inline void ExpectPortUnavailableWarning(const std::vector<Warning>& warnings,
                                         const std::string& why)
{
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "     COM порт недоступен!\n" + why);
    EXPECT_EQ(warnings[0].caption, "Внимание!");
    EXPECT_EQ(PortHandle, INVALID_HANDLE_VALUE);
}
