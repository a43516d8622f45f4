/*
 * Turns one request into a full record of the answer: what to send, and how long after receipt.
 * Sending and waiting are left to the caller. Handle changes the source's state and uses up
 * faults, so requests must come once each and in order.
 */
#include "tools/virtual_source/responder.h"

// `plan` is declared before `jitterDraws`, so its seed is ready when the generator takes it.
Responder::Responder(const SourceSettings& source, const FaultSettings& faults,
                     std::chrono::milliseconds turnaround, std::chrono::milliseconds jitter)
    : address(source.address), state(source), plan(faults), turnaround(turnaround), jitter(jitter),
      jitterDraws(plan.Seed())
{
}

HandledRequest Responder::Handle(const Request& request,
                                 std::chrono::steady_clock::time_point received)
{
    HandledRequest handled;
    handled.received = received;
    handled.request = request;
    handled.delay = turnaround;
    // A source on a shared bus keeps quiet about requests that are not its own.
    if (request[RequestFrame::Address] != address)
        return handled;
    const std::optional<Bytes> reply = state.Answer(request[RequestFrame::Command]);
    if (!reply)
        return handled;

    handled.forThisSource = true;
    // Taken only once there is a reply, so ignored requests use up no fault.
    handled.fault = plan.TakeFault();
    handled.sent = handled.fault ? ApplyFault(*handled.fault, *reply) : *reply;
    if (handled.fault == FaultKind::Late)
        handled.delay = LateReplyDelay;
    else
        handled.delay += std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(
            -jitter.count(), jitter.count())(jitterDraws));
    handled.flippedBit = plan.DrawFlippedBit(handled.sent.size());
    // Bit 10 is bit 2 of byte 1, mask 0x04.
    if (handled.flippedBit)
        handled.sent[*handled.flippedBit / 8] ^=
            static_cast<std::uint8_t>(1u << (*handled.flippedBit % 8));
    return handled;
}
