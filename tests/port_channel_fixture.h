// Ports opened through the channel, with every warning the console would show for them kept.
#pragma once

#include "serial/port_state.h"
#include "words/port_warnings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Warning {
    std::string text;
    std::string caption;
};

// Opens ports through the channel and keeps the warning box of every open that fails.
class PortChannel : public testing::Test
{
  protected:
    void Open(std::string_view name)
    {
        if (const std::optional<OpenFailure> failure = OpenPort(name))
            warnings.push_back({PortWarningText(*failure), std::string(PortWarningCaption)});
    }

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
