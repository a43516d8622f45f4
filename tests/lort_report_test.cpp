// What lort writes for programs to read: local times with their offset, and JSON strings and
// CSV fields that stay JSON and CSV whatever a port's name holds.
#include "tools/lort/report.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;

void SetTimeZone(const char* zone)
{
#ifdef _WIN32
    _putenv_s("TZ", zone);
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

struct TimeCase {
    const char* zone; // as TZ gives it: the name, then how far behind UTC
    std::chrono::system_clock::duration sinceEpoch;
    const char* local;
};

class LocalTimes : public testing::TestWithParam<TimeCase>
{
  protected:
    void TearDown() override { SetTimeZone("UTC0"); }
};

TEST_P(LocalTimes, CarryMillisecondsAndTheOffset)
{
    SetTimeZone(GetParam().zone);
    const std::chrono::system_clock::time_point moment(GetParam().sinceEpoch);
    EXPECT_EQ(LocalIsoTime(moment), GetParam().local);
}

// 1700000000 s is 2023-11-14 22:13:20 UTC.
std::vector<TimeCase> TimeCases()
{
    std::vector<TimeCase> cases{
        {"UTC0", 1700000000123ms, "2023-11-14T22:13:20.123+00:00"},
        {"MSK-3", 1700000000999ms, "2023-11-15T01:13:20.999+03:00"},
        {"IST-5:30", 1700000000000ms, "2023-11-15T03:43:20.000+05:30"},
        {"NST3:30", 1700000000005ms, "2023-11-14T18:43:20.005-03:30"},
    };
#ifndef _WIN32
    // Milliseconds count within their second even before 1970, where Windows' C library has
    // no local time.
    cases.push_back({"UTC0", -1ms, "1969-12-31T23:59:59.999+00:00"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lort, LocalTimes, testing::ValuesIn(TimeCases()));

TEST(LortJson, StringsAreEscapedAndValidUtf8)
{
    EXPECT_EQ(JsonString("/dev/ttyUSB0"), R"("/dev/ttyUSB0")");
    EXPECT_EQ(JsonString(R"(C:\"a")"), R"("C:\\\"a\"")");
    EXPECT_EQ(JsonString("a\nb\x01"), R"("a\u000ab\u0001")");
    EXPECT_EQ(JsonString("порт"), "\"порт\"");
    // A Linux file name need not be UTF-8: a byte that is not becomes U+FFFD.
    EXPECT_EQ(JsonString("tty\xFF"
                         "0"),
              "\"tty\xEF\xBF\xBD"
              "0\"");
}

// A line break stays in its field once quoted; a byte that is not UTF-8 would stop a reader
// that decodes the file.
TEST(LortCsv, FieldsAreQuotedWhereTheyMustBeAndValidUtf8)
{
    EXPECT_EQ(CsvField(R"(C:\hv port)"), R"(C:\hv port)");
    EXPECT_EQ(CsvField(R"(hv,"port")"), R"("hv,""port""")");
    EXPECT_EQ(CsvField("hv\r\nport"), "\"hv\r\nport\"");
    EXPECT_EQ(CsvField("tty\xFF"
                       "0"),
              "tty\xEF\xBF\xBD"
              "0");
}

} // namespace
