// What the console's command line may ask for: the port to open at start instead of the port
// list's first.
#pragma once

#include <string>
#include <variant>
#include <vector>

// "lort-console NAME" or "lort-console --port NAME"; no port named: the list's first.
struct StartOnPort {
    std::string name; // empty: none named
};

struct UsageWanted {
};

// One line that says what is wrong with the command line.
struct ArgumentsRefused {
    std::string message;
};

using ConsoleArguments = std::variant<StartOnPort, UsageWanted, ArgumentsRefused>;

// `arguments` leaves out the program's name.
ConsoleArguments ReadConsoleArguments(const std::vector<std::string>& arguments);

// Whether the command line holds an option of one dash and a word before any "--": the form of
// the window framework's options (-style, -session), which none of the console's has.
bool MayBeFrameworkOptions(const std::vector<std::string>& arguments);

// How the command line is used, for --help and a refusal.
extern const char* const ConsoleUsage;
