/*
 * Turns exchange results into sample states with their keys and words, and keeps what the server
 * learns of each address behind one lock. Add is the one writer: in a single locked step it
 * updates the address's record, its bounded history where asked, and the time histogram. The
 * readers take the same lock and hand out copies, so a caller works on a snapshot that later
 * exchanges leave alone.
 */
#include "tools/lort/serve/readings.h"

#include "words/display_texts.h"
#include "words/link_states.h"

#include <algorithm>

SampleState StateOf(const std::optional<ExchangeResult>& result)
{
    // No result means that no exchange could be made, which is kept apart from one that was made
    // and lost.
    if (!result)
        return SampleState::Closed;
    switch (result->state) {
    case LinkState::LinkUp:
        return SampleState::Up;
    case LinkState::LinkAlarm:
        return SampleState::Alarm;
    case LinkState::LinkLost:
        break;
    }
    return SampleState::Lost;
}

const char* SampleKey(SampleState state)
{
    switch (state) {
    case SampleState::Up:
        return "up";
    case SampleState::Lost:
        return "lost";
    case SampleState::Alarm:
        return "alarm";
    case SampleState::Closed:
        break;
    }
    return "closed";
}

std::string SampleWord(SampleState state)
{
    switch (state) {
    case SampleState::Up:
        return StatusWord(LinkState::LinkUp);
    case SampleState::Lost:
        return StatusWord(LinkState::LinkLost);
    case SampleState::Alarm:
        return StatusWord(LinkState::LinkAlarm);
    case SampleState::Closed:
        break;
    }
    return std::string(ClosedWord);
}

std::string OutcomeWord(const std::optional<ExchangeResult>& result)
{
    return SampleWord(StateOf(result));
}

void ReadingsStore::Add(std::uint8_t address, const Sample& sample,
                        std::chrono::steady_clock::duration took, bool keepHistory)
{
    const std::lock_guard guard(lock);
    // An address already known keeps its record; a new one starts with zero counts, and the
    // increment below counts its first sample.
    SourceRecord& source =
        sources.try_emplace(address, SourceRecord{address, sample, std::nullopt, {}}).first->second;
    source.last = sample;
    // A sample without readings leaves the earlier ones standing, so lastReadings may be older
    // than last.
    if (sample.readings)
        source.lastReadings = sample;
    ++source.counts[static_cast<std::size_t>(sample.state)];
    if (keepHistory) {
        std::deque<Sample>& samples = history[address];
        samples.push_back(sample);
        if (samples.size() > HistoryLimit)
            samples.pop_front();
    }
    // With no line there was no exchange to time, so the sample counts by state but not in the
    // histogram.
    if (sample.state == SampleState::Closed)
        return;
    const double seconds = std::chrono::duration<double>(took).count();
    // The buckets are cumulative: 0.08 s adds one to each bound from 0.1 up, six of the nine,
    // while 1.2 s adds to none and shows only in count.
    for (std::size_t i = 0; i < ExchangeSecondsBounds.size(); ++i)
        times.buckets[i] += seconds <= ExchangeSecondsBounds[i];
    ++times.count;
    times.sumSeconds += seconds;
}

std::vector<SourceRecord> ReadingsStore::Sources() const
{
    const std::lock_guard guard(lock);
    std::vector<SourceRecord> all;
    for (const auto& [address, source] : sources)
        all.push_back(source);
    return all;
}

std::optional<SourceRecord> ReadingsStore::Source(std::uint8_t address) const
{
    const std::lock_guard guard(lock);
    const auto found = sources.find(address);
    if (found == sources.end())
        return std::nullopt;
    return found->second;
}

std::vector<Sample> ReadingsStore::History(std::uint8_t address,
                                           std::chrono::system_clock::time_point since) const
{
    const std::lock_guard guard(lock);
    const auto found = history.find(address);
    if (found == history.end())
        return {};
    const std::deque<Sample>& samples = found->second;
    // The binary search relies on samples having been added in time order.
    const auto first =
        std::lower_bound(samples.begin(), samples.end(), since,
                         [](const Sample& sample, std::chrono::system_clock::time_point t) {
                             return sample.time < t;
                         });
    return {first, samples.end()};
}

std::map<std::uint8_t, std::vector<Sample>> ReadingsStore::AllHistory() const
{
    const std::lock_guard guard(lock);
    std::map<std::uint8_t, std::vector<Sample>> all;
    for (const auto& [address, samples] : history)
        all[address].assign(samples.begin(), samples.end());
    return all;
}

ExchangeTimes ReadingsStore::Times() const
{
    const std::lock_guard guard(lock);
    return times;
}
