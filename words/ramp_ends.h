// How a ramp's end is told: the key lort writes for programs, the exit status it gives, and the
// line that says where the ramp ended and why.
#pragma once

#include "ramp/ramp.h"
#include "words/exit_statuses.h"

#include <string>
#include <string_view>

// "reached", "limit", "lost", "not_following", "wrong_way" or "stopped".
std::string_view RampEndKey(RampEnd end);

// The exit status of a ramp that ended so; one stopped by a signal gives the signal's instead.
ExitStatus RampExit(RampEnd end);

// "12.000 кВ, the nearest step below 12.200": the last reading, where there was one, and why
// the ramp ended there.
std::string RampEndLine(const RampOutcome& outcome, const RampPlan& plan);
