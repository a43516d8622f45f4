// Reading SCPI: lines cut from bytes as they come, with a bound, and each line into the command
// it names, in short and long forms and any case.
#include "tools/lort/serve/scpi_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// One line and what ParseScpi makes of it. Where header is none, the test returns before query and
// parameter are compared, so what such a row gives for them is not checked.
struct ParseCase {
    const char* name;
    const char* line;
    std::optional<ScpiHeader> header; // none: not a command this server knows
    bool query;
    std::optional<std::string> parameter;
};

class ScpiLines : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ScpiLines, NameTheirCommand)
{
    const ParseCase& c = GetParam();
    const std::optional<ScpiCommand> command = ParseScpi(c.line);
    // Ends the test on a mismatch, so that c.header is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(command.has_value(), c.header.has_value());
    if (!command)
        return;
    EXPECT_EQ(command->header, *c.header);
    EXPECT_EQ(command->query, c.query);
    EXPECT_EQ(command->parameter, c.parameter);
}

INSTANTIATE_TEST_SUITE_P(
    Scpi, ScpiLines,
    testing::Values(
        ParseCase{"Identify", "*IDN?", ScpiHeader::Identify, true, std::nullopt},
        ParseCase{"ShortForm", "MEAS:VOLT?", ScpiHeader::MeasureVoltage, true, std::nullopt},
        ParseCase{"LongFormAnyCase", "measure:Voltage?", ScpiHeader::MeasureVoltage, true,
                  std::nullopt},
        ParseCase{"LeadingColon", ":MEAS:CURR?", ScpiHeader::MeasureCurrent, true, std::nullopt},
        ParseCase{"Parameter", "VOLT 12.5", ScpiHeader::Voltage, false, "12.5"},
        ParseCase{"ParameterTrimmed", "  OUTP   ON \r", ScpiHeader::Output, false, "ON"},
        ParseCase{"TwoNodes", "VOLT:LIM 21", ScpiHeader::VoltageLimit, false, "21"},
        ParseCase{"NodeOfAnotherForm", "VOLTA:UP", std::nullopt, false, std::nullopt},
        ParseCase{"UnknownHeader", "FOO?", std::nullopt, true, std::nullopt},
        ParseCase{"TooManyNodes", "MEAS:VOLT:DC?", std::nullopt, true, std::nullopt},
        ParseCase{"EmptyNode", "MEAS::VOLT?", std::nullopt, true, std::nullopt},
        ParseCase{"Empty", "", std::nullopt, false, std::nullopt},
        ParseCase{"Junk", "\x01\xff\x7f?", std::nullopt, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScpiReader, CutsLinesAsTheyComeAndRefusesOverlongOnesWhole)
{
    ScpiLineReader reader;
    // No line end yet, so nothing comes out; the reader keeps these three characters for the next
    // call.
    EXPECT_TRUE(reader.Feed("*ID").empty());
    std::vector<ScpiLine> lines = reader.Feed("N?\r\nMEAS:VOLT?\nADDR 8");
    // The kept *ID is completed by N?, and the carriage return goes with the line end. ADDR 8 has
    // no end and stays behind, so two lines come, not three.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "*IDN?");
    EXPECT_EQ(lines[1].text, "MEAS:VOLT?");

    // The rest of a line past the bound is thrown away up to its end, and what follows is
    // read again.
    lines = reader.Feed("1" + std::string(LongestScpiLine, 'x') + "more\n*IDN?\n");
    // ADDR 8 was still waiting, so the first line is those six characters, the 1, the x's and
    // "more": eleven past the bound. It is reported once, without its text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].overlong);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[1].text, "*IDN?");

    lines = reader.Feed(std::string(LongestScpiLine, 'y') + "\n");
    // A line of exactly the bound is still taken, and the refusal before it leaves no mark on it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].overlong);
}

TEST(ScpiReader, NumbersAndBooleansAreTakenStrictly)
{
    EXPECT_EQ(ScpiNumber("12.5"), 12.5);
    EXPECT_EQ(ScpiNumber(" 1e3 "), 1000.0);
    EXPECT_EQ(ScpiNumber("-0.5"), -0.5);
    // The whole text must be a decimal number: a unit or a comma spoils it, nan, inf and 0x10 are
    // refused although strtod would read them, and 1e999 is beyond a double.
    for (const char* bad : {"", "12,5", "12.5kV", "nan", "inf", "0x10", "1e999"})
        EXPECT_EQ(ScpiNumber(bad), std::nullopt) << bad;
    EXPECT_EQ(ScpiBoolean("on"), true);
    EXPECT_EQ(ScpiBoolean("OFF"), false);
    EXPECT_EQ(ScpiBoolean("1"), true);
    EXPECT_EQ(ScpiBoolean("0"), false);
    EXPECT_EQ(ScpiBoolean("yes"), std::nullopt);
}

} // namespace
