/*
 * Turns what the readings store holds into text: Prometheus metrics, JSON and CSV. Each public
 * function asks the store once for the records it needs and appends to one string, so nothing is
 * kept between calls. The JSON functions build on each other: SampleJson writes the fields of a
 * sample without braces, SourceJson wraps them with the address and the counts, and SourcesJson
 * joins the sources into an array.
 */
#include "tools/lort/serve/metrics.h"

#include "tools/lort/report.h"
#include "words/display_texts.h"

#include <cstdio>

namespace
{

// The values also serve as indexes into a source's `counts`, and SourceJson relies on Up standing
// first here.
constexpr SampleState States[] = {SampleState::Up, SampleState::Lost, SampleState::Alarm,
                                  SampleState::Closed};

std::string Label(std::uint8_t address)
{
    return "{address=\"" + std::to_string(address) + "\"}";
}

// Six significant digits without trailing zeros, so 0.5 stays "0.5"; used for the bucket bounds
// and the sum of seconds.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string SampleJson(const Sample& sample)
{
    std::string json = "\"time\":" + JsonString(LocalIsoTime(sample.time)) +
                       ",\"state\":" + JsonString(SampleKey(sample.state)) +
                       ",\"word\":" + JsonString(SampleWord(sample.state));
    // A sample without readings leaves both keys out, so a reader cannot take a failed exchange
    // for 0 kV.
    if (sample.readings)
        json += ",\"kilovolts\":" + ThreeDecimals(sample.readings->kilovolts) +
                ",\"milliamperes\":" + ThreeDecimals(sample.readings->milliamperes);
    return json;
}

// A gauge of the last readings, for each address that has brought some.
std::string Gauge(const std::vector<SourceRecord>& sources, const char* name, const char* help,
                  double Readings::*value)
{
    // The two header lines are written even when no address has readings yet. `value` picks the
    // member of Readings to print, so one function serves both voltage and current.
    std::string text = std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
    for (const SourceRecord& source : sources)
        if (source.lastReadings)
            text += name + Label(source.address) + " " +
                    ThreeDecimals(*source.lastReadings->readings.*value) + "\n";
    return text;
}

} // namespace

std::string MetricsText(const ReadingsStore& store)
{
    const std::vector<SourceRecord> sources = store.Sources();
    std::string text;
    text += Gauge(sources, "lort_voltage_kilovolts", "The last voltage read at the address.",
                  &Readings::kilovolts);
    text += Gauge(sources, "lort_current_milliamperes", "The last current read at the address.",
                  &Readings::milliamperes);
    text += "# HELP lort_link_up Whether the last exchange with the address found the link up.\n"
            "# TYPE lort_link_up gauge\n";
    // Only Up gives 1; an alarm or a closed link counts as 0, just as a lost one does.
    for (const SourceRecord& source : sources)
        text += "lort_link_up" + Label(source.address) + " " +
                (source.last.state == SampleState::Up ? "1" : "0") + "\n";
    text += "# HELP lort_exchanges_total Exchanges made with the address, by how they ended.\n"
            "# TYPE lort_exchanges_total counter\n";
    for (const SourceRecord& source : sources)
        for (const SampleState state : States)
            text += "lort_exchanges_total{address=\"" + std::to_string(source.address) +
                    "\",state=\"" + SampleKey(state) + "\"} " +
                    std::to_string(source.counts[static_cast<std::size_t>(state)]) + "\n";
    const ExchangeTimes times = store.Times();
    text += "# HELP lort_exchange_seconds How long the exchanges on the line took.\n"
            "# TYPE lort_exchange_seconds histogram\n";
    // Prometheus expects each bucket to include the ones below it. Nothing is added up here, so
    // `times.buckets` must come cumulative already; the +Inf bucket and the count both print
    // `times.count`, as they have to agree.
    for (std::size_t i = 0; i < ExchangeSecondsBounds.size(); ++i)
        text += "lort_exchange_seconds_bucket{le=\"" + Number(ExchangeSecondsBounds[i]) + "\"} " +
                std::to_string(times.buckets[i]) + "\n";
    text += "lort_exchange_seconds_bucket{le=\"+Inf\"} " + std::to_string(times.count) + "\n";
    text += "lort_exchange_seconds_sum " + Number(times.sumSeconds) + "\n";
    text += "lort_exchange_seconds_count " + std::to_string(times.count) + "\n";
    return text;
}

std::string SourceJson(const SourceRecord& source)
{
    std::string json =
        "{\"address\":" + std::to_string(source.address) + "," + SampleJson(source.last);
    // Written only when the last exchange brought no readings but an earlier one did; it carries
    // its own time, so old values are not taken for present ones.
    if (source.lastReadings && !source.last.readings)
        json += ",\"last_reading\":{" + SampleJson(*source.lastReadings) + "}";
    json += ",\"exchanges\":{";
    for (const SampleState state : States)
        json += std::string(state == SampleState::Up ? "" : ",") + "\"" + SampleKey(state) +
                "\":" + std::to_string(source.counts[static_cast<std::size_t>(state)]);
    return json + "}}";
}

std::string SourcesJson(const ReadingsStore& store)
{
    std::string json = "[";
    for (const SourceRecord& source : store.Sources())
        json += (json.size() > 1 ? "," : "") + SourceJson(source);
    return json + "]";
}

std::string HistoryJson(const ReadingsStore& store, std::uint8_t address,
                        std::chrono::system_clock::time_point since)
{
    std::string json = "[";
    // A length above 1 means that something follows the opening bracket, so the comma comes before
    // every sample but the first; no samples give "[]".
    for (const Sample& sample : store.History(address, since))
        json += (json.size() > 1 ? ",{" : "{") + SampleJson(sample) + "}";
    return json + "]";
}

std::string HistoryCsv(const ReadingsStore& store, const std::string& port,
                       std::optional<int> onlyAddress,
                       std::optional<std::chrono::system_clock::time_point> from,
                       std::optional<std::chrono::system_clock::time_point> to)
{
    std::string csv = std::string(WatchCsvHeader) + "\n";
    for (const auto& [address, samples] : store.AllHistory()) {
        if (onlyAddress && *onlyAddress != address)
            continue;
        for (const Sample& sample : samples) {
            // Both bounds are inclusive, and a bound not given leaves its side open.
            if ((from && sample.time < *from) || (to && sample.time > *to))
                continue;
            csv += WatchCsvRow(LocalIsoTime(sample.time), address, SampleKey(sample.state),
                               sample.readings, port) +
                   "\n";
        }
    }
    return csv;
}
