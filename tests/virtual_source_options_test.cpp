// The virtual source's command line: every option taken, and every bad one refused with its
// reason.
#include "tools/virtual_source/options.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// The list mixes both spellings, a value after its option and one joined by '=', and gives --fault
// twice, so one parse covers the forms as well as the settings. ParseOptions returns a variant:
// Options when the line is accepted, OptionError otherwise.
TEST(Options, EverySettingIsTaken)
{
    const auto parsed = ParseOptions(
        {"--address", "17",       "--step=0.25", "--max-kv",       "12",  "--load-mohm",
         "4.7",       "--max-ma", "2",           "--turnaround",   "0",   "--fault",
         "silence:2", "--fault",  "late",        "--corrupt-rate", "0.1", "--seed",
         "99",        "--link",   "/tmp/hv"});
    const Options* options = std::get_if<Options>(&parsed);
    // The message after << is evaluated on failure alone; on success the variant holds no
    // OptionError and std::get would throw.
    ASSERT_NE(options, nullptr) << std::get<OptionError>(parsed).message;
    const VirtualSourceSettings& s = options->settings;
    EXPECT_EQ(s.source.address, 17);
    // The comparisons of doubles are exact: 4.7 and 0.1 have no exact binary form, so the parser
    // must round them to the same double as the compiler does for the literals.
    EXPECT_EQ(s.source.stepKv, 0.25);
    EXPECT_EQ(s.source.maxKv, 12.0);
    EXPECT_EQ(s.source.loadMohm, 4.7);
    EXPECT_EQ(s.source.maxMa, 2.0);
    EXPECT_EQ(s.turnaround, 0ms);
    // Asserted before the elements are indexed; the two --fault options must be kept in the order
    // given.
    ASSERT_EQ(s.faults.faults.size(), 2u);
    EXPECT_EQ(s.faults.faults[0].kind, FaultKind::Silence);
    EXPECT_EQ(s.faults.faults[0].count, 2u);
    EXPECT_EQ(s.faults.faults[1].kind, FaultKind::Late);
    // Without ':count' a fault has no limit, held as nullopt and not as zero; zero is refused as a
    // count.
    EXPECT_EQ(s.faults.faults[1].count, std::nullopt);
    EXPECT_EQ(s.faults.corruptRate, 0.1);
    EXPECT_EQ(s.faults.seed, 99u);
    EXPECT_EQ(options->linkPath, "/tmp/hv");
    EXPECT_FALSE(options->help);
    // The jitter may be as large as the turnaround, so that a reply may come at once.
    const auto jittered = ParseOptions({"--turnaround", "40", "--jitter", "40"});
    ASSERT_NE(std::get_if<Options>(&jittered), nullptr) << std::get<OptionError>(jittered).message;
    EXPECT_EQ(std::get<Options>(jittered).settings.jitter, 40ms);
    EXPECT_TRUE(std::get<Options>(ParseOptions({"--help"})).help);
    // The short form is the help's own, as it says.
    EXPECT_TRUE(std::get<Options>(ParseOptions({"-h"})).help);
    EXPECT_NE(HelpText().find("-h, --help"), std::string::npos);
}

TEST(Options, HelpFitsEightyColumns)
{
    std::istringstream help(HelpText());
    // getline leaves the newline out, so it takes no column.
    for (std::string line; std::getline(help, line);) {
        // Every byte but those that continue a UTF-8 character starts a character.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
            // The mask keeps the top two bits, which are 10 in a continuation byte. For Ω, 0xCE
            // 0xA9, the first byte gives 0xC0 and is counted, the second gives 0x80 and is not:
            // one column.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        EXPECT_LE(columns, 80) << line;
    }
}

// One refused command line. The name becomes the end of the test's name, so it must be unique and
// made of letters, digits or underscores, as GoogleTest requires.
struct BadOptionCase {
    const char* name;
    std::vector<std::string> arguments;
    // The whole text is compared, so a change of wording in the parser has to be made here too.
    const char* message;
};

class BadOptions : public testing::TestWithParam<BadOptionCase>
{
};

TEST_P(BadOptions, AreRefusedWithTheReason)
{
    const auto parsed = ParseOptions(GetParam().arguments);
    const OptionError* error = std::get_if<OptionError>(&parsed);
    // get_if gives null when the line was accepted after all; the test must stop there, before
    // error is dereferenced.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, GetParam().message);
}

// Many cases stand one step past a limit: 0 and 248 around 1..247, 4294967296 just over 32 bits.
// Numbers too big for their type, such as 1e999 for a double, are still reported as out of range,
// not as malformed. StepAboveMax and the JitterAbove cases break no range of their own; they fail
// against another option, and --jitter 6 alone fails because the default turnaround is shorter
// than 6 ms. '8O' ends in a letter.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, BadOptions,
    testing::Values(
        BadOptionCase{"Unknown", {"--volts", "3"}, "unknown option '--volts'"},
        BadOptionCase{
            "Mistyped", {"--adress", "81"}, "unknown option '--adress'; did you mean '--address'?"},
        BadOptionCase{"Abridged",
                      {"--corrupt", "0.1"},
                      "unknown option '--corrupt'; did you mean '--corrupt-rate'?"},
        BadOptionCase{"WordWithoutItsOption", {"81"}, "unexpected argument '81'"},
        BadOptionCase{"MissingValue", {"--address"}, "--address needs a value"},
        BadOptionCase{"AddressZero", {"--address", "0"}, "--address: '0' is out of range 1..247"},
        BadOptionCase{"Address248", {"--address=248"}, "--address: '248' is out of range 1..247"},
        BadOptionCase{"AddressNoNumber", {"--address", "8O"}, "--address: '8O' is not a number"},
        BadOptionCase{"StepZero", {"--step", "0"}, "--step: '0' is out of range 0.001..6553.5"},
        BadOptionCase{
            "StepAboveMax", {"--step", "5", "--max-kv", "4"}, "--step: larger than --max-kv"},
        BadOptionCase{
            "MaxKvTooHigh", {"--max-kv", "7000"}, "--max-kv: '7000' is out of range 0..6553.5"},
        BadOptionCase{"LoadZero", {"--load-mohm", "0"}, "--load-mohm: '0' must be above 0"},
        BadOptionCase{
            "MaxMaNegative", {"--max-ma", "-1"}, "--max-ma: '-1' is out of range 0..655.35"},
        BadOptionCase{"TurnaroundNegative",
                      {"--turnaround", "-5"},
                      "--turnaround: '-5' is out of range 0..10000"},
        BadOptionCase{
            "JitterNegative", {"--jitter", "-1"}, "--jitter: '-1' is out of range 0..10000"},
        BadOptionCase{"JitterAboveTurnaround",
                      {"--turnaround", "20", "--jitter", "21"},
                      "--jitter: larger than --turnaround"},
        BadOptionCase{"JitterAboveDefaultTurnaround",
                      {"--jitter", "6"},
                      "--jitter: larger than --turnaround"},
        BadOptionCase{"RateAboveOne",
                      {"--corrupt-rate", "1.5"},
                      "--corrupt-rate: '1.5' is out of range 0..1"},
        BadOptionCase{"RateNotFinite",
                      {"--corrupt-rate", "nan"},
                      "--corrupt-rate: 'nan' is not a finite number"},
        BadOptionCase{"UnknownFault",
                      {"--fault", "noise"},
                      "--fault: unknown fault 'noise' (silence, checksum, truncate, surplus, "
                      "foreign or late)"},
        BadOptionCase{
            "FaultCountZero", {"--fault", "late:0"}, "--fault: '0' is out of range 1..1000000000"},
        BadOptionCase{"FaultCountNoNumber", {"--fault", "late:x"}, "--fault: 'x' is not a number"},
        BadOptionCase{
            "SeedNegative", {"--seed", "-1"}, "--seed: '-1' is out of range 0..4294967295"},
        BadOptionCase{"SeedBeyond32Bits",
                      {"--seed", "4294967296"},
                      "--seed: '4294967296' is out of range 0..4294967295"},
        BadOptionCase{"AddressOfTwentyDigits",
                      {"--address", "12345678901234567890"},
                      "--address: '12345678901234567890' is out of range 1..247"},
        BadOptionCase{"KilovoltsBeyondADouble",
                      {"--max-kv", "1e999"},
                      "--max-kv: '1e999' is out of range 0..6553.5"},
        BadOptionCase{"EmptyLink", {"--link="}, "--link: an empty path"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
