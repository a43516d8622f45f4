// How lort writes what it found: the console's own texts for people, stable English keys in
// JSON and CSV for programs (both from words/), and a point as the decimal separator
// everywhere.
#pragma once

#include "protocol/exchange.h"
#include "words/exit_statuses.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// "0x50 0x6B 0x0 0x52": each byte as a line of the console's logs shows it.
std::string LogLines(std::span<const std::uint8_t> bytes);

// "up", "lost" or "alarm".
std::string_view StateKey(LinkState state);

// A watch's exchange that could not be made, the port lost, exits as a link lost does, as bad:
// no source was heard.
constexpr ExitStatus ClosedExit = ExitStatus::LinkLost;

// The exit status an exchange's outcome gives.
ExitStatus ExitFor(LinkState state);

// The link word, then the readings as the console shows them where the exchange brought some:
// "в сети  12.340 кВ  6.170 мА".
std::string LinkText(const ExchangeResult& result);
// The same as JSON members: '"state":"up","kilovolts":12.340,"milliamperes":6.170'.
std::string LinkJson(const ExchangeResult& result);

// A JSON string of the text, quoted and escaped.
std::string JsonString(std::string_view text);
// [80,107,0,82]
std::string JsonBytes(std::span<const std::uint8_t> bytes);

// A CSV field of the text, in UTF-8 as a JSON string is: quoted, its quotes doubled, where it
// holds a comma, a quote or a line break, as RFC 4180 has it.
std::string CsvField(std::string_view text);

// A watch's CSV: its header, and a row of one exchange, the readings empty where it brought
// none. The port comes last, so that the columns a script already reads stay where they were.
inline constexpr std::string_view WatchCsvHeader = "time,address,state,kilovolts,milliamperes,port";
std::string WatchCsvRow(const std::string& time, int address, std::string_view stateKey,
                        const std::optional<Readings>& readings, std::string_view port);

// "2026-12-15T19:40:01.123+03:00": the local time with milliseconds and its offset.
std::string LocalIsoTime(std::chrono::system_clock::time_point moment);

// Writes a line to standard output at once, so that a reader on a pipe has it now.
void PrintLine(const std::string& line);
// The line with each control character shown as \xNN: a typed argument or a port's name in
// it then cannot break it in two, nor make a terminal do anything but show it.
std::string PrintableLine(std::string_view line);
// Writes a line to standard error, as PrintableLine shows it.
void ErrorLine(const std::string& line);
