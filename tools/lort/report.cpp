/*
 * Turns exchange results, bytes and times into pieces of text, JSON and CSV, and writes finished
 * lines out. The builders only return strings, which a caller joins into one line and hands to
 * PrintLine or ErrorLine; those two write and flush at once. Nothing is kept from one call to the
 * next.
 */
#include "tools/lort/report.h"

#include "tools/lort/system.h"
#include "words/display_texts.h"
#include "words/link_states.h"

#include <cstdio>
#include <utf8.h>

std::string LogLines(std::span<const std::uint8_t> bytes)
{
    std::string lines;
    for (const std::uint8_t byte : bytes)
        lines += (lines.empty() ? "" : " ") + LogLine(byte);
    return lines;
}

std::string_view StateKey(LinkState state)
{
    return NamesOf(state).key;
}

ExitStatus ExitFor(LinkState state)
{
    return NamesOf(state).exitStatus;
}

std::string LinkText(const ExchangeResult& result)
{
    const std::string word = StatusWord(result.state);
    if (!result.readings)
        return word;
    return word + "  " + KilovoltsReadout(result.readings->kilovolts) + "  " +
           MilliamperesReadout(result.readings->milliamperes);
}

// The members come without braces, so that a caller can set them among its own, as after an
// address.
std::string LinkJson(const ExchangeResult& result)
{
    const std::string state = "\"state\":" + JsonString(StateKey(result.state));
    if (!result.readings)
        return state;
    return state + ",\"kilovolts\":" + ThreeDecimals(result.readings->kilovolts) +
           ",\"milliamperes\":" + ThreeDecimals(result.readings->milliamperes);
}

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    // A Linux path may hold any bytes; JSON holds UTF-8 only.
    for (const char c : utf8::replace_invalid(text)) {
        // Where char is signed, a UTF-8 byte such as 0xD0 would be negative and pass for a control
        // character below 0x20; as unsigned it goes through unchanged.
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (code < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string JsonBytes(std::span<const std::uint8_t> bytes)
{
    std::string json = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        json += (i == 0 ? "" : ",") + std::to_string(bytes[i]);
    return json + "]";
}

std::string CsvField(std::string_view text)
{
    // Invalid bytes are replaced before the search for special characters, so the plain and the
    // quoted form both carry valid UTF-8.
    const std::string field = utf8::replace_invalid(text);
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string LocalIsoTime(std::chrono::system_clock::time_point moment)
{
    // Rounds down, not toward zero, so the milliseconds stay in 0..999 before 1970 too: -0.25 s
    // becomes second -1 and 750 ms.
    const auto second = std::chrono::floor<std::chrono::seconds>(moment);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment - second).count();
    const LocalTime local = LocalTimeOf(std::chrono::system_clock::to_time_t(second));
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local.fields);
    // The sign is taken off first and printed apart, so division and remainder work on a positive
    // number: -12600 s gives 210 minutes, written -03:30.
    const long offsetMinutes =
        (local.offsetSeconds < 0 ? -local.offsetSeconds : local.offsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(milliseconds),
                  local.offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

void PrintLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string PrintableLine(std::string_view line)
{
    std::string shown;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass as they are, which keeps Cyrillic text readable; a line feed
        // becomes \x0A.
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        shown += escape;
    }
    return shown;
}

void ErrorLine(const std::string& line)
{
    // A server's log is read while it runs: each line goes out whole, at once.
    std::fputs((PrintableLine(line) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

std::string WatchCsvRow(const std::string& time, int address, std::string_view stateKey,
                        const std::optional<Readings>& readings, std::string_view port)
{
    // Without readings the lone comma still parts two empty fields, so the port stays in the sixth
    // column.
    const std::string values =
        readings ? ThreeDecimals(readings->kilovolts) + "," + ThreeDecimals(readings->milliamperes)
                 : ",";
    return time + "," + std::to_string(address) + "," + std::string(stateKey) + "," + values + "," +
           CsvField(port);
}
