// How long a quick scan waits for the first byte of a reply.
#pragma once

#include <cstdint>

// A source on the virtual line begins its answer about 5 ms after the request is in (its
// default turnaround, which bench/lort_scan_bench measures); on a real line the request takes
// 4 ms to go out and a USB adapter may hold a received byte up to 16 ms more. 40 ms leaves
// about 15 ms of turnaround to a real source; one slower than that is missed.
constexpr std::uint32_t QuickFirstByteMs = 40;
