/*
 * Tells how a ramp ended, as a key, an exit status and a sentence for people. The first two come
 * from one table row, found by NamesOf. The sentence is put together by Why from the outcome and
 * the plan, and RampEndLine sets the voltage before it when the outcome has one.
 */
#include "words/ramp_ends.h"

#include "words/display_texts.h"

#include <algorithm>
#include <iterator>

namespace
{

struct RampEndNames {
    RampEnd end;
    std::string_view key;
    ExitStatus exitStatus;
};

// Each RampEnd needs a row here: NamesOf dereferences what find_if gives without comparing it with
// the end of the table.
constexpr RampEndNames Rows[] = {
    {RampEnd::Reached, "reached", ExitStatus::Ok},
    {RampEnd::Limit, "limit", ExitStatus::AboveLimit},
    {RampEnd::Lost, "lost", ExitStatus::LinkLost},
    {RampEnd::NotFollowing, "not_following", ExitStatus::NotFollowing},
    {RampEnd::WrongWay, "wrong_way", ExitStatus::WrongWay},
    {RampEnd::Stopped, "stopped", ExitStatus::Ok},
};

const RampEndNames& NamesOf(RampEnd end)
{
    return *std::find_if(std::begin(Rows), std::end(Rows),
                         [end](const RampEndNames& row) { return row.end == end; });
}

std::string_view PressWord(RampDirection press)
{
    return press == RampDirection::Up ? "up" : "down";
}

std::string Why(const RampOutcome& outcome, const RampPlan& plan)
{
    const std::string target = ThreeDecimals(plan.targetKv);
    // Empty when nothing was pressed; only the Lost case reads it, after ruling that out.
    const std::string press = outcome.pressed ? std::string(PressWord(*outcome.pressed)) : "";
    switch (outcome.end) {
    case RampEnd::Reached:
        // Looked at before the stand, so that a ramp held by its limit gives --max as the reason
        // and not just the nearest step.
        if (outcome.heldByLimit)
            return "the nearest step below " + target + " that keeps under --max " +
                   ThreeDecimals(plan.maxKv.value_or(0.0));
        switch (outcome.stand) {
        case RampStand::AtTarget:
            return "at the target " + target;
        case RampStand::NearestBelow:
            return "the nearest step below " + target;
        case RampStand::NearestAbove:
            return "the nearest step above " + target;
        }
        break;
    case RampEnd::Limit:
        return "above --max " + ThreeDecimals(plan.maxKv.value_or(0.0)) +
               ": stopped, and up is not pressed again";
    case RampEnd::Lost:
        if (!outcome.pressed)
            return "no good reply to the link check: nothing was pressed";
        return "no good reply to " + press +
               ": that step may or may not have been made; not tried again";
    case RampEnd::NotFollowing:
        return "the source did not follow: is its output on (Пуск)? Its set point may have moved "
               "by that one step";
    case RampEnd::WrongWay:
        return outcome.pressed == RampDirection::Up
                   ? "the voltage fell: the source may have tripped"
                   : "the voltage rose: the source did not step down";
    case RampEnd::Stopped:
        return "stopped before reaching " + target;
    }
    return "";
}

} // namespace

std::string_view RampEndKey(RampEnd end)
{
    return NamesOf(end).key;
}

ExitStatus RampExit(RampEnd end)
{
    return NamesOf(end).exitStatus;
}

std::string RampEndLine(const RampOutcome& outcome, const RampPlan& plan)
{
    const std::string why = Why(outcome, plan);
    // A reading of 12.34 at a target of 12.34 gives "12.340 кВ, at the target 12.340"; without a
    // reading the reason stands alone.
    return outcome.kv ? KilovoltsReadout(*outcome.kv) + ", " + why : why;
}
