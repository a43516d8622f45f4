#include "words/link_states.h"

#include <algorithm>
#include <iterator>

namespace
{

// Worse states have higher exit statuses: a watch exits with the worst it saw.
constexpr LinkStateNames Rows[] = {
    {LinkState::LinkUp, "в сети", "up", ExitStatus::Ok},
    {LinkState::LinkLost, "нет связи", "lost", ExitStatus::LinkLost},
    {LinkState::LinkAlarm, "авария", "alarm", ExitStatus::Alarm},
};

} // namespace

const LinkStateNames& NamesOf(LinkState state)
{
    const auto row = std::find_if(std::begin(Rows), std::end(Rows),
                                  [state](const LinkStateNames& r) { return r.state == state; });
    // A state without a row is one that no exchange gives: it is named as a lost link.
    return row != std::end(Rows) ? *row : NamesOf(LinkState::LinkLost);
}
