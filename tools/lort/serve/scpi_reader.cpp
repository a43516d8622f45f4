/*
 * Cuts a byte stream into bounded lines and matches a line's header against a table of known
 * commands. Feed keeps state between calls, so a line may come in pieces; the parsing functions
 * keep none. ParseScpi splits a line into header and parameter and leaves the parameter as text,
 * which the caller reads with ScpiNumber or ScpiBoolean as the command needs.
 */
#include "tools/lort/serve/scpi_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace
{

struct Node {
    std::string_view shortForm;
    std::string_view longForm;
};

// Only the first `count` nodes are compared; the second is empty in a row of one node.
struct HeaderRow {
    ScpiHeader header;
    std::array<Node, 2> nodes;
    std::size_t count;
};

constexpr HeaderRow Headers[] = {
    {ScpiHeader::Identify, {{{"*IDN", "*IDN"}}}, 1},
    {ScpiHeader::Reset, {{{"*RST", "*RST"}}}, 1},
    {ScpiHeader::OperationDone, {{{"*OPC", "*OPC"}}}, 1},
    {ScpiHeader::ClearStatus, {{{"*CLS", "*CLS"}}}, 1},
    {ScpiHeader::Address, {{{"ADDR", "ADDRESS"}}}, 1},
    {ScpiHeader::MeasureVoltage, {{{"MEAS", "MEASURE"}, {"VOLT", "VOLTAGE"}}}, 2},
    {ScpiHeader::MeasureCurrent, {{{"MEAS", "MEASURE"}, {"CURR", "CURRENT"}}}, 2},
    {ScpiHeader::LinkState, {{{"STAT", "STATUS"}, {"LINK", "LINK"}}}, 2},
    {ScpiHeader::AlarmState, {{{"STAT", "STATUS"}, {"ALAR", "ALARM"}}}, 2},
    {ScpiHeader::Output, {{{"OUTP", "OUTPUT"}}}, 1},
    {ScpiHeader::VoltageUp, {{{"VOLT", "VOLTAGE"}, {"UP", "UP"}}}, 2},
    {ScpiHeader::VoltageDown, {{{"VOLT", "VOLTAGE"}, {"DOWN", "DOWN"}}}, 2},
    {ScpiHeader::VoltageLimit, {{{"VOLT", "VOLTAGE"}, {"LIM", "LIMIT"}}}, 2},
    {ScpiHeader::VoltageSlew, {{{"VOLT", "VOLTAGE"}, {"SLEW", "SLEW"}}}, 2},
    {ScpiHeader::Voltage, {{{"VOLT", "VOLTAGE"}}}, 1},
    {ScpiHeader::SystemError, {{{"SYST", "SYSTEM"}, {"ERR", "ERROR"}}}, 2},
};

// Only `a` is raised to capitals, so `b` has to be in capitals already, as the table's names are.
bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == y;
           });
}

bool Matches(std::string_view typed, const Node& node)
{
    return SameLetters(typed, node.shortForm) || SameLetters(typed, node.longForm);
}

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<ScpiLine> ScpiLineReader::Feed(std::string_view bytes)
{
    std::vector<ScpiLine> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            if (discarding) {
                // An overlong line is reported once, at its end, so it keeps its place among the
                // others.
                lines.push_back({"", true});
            } else {
                if (!partial.empty() && partial.back() == '\r')
                    partial.pop_back();
                lines.push_back({std::move(partial), false});
            }
            partial.clear();
            discarding = false;
        } else if (!discarding) {
            partial.push_back(c);
            // The 257th byte drops the whole line, so an endless one cannot fill memory. A "\r"
            // counts too, as it is taken off only at the newline.
            if (partial.size() > LongestScpiLine) {
                partial.clear();
                discarding = true;
            }
        }
    }
    return lines;
}

std::optional<ScpiCommand> ParseScpi(std::string_view line)
{
    line = Trimmed(line);
    // With no blank in the line the search gives npos, which min turns into the line's end.
    const std::size_t headerEnd = std::min(line.find_first_of(" \t"), line.size());
    std::string_view header = line.substr(0, headerEnd);
    ScpiCommand command{};
    if (!header.empty() && header.back() == '?') {
        command.query = true;
        header.remove_suffix(1);
    }
    if (!header.empty() && header.front() == ':')
        header.remove_prefix(1);
    std::vector<std::string_view> typed;
    // "MEAS:VOLT" gives "MEAS" from 0 to 4 and "VOLT" from 5 to 9, then start is 10 and the loop
    // ends. A trailing colon adds an empty node, so "VOLT:" has two and matches no row.
    for (std::size_t start = 0; start <= header.size();) {
        const std::size_t end = std::min(header.find(':', start), header.size());
        typed.push_back(header.substr(start, end - start));
        start = end + 1;
    }
    const auto row = std::find_if(std::begin(Headers), std::end(Headers), [&](const HeaderRow& r) {
        // Comparing the counts first keeps VOLT apart from VOLT:UP, whatever the order of the
        // rows.
        if (r.count != typed.size())
            return false;
        for (std::size_t i = 0; i < r.count; ++i)
            if (!Matches(typed[i], r.nodes[i]))
                return false;
        return true;
    });
    if (header.empty() || row == std::end(Headers))
        return std::nullopt;
    command.header = row->header;
    const std::string_view parameter = Trimmed(line.substr(headerEnd));
    if (!parameter.empty())
        command.parameter = std::string(parameter);
    return command;
}

std::optional<double> ScpiNumber(std::string_view text)
{
    text = Trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text, so "12.5kV" gives nothing. from_chars also reads
    // "inf" and "nan", which the last test turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> ScpiBoolean(std::string_view text)
{
    text = Trimmed(text);
    if (SameLetters(text, "ON") || text == "1")
        return true;
    if (SameLetters(text, "OFF") || text == "0")
        return false;
    return std::nullopt;
}
