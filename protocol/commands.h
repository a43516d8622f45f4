// The five commands of the source and what each one's reply is.
#pragma once

#include <cstddef>
#include <cstdint>

enum Command : std::uint8_t {
    CommandCheck = 0x6B,
    CommandStart = 0x64,
    CommandStop = 0x65,
    CommandUp = 0x68,
    CommandDown = 0x69,
};

// What a reply that passes its checksum test carries.
enum class ReplyContent {
    Readings,    // a long reply: voltage and current
    AlarmBit,    // a short reply whose status bit 7 is the alarm
    Acknowledge, // a short reply whose status is not examined
};

struct CommandInfo {
    Command command;
    std::size_t replyLength;
    // The link check hands its request to the observer after the write, the others before.
    bool requestShownAfterWrite;
    ReplyContent content;
};

const CommandInfo& DescribeCommand(Command command);
