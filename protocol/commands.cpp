/*
 * Keeps one constant row per command and finds it by a linear search. The reference handed out
 * points into the table, so it stays valid while the program runs.
 */
#include "protocol/commands.h"

#include "protocol/frames.h"

#include <algorithm>
#include <array>

namespace
{

constexpr std::array<CommandInfo, 5> CommandTable{{
    {CommandCheck, LongReply::Length, true, ReplyContent::Readings},
    {CommandStart, ShortReply::Length, false, ReplyContent::AlarmBit},
    {CommandStop, ShortReply::Length, false, ReplyContent::Acknowledge},
    {CommandUp, LongReply::Length, false, ReplyContent::Readings},
    {CommandDown, LongReply::Length, false, ReplyContent::Readings},
}};

} // namespace

const CommandInfo& DescribeCommand(Command command)
{
    // The result is dereferenced without a test for the end: a new Command needs its row here.
    return *std::find_if(CommandTable.begin(), CommandTable.end(),
                         [command](const CommandInfo& row) { return row.command == command; });
}
