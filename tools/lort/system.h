// What lort asks of the system it runs on, in a file per system: its console, Ctrl+C, and the
// local time.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Makes the console show UTF-8, as lort writes it (the link words are Russian).
void PrepareConsole();

// Whether standard error is a terminal, where a progress line may be shown.
bool ErrorsGoToATerminal();

// From now on, Ctrl+C is noted instead of ending the program: Interrupted() tells.
void CatchInterrupt();
bool Interrupted();

// A moment in local time, and how far local time is ahead of UTC then.
struct LocalTime {
    std::tm fields;
    long offsetSeconds;
};
LocalTime LocalTimeOf(std::time_t moment);

// The program's arguments, leaving out its name, as UTF-8.
std::vector<std::string> ArgumentsOf(int argc, char** argv);
