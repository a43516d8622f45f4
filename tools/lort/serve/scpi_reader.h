// Reading SCPI from a client, with no I/O: bytes into lines of at most a bound, and a line
// into the command it names. Headers are taken in their short and long forms, in any case
// ("MEAS:VOLT?", "measure:voltage?"), one command a line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A line's longest length; a longer one is refused whole, up to its end.
inline constexpr std::size_t LongestScpiLine = 256;

struct ScpiLine {
    std::string text;      // without its "\n" (and a "\r" before it)
    bool overlong = false; // longer than LongestScpiLine: text is empty
};

// Cuts what a client sends into lines, keeping what has no end yet for the next bytes.
class ScpiLineReader
{
  public:
    std::vector<ScpiLine> Feed(std::string_view bytes);

  private:
    std::string partial;
    bool discarding = false; // within a line past the bound, until its end
};

enum class ScpiHeader {
    Identify,       // *IDN
    Reset,          // *RST
    OperationDone,  // *OPC
    ClearStatus,    // *CLS
    Address,        // ADDRess
    MeasureVoltage, // MEASure:VOLTage
    MeasureCurrent, // MEASure:CURRent
    LinkState,      // STATus:LINK
    AlarmState,     // STATus:ALARm
    Output,         // OUTPut
    VoltageUp,      // VOLTage:UP
    VoltageDown,    // VOLTage:DOWN
    VoltageLimit,   // VOLTage:LIMit
    VoltageSlew,    // VOLTage:SLEW
    Voltage,        // VOLTage
    SystemError,    // SYSTem:ERRor
};

struct ScpiCommand {
    ScpiHeader header;
    bool query = false;
    std::optional<std::string> parameter; // the text after the header, trimmed
};

// The command a line names, or nothing for a header this server does not know. An empty line
// names nothing either; the caller tells it apart.
std::optional<ScpiCommand> ParseScpi(std::string_view line);

// A parameter as a number, as SCPI's decimal numeric form has it ("12.5", "1e3"); nothing for
// anything else.
std::optional<double> ScpiNumber(std::string_view text);
// ON, OFF, 1 or 0, in any case.
std::optional<bool> ScpiBoolean(std::string_view text);
