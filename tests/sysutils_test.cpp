#include "sysutils/sysutils.h"
#include "sysutils/wide_text.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{

struct IntegerCase {
    const char* text;
    std::optional<int> value; // none: the text must be refused
};

class StrToIntCases : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(StrToIntCases, ConvertsWholeNumbersOnly)
{
    const IntegerCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    try {
        StrToInt(c.text);
        FAIL() << "accepted '" << c.text << "'";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message, "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Sysutils, StrToIntCases,
                         testing::Values(IntegerCase{"80", 80}, IntegerCase{"247", 247},
                                         IntegerCase{"+5", 5}, IntegerCase{"-1", -1},
                                         IntegerCase{"-2147483648", -2147483648},
                                         IntegerCase{"2147483648", {}}, IntegerCase{"", {}},
                                         IntegerCase{"abc", {}}, IntegerCase{"1 ", {}},
                                         IntegerCase{" 1", {}}, IntegerCase{"+-1", {}},
                                         IntegerCase{"+", {}}, IntegerCase{"0x10", {}}));

TEST(Sysutils, ConversionErrorIsAFrameworkException)
{
    EXPECT_THROW(StrToInt("x"), Exception);
}

TEST(WideText, RoundTripsCyrillicAndReplacesBrokenBytes)
{
    const std::string cyrillic = "COM порт";
    EXPECT_EQ(NarrowToUtf8(WidenUtf8(cyrillic)), cyrillic);
    EXPECT_EQ(WidenUtf8("\xD0"), std::wstring(1, L'\xFFFD'));
    EXPECT_EQ(WidenUtf8("a\xFF"
                        "b"),
              (std::wstring{L'a', L'\xFFFD', L'b'}));
    EXPECT_EQ(WidenUtf8("\xC0\x80"), std::wstring(1, L'\xFFFD')); // overlong NUL
}

TEST(WideText, CodePointsAboveTheBasicPlaneSurvive)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600
    const std::wstring wide = WidenUtf8(emoji);
    EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 2u : 1u);
    EXPECT_EQ(NarrowToUtf8(wide), emoji);
    // A surrogate without its pair is no character.
    EXPECT_EQ(NarrowToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
