// What lort serve keeps of the exchanges it made: for each address the last outcome and the
// last readings, counts by state, the watch's history in memory (bounded), and how long the
// exchanges took. Shared by the line's thread, which adds, and the listeners, which read.
#pragma once

#include "protocol/exchange.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// "up", "lost", "alarm", or "closed" where there was no line.
enum class SampleState { Up, Lost, Alarm, Closed };

struct Sample {
    std::chrono::system_clock::time_point time;
    SampleState state;
    std::optional<Readings> readings;
};

SampleState StateOf(const std::optional<ExchangeResult>& result);
const char* SampleKey(SampleState state);
// The console's word for it, and lort's for no line: "в сети", "нет связи", "авария",
// "нет линии".
std::string SampleWord(SampleState state);
// The word for how an exchange ended, or for no line where it could not be made.
std::string OutcomeWord(const std::optional<ExchangeResult>& result);

struct SourceRecord {
    std::uint8_t address;
    Sample last;
    std::optional<Sample> lastReadings;    // the last sample that carried readings
    std::array<std::uint64_t, 4> counts{}; // by SampleState
};

// The upper bounds, in seconds, of the exchange-time histogram's buckets.
inline constexpr std::array<double, 9> ExchangeSecondsBounds{0.055, 0.06, 0.07, 0.1, 0.15,
                                                             0.2,   0.3,  0.5,  1.0};

struct ExchangeTimes {
    std::array<std::uint64_t, ExchangeSecondsBounds.size()> buckets{}; // each up to its bound
    std::uint64_t count = 0;
    double sumSeconds = 0.0;
};

class ReadingsStore
{
  public:
    // At least a day at one reading a second for each address.
    static constexpr std::size_t HistoryLimit = 100'000;

    // An exchange made, for `history` as the watch's.
    void Add(std::uint8_t address, const Sample& sample, std::chrono::steady_clock::duration took,
             bool history);

    std::vector<SourceRecord> Sources() const;
    // The address's record, where an exchange with it was made.
    std::optional<SourceRecord> Source(std::uint8_t address) const;
    // The watch's samples for the address from `since` on, oldest first.
    std::vector<Sample> History(std::uint8_t address,
                                std::chrono::system_clock::time_point since) const;
    // Every address's history, oldest first within each, addresses in order.
    std::map<std::uint8_t, std::vector<Sample>> AllHistory() const;
    ExchangeTimes Times() const;

  private:
    mutable std::mutex lock;
    std::map<std::uint8_t, SourceRecord> sources;
    std::map<std::uint8_t, std::deque<Sample>> history;
    ExchangeTimes times;
};
