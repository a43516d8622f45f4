// The faults the source plays on its replies, and what the console reads of each.
#include "tests/virtual_source_fixture.h"
#include "tools/virtual_source/fault_plan.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// One setting of the source and what it must lead to. The lists states and applied run side by
// side, one entry for each exchange, so they must be equally long: the test indexes both with the
// same number.
struct FaultCase {
    const char* name;
    std::vector<FaultQuota> faults;
    double corruptRate;
    std::vector<LinkState> states; // of successive link checks
    std::vector<std::optional<FaultKind>> applied;
};

class Faults : public SourceOnLine, public testing::WithParamInterface<FaultCase>
{
};

// Runs one link check for each expected state, then sets the source's history against the replies
// the fixture collected. Entry i of both must belong to the same exchange, which holds as long as
// each Run adds one reply, even when the source stays silent.
TEST_P(Faults, SpoilTheirCountOfRepliesAndTheConsoleReadsWhatWasSent)
{
    const FaultCase& c = GetParam();
    Begin(WithFaults(c.faults, c.corruptRate));
    for (std::size_t i = 0; i < c.states.size(); ++i)
        EXPECT_EQ(Run(CommandCheck).state, c.states[i]) << "exchange " << i;

    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), c.states.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE("exchange " + std::to_string(i));
        EXPECT_EQ(history[i].fault, c.applied[i]);
        // Holds because the cases use only the rates 0 and 1; with a rate between them some
        // replies would be spared.
        EXPECT_EQ(history[i].flippedBit.has_value(), c.corruptRate > 0);
        // Bytes that were not sent count as zeros, so a silenced reply is compared with zeros
        // alone.
        EXPECT_EQ(replies[i], AsRead(history[i].sent, LongReply::Length));
    }
}

// No fault recorded for an exchange. This is not FaultKind::None, which is a quota entry that lets
// replies through.
constexpr std::optional<FaultKind> None = std::nullopt;

// Quotas are used up in order, and replies after the last one go out unspoilt. With {None, 2},
// {Silence, 1} the first two checks are answered, the third is not and the fourth is again. A
// quota without a count never runs out. A flipped bit is recorded apart from the faults, so the
// last case expects none applied although both links are lost.
INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Faults,
    testing::Values(
        FaultCase{"SilenceTwice",
                  {{FaultKind::Silence, 2}},
                  0.0,
                  {Lost, Lost, Up},
                  {FaultKind::Silence, FaultKind::Silence, None}},
        FaultCase{"ChecksumOnce",
                  {{FaultKind::BadChecksum, 1}},
                  0.0,
                  {Lost, Up},
                  {FaultKind::BadChecksum, None}},
        FaultCase{"TruncateOnce",
                  {{FaultKind::Truncated, 1}},
                  0.0,
                  {Lost, Up},
                  {FaultKind::Truncated, None}},
        FaultCase{"EveryReplyWithoutACount",
                  {{FaultKind::Silence, std::nullopt}},
                  0.0,
                  {Lost, Lost, Lost},
                  {FaultKind::Silence, FaultKind::Silence, FaultKind::Silence}},
        FaultCase{"InTheOrderGiven",
                  {{FaultKind::Silence, 1}, {FaultKind::BadChecksum, 1}, {FaultKind::Truncated, 1}},
                  0.0,
                  {Lost, Lost, Lost, Up},
                  {FaultKind::Silence, FaultKind::BadChecksum, FaultKind::Truncated, None}},
        FaultCase{"LaterByRepliesLetThrough",
                  {{FaultKind::None, 2}, {FaultKind::Silence, 1}},
                  0.0,
                  {Up, Up, Lost, Up},
                  {None, None, FaultKind::Silence, None}},
        FaultCase{"CorruptionAtRateOne", {}, 1.0, {Lost, Lost}, {None, None}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceOnLine, ReplyFromAnotherAddressIsAcceptedByTheConsole)
{
    Begin(WithFaults({{FaultKind::ForeignAddress, 1}}));
    const ExchangeResult foreign = Run(CommandCheck);
    EXPECT_EQ(foreign.state, Up);
    ExpectReadings(foreign, Readings{0, 0});
    EXPECT_EQ(Run(CommandCheck).state, Up);
    ASSERT_EQ(replies.size(), 2u);
    // The request went to 80 and 81 answered, yet the state above was Up; the second reply shows
    // that the fault was spent.
    EXPECT_EQ(replies[0][RequestFrame::Address], 81);
    EXPECT_EQ(replies[1][RequestFrame::Address], 80);
}

TEST_F(SourceOnLine, SurplusIsDiscardedBeforeTheNextRequest)
{
    Begin(WithFaults({{FaultKind::Surplus, 1}}));
    EXPECT_EQ(Run(CommandCheck).state, Up);
    EXPECT_EQ(Run(CommandCheck).state, Up);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), 2u);
    // Twelve bytes went out for a reply of eight, so four were left over when the second request
    // was made.
    ASSERT_EQ(history[0].sent.size(), 12u);
    EXPECT_EQ(replies[1], history[1].sent);
}

TEST_F(SourceOnLine, LateReplyIsALostLinkAndIsDiscardedBeforeTheNextRequest)
{
    Begin(WithFaults({{FaultKind::Late, 1}}));
    EXPECT_EQ(Run(CommandStart).state, Lost);
    // The acknowledgement of start is four bytes long; none came in time, so all are read as
    // zeros.
    EXPECT_EQ(replies[0], Bytes(4, 0x00));
    const HandledRequest late = source->History().at(0);
    EXPECT_EQ(late.delay, LateReplyDelay);
    // The extra 20 ms let the late bytes reach the line before the stop is sent. Otherwise they
    // could arrive after the discard and be taken for its answer.
    std::this_thread::sleep_until(late.received + late.delay + 20ms);

    // The stop is answered by its own reply, not by the late acknowledgement of start.
    EXPECT_EQ(Run(CommandStop).state, Up);
    const std::vector<HandledRequest> history = source->History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(replies[1], history[1].sent);
    // The two replies must differ, or the equality above would not tell which of them was read.
    EXPECT_NE(replies[1], late.sent);
}

TEST(FaultPlan, TheSameSeedFlipsTheSameBits)
{
    FaultSettings settings;
    settings.corruptRate = 0.5;
    settings.seed = 42;
    FaultPlan first(settings);
    FaultPlan second(settings);
    int flipped = 0;
    for (int reply = 0; reply < 64; ++reply) {
        // Both plans are asked once for each reply, also when no bit is flipped, so that their
        // draws stay in step.
        const std::optional<std::size_t> bit = first.DrawFlippedBit(8);
        EXPECT_EQ(bit, second.DrawFlippedBit(8));
        if (bit) {
            // A reply of 8 bytes has 64 bits, numbered 0 to 63.
            EXPECT_LT(*bit, 64u);
            ++flipped;
        }
    }
    // At half the rate, 64 replies are neither all spared nor all flipped.
    EXPECT_GT(flipped, 0);
    EXPECT_LT(flipped, 64);
}

} // namespace
