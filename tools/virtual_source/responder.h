// The source's answer to one request: whether it is addressed here, the reply the state
// gives, and the fault and corruption the plan puts on it.
#pragma once

#include "tools/virtual_source/fault_plan.h"
#include "tools/virtual_source/request_stream.h"
#include "tools/virtual_source/source_state.h"

#include <chrono>
#include <random>

// What the source did with one request whose checksum held. Tests compare these, exchange
// by exchange, with what the console concluded.
struct HandledRequest {
    std::chrono::steady_clock::time_point received; // when its last byte was read
    Request request;
    bool forThisSource = false; // its address, and a command the source knows
    std::optional<FaultKind> fault;
    std::optional<std::size_t> flippedBit; // by random corruption, counted as DrawFlippedBit
    std::chrono::milliseconds delay{0};    // from `received` to the first byte sent
    Bytes sent;                            // exactly what goes on the line; empty for none
};

class Responder
{
  public:
    Responder(const SourceSettings& source, const FaultSettings& faults,
              std::chrono::milliseconds turnaround, std::chrono::milliseconds jitter);

    HandledRequest Handle(const Request& request, std::chrono::steady_clock::time_point received);

    std::uint32_t Seed() const { return plan.Seed(); }

  private:
    std::uint8_t address;
    SourceState state;
    FaultPlan plan;
    std::chrono::milliseconds turnaround;
    std::chrono::milliseconds jitter;
    // Apart from the plan's, so that a seed flips the same bits with jitter or without.
    std::mt19937 jitterDraws;
};
