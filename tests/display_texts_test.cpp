/*
 * Checks the texts made for log lines and for the two readouts, including that a decimal-comma
 * locale leaves the point in place.
 */
#include "tests/decimal_comma_locale.h"
#include "words/display_texts.h"

#include <gtest/gtest.h>

namespace
{

TEST(DisplayTexts, LogLinesAreUpperCaseHexWithoutLeadingZeros)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "0x0"}, {10, "0xA"}, {15, "0xF"}, {16, "0x10"}, {107, "0x6B"}, {255, "0xFF"}};
    for (const auto& [byte, line] : cases)
        EXPECT_EQ(LogLine(byte), line);
}

TEST(DisplayTexts, ReadoutsShowThreeDecimalsAndTheUnit)
{
    // The largest values are 65535 counts of 0.01 and of 0.1 kV; the currents below end likewise,
    // at 0.001 and 0.01 mA.
    const std::pair<double, const char*> kilovolts[] = {
        {0.0, "0.000 кВ"}, {12.34, "12.340 кВ"}, {655.35, "655.350 кВ"}, {6553.5, "6553.500 кВ"}};
    for (const auto& [value, text] : kilovolts)
        EXPECT_EQ(KilovoltsReadout(value), text);
    const std::pair<double, const char*> milliamperes[] = {
        {0.0, "0.000 мА"}, {5.678, "5.678 мА"}, {65.535, "65.535 мА"}, {655.35, "655.350 мА"}};
    for (const auto& [value, text] : milliamperes)
        EXPECT_EQ(MilliamperesReadout(value), text);
}

TEST(DisplayTexts, ReadoutsKeepThePointUnderADecimalCommaLocale)
{
    DecimalCommaLocale russian;
    // Without the locale in effect the expectations below would pass without testing anything.
    ASSERT_TRUE(russian.InEffect());
    EXPECT_EQ(KilovoltsReadout(12.34), "12.340 кВ");
    EXPECT_EQ(MilliamperesReadout(5.678), "5.678 мА");
}

} // namespace
