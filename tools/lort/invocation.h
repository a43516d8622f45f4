// What lort's command line asks for, taken whole before anything is opened.
#pragma once

#include "protocol/commands.h"
#include "ramp/ramp.h"
#include "serial/line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class Task { Ports, Exchange, Scan, Watch, Ramp, Serve };
enum class Format { Plain, Json, Csv };

// What lort serve listens on and does beside its clients.
struct ServeSettings {
    std::optional<std::string> frames, scpi, http; // HOST:PORT, each only where named
    std::vector<int> watch;                        // addresses the watch asks
    double everySeconds = 1.0;
    bool control = false;
    std::vector<std::string> allow; // networks that may change the source, as given
    std::optional<std::string> tokenFile;
    std::optional<std::string> record;
};

struct Invocation {
    Task task = Task::Exchange;
    std::string taskName; // "ports", "check", "scan" ...
    Command command = CommandCheck;
    std::string port = "COM1";
    int address = DefaultAddress;
    int from = LowestAddress;
    int to = HighestAddress;
    bool quick = false;
    double everySeconds = 1.0;
    std::optional<std::uint64_t> count; // none: until Ctrl+C
    std::optional<double> rampTo;       // --to of a ramp, which it needs
    RampPlan ramp;
    ServeSettings serve;
    Format format = Format::Plain;
};

// --help for the program or a command: the text to show.
struct HelpWanted {
    std::string text;
};

struct VersionWanted {
};

// A command line lort refuses: one line that names what is wrong and what it takes.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<Invocation, HelpWanted, VersionWanted, UsageError>;

// `arguments` leaves out the program's name.
ParsedCommandLine ParseInvocation(const std::vector<std::string>& arguments);
