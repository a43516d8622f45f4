/*
 * Checks whole-number parsing and the conversions between UTF-8 and wide strings, both for
 * ordinary text and for path names. The number cases go through one parameterised test that
 * compares either the value or the error's message. Text conversion may lose broken bytes by
 * turning them into U+FFFD, whereas path conversion has to give back the bytes it took wherever
 * wchar_t is wider than 16 bits.
 */
#include "sysutils/sysutils.h"
#include "sysutils/wide_path.h"
#include "sysutils/wide_text.h"

#include <cwchar>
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
    // A case with a value ends inside this branch; the rest of the body is for text that must be
    // refused.
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    try {
        StrToInt(c.text);
        // Reached only when nothing was thrown; without it a wrongly accepted text would pass
        // unnoticed.
        FAIL() << "accepted '" << c.text << "'";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message, "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// The limits are those of a 32-bit int: -2147483648 still fits, 2147483648 is one too many.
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
    // 0xD0 opens a two-byte sequence that is cut off here, so one replacement character stands for
    // it.
    EXPECT_EQ(WidenUtf8("\xD0"), std::wstring(1, L'\xFFFD'));
    // The literal is split because "\xFFb" would be read as a single hex escape, 0xFFB.
    EXPECT_EQ(WidenUtf8("a\xFF"
                        "b"),
              (std::wstring{L'a', L'\xFFFD', L'b'}));
    EXPECT_EQ(WidenUtf8("\xC0\x80"), std::wstring(1, L'\xFFFD')); // overlong NUL
}

TEST(WideText, CodePointsAboveTheBasicPlaneSurvive)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600
    const std::wstring wide = WidenUtf8(emoji);
    // A 16-bit wchar_t needs the surrogate pair D83D DE00 for this character, a 32-bit one holds
    // it in a single unit.
    EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 2u : 1u);
    EXPECT_EQ(NarrowToUtf8(wide), emoji);
    // A surrogate without its pair is no character.
    EXPECT_EQ(NarrowToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

class WidePaths : public testing::TestWithParam<std::string>
{
};

// Whatever bytes a name holds reach the system as they were given: on Windows, whose names are
// text, a broken byte is U+FFFD as in any text; elsewhere the bytes themselves.
TEST_P(WidePaths, ComeBackAsTheyWereGiven)
{
    const std::string& name = GetParam();
    const std::wstring wide = WidePath(name);
    if (sizeof(wchar_t) == 2) {
        EXPECT_EQ(wide, WidenUtf8(name));
        EXPECT_EQ(NarrowPath(wide), NarrowToUtf8(WidenUtf8(name)));
    } else {
        EXPECT_EQ(NarrowPath(wide), name);
    }
}

INSTANTIATE_TEST_SUITE_P(WideText, WidePaths,
                         testing::Values("/dev/ttyUSB0", "/dev/serial/by-id/порт-1", "/tmp/hv\xFF",
                                         "\xFF\xFE", "/tmp/\xD0", "\xC0\x80",
                                         "\xED\xB2\x80",     // a surrogate, encoded
                                         "\xF0\x9F\x98\x80", // U+1F600
                                         "/tmp/\xD0\xBF\xFF\xD0\xBF"));

#if WCHAR_MAX > 0xFFFF
TEST(WidePath, CarriesABrokenByteAsAnEscapeThatNoTextHolds)
{
    // The broken byte is added to 0xDC00, so 0xFF becomes 0xDCFF.
    EXPECT_EQ(WidePath("a\xFF"), (std::wstring{L'a', static_cast<wchar_t>(0xDCFF)}));
    EXPECT_EQ(WidePath("\xD0\xBF"), std::wstring(1, static_cast<wchar_t>(0x43F)));
    // A lone surrogate that stands for no byte is no character, as in any text.
    EXPECT_EQ(NarrowPath(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
}
#endif

} // namespace
