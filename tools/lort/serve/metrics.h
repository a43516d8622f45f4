// lort serve's readings in Prometheus' text format, and as JSON and CSV for /api and
// /history.csv.
#pragma once

#include "tools/lort/serve/readings.h"

#include <chrono>
#include <optional>
#include <string>

std::string MetricsText(const ReadingsStore& store);
// [{"address":80,"state":"up","time":"…","kilovolts":12.340,"milliamperes":1.234,
//   "exchanges":{"up":10,"lost":0,"alarm":0,"closed":0}}]
std::string SourcesJson(const ReadingsStore& store);
// One of them.
std::string SourceJson(const SourceRecord& source);
// [{"time":"…","state":"up","kilovolts":12.340,"milliamperes":1.234}], oldest first.
std::string HistoryJson(const ReadingsStore& store, std::uint8_t address,
                        std::chrono::system_clock::time_point since);
// The history as lort watch --csv writes it, for the port named: every address's, or one's,
// within `from` and `to` where they are given.
std::string HistoryCsv(const ReadingsStore& store, const std::string& port,
                       std::optional<int> address = std::nullopt,
                       std::optional<std::chrono::system_clock::time_point> from = std::nullopt,
                       std::optional<std::chrono::system_clock::time_point> to = std::nullopt);
