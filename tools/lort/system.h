// What lort asks of the system it runs on, in a file per system: its console, the signals that
// stop it, and the local time.
#pragma once

#include "tools/lort/stop_signals.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// Makes the console show UTF-8, as lort writes it (the link words are Russian).
void PrepareConsole();

// Whether standard error is a terminal, where a progress line may be shown.
bool ErrorsGoToATerminal();

// From now on, the stop signals are noted instead of ending the program: StopSignalCaught()
// gives the first that came. One that the program was started to ignore, as nohup ignores
// SIGHUP, stays ignored.
void CatchStopSignals();
std::optional<StopSignal> StopSignalCaught();

// A moment in local time, and how far local time is ahead of UTC then.
struct LocalTime {
    std::tm fields;
    long offsetSeconds;
};
LocalTime LocalTimeOf(std::time_t moment);

// The program's arguments, leaving out its name, as UTF-8.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// Whether anybody but the file's owner may read it, as a secret must not be; on Windows, whose
// files are guarded by access lists that lort does not read, never.
bool OthersMayRead(const std::string& path);
