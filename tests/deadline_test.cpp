// The serial layer's deadlines, on a clock the test sets: what a read's or a write's
// time-outs come to, the earlier of two, and the time left that a wait is given.
#include "platform/serial/deadline_posix.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace
{

using namespace std::chrono_literals;
using Clock = Deadline::Clock;

// Any moment serves: the deadline never reads the clock itself.
const Clock::time_point Start{1h};

struct DeadlineCase {
    const char* name;
    Deadline deadline;
    Clock::time_point now;
    std::optional<std::chrono::nanoseconds> left; // none: no limit
};

class Deadlines : public testing::TestWithParam<DeadlineCase>
{
};

TEST_P(Deadlines, LeaveTheTimeTheirTimeOutsGive)
{
    const DeadlineCase& c = GetParam();
    const std::optional<timespec> left = c.deadline.LeftAt(c.now);
    ASSERT_EQ(left.has_value(), c.left.has_value());
    EXPECT_EQ(c.deadline.PassedAt(c.now), c.left == 0ns);
    if (!left)
        return;
    EXPECT_GE(left->tv_nsec, 0);
    EXPECT_LT(left->tv_nsec, 1'000'000'000);
    EXPECT_EQ(std::chrono::seconds(left->tv_sec) + std::chrono::nanoseconds(left->tv_nsec),
              *c.left);
}

const Deadline Eleven = Deadline::ForTransfer(Start, 2, 5, 3);
const Deadline Five = Deadline::After(Start, 5);

INSTANTIATE_TEST_SUITE_P(
    SerialLayer, Deadlines,
    testing::Values(
        // Zero time-outs are no limit, as on Windows; so is a total that comes to zero.
        DeadlineCase{"NoTimeOuts", Deadline::ForTransfer(Start, 0, 0, 8), Start + 24h, {}},
        DeadlineCase{"MultiplierOfNoBytes", Deadline::ForTransfer(Start, 30, 0, 0), Start, {}},
        DeadlineCase{"ZeroInterval", Deadline::After(Start, 0), Start, {}},
        DeadlineCase{"MultiplierTimesCountPlusConstant", Eleven, Start, 11ms},
        DeadlineCase{"ConstantAlone", Deadline::ForTransfer(Start, 0, 300, 8), Start, 300ms},
        DeadlineCase{"MultiplierAlone", Deadline::ForTransfer(Start, 30, 0, 4), Start, 120ms},
        // 2^31 ms a byte for two bytes: in 32 bits the total would wrap to no limit at all.
        DeadlineCase{"TotalBeyond32Bits", Deadline::ForTransfer(Start, 0x80000000u, 0, 2), Start,
                     std::chrono::milliseconds(std::uint64_t{1} << 32)},
        DeadlineCase{"SecondsAndNanoseconds", Deadline::After(Start, 1500), Start + 250us,
                     1499750us},
        DeadlineCase{"PartLeft", Eleven, Start + 4ms, 7ms},
        DeadlineCase{"JustPassed", Eleven, Start + 11ms, 0ns},
        DeadlineCase{"LongPassedIsNeverNegative", Eleven, Start + 1h, 0ns},
        DeadlineCase{"EarlierOfTwo", Deadline::Earlier(Eleven, Five), Start, 5ms},
        DeadlineCase{"EarlierOfTwoTheOtherWay", Deadline::Earlier(Five, Eleven), Start, 5ms},
        DeadlineCase{"EarlierOfNoLimitAndOne", Deadline::Earlier(Deadline(), Eleven), Start, 11ms},
        DeadlineCase{"EarlierOfOneAndNoLimit", Deadline::Earlier(Eleven, Deadline()), Start, 11ms},
        DeadlineCase{"EarlierOfNoLimits", Deadline::Earlier(Deadline(), Deadline()), Start, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
