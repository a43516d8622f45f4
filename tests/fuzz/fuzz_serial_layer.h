// The serial layer as the exchange fuzzer plays it: a port that always opens and takes every
// write; the write brings the bytes the fuzzer put on the line, which reads then deliver;
// and a tick counter that moves 25 ms a reading, so that the reply wait ends at once.
#pragma once

#include <cstdint>
#include <span>

// The bytes the line brings in answer to the next write.
void AnswerNextWriteWith(std::span<const std::uint8_t> bytes);

// How many times a device has been opened since the program began.
int DevicesOpened();
