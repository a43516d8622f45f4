/*
 * Turns the command line into Options, or into a message saying what is wrong with it. SettersInto
 * gives ParseCommandLine a function for each option, which writes the value into the Options that
 * ParseOptions holds. Limits that tie two options together are checked only once parsing is over.
 * Values stay in the units the user typed, and SourceState converts them to volts and
 * microamperes.
 */
#include "tools/virtual_source/options.h"

#include "serial/line.h"
#include "tools/command_line/option_parser.h"
#include "tools/virtual_source/fault_kind.h"

#include <string>

namespace
{

// The counts are 16 bits wide: 65535 coarse counts of 0.1 kV and of 0.01 mA.
constexpr double HighestKilovolts = 6553.5;
constexpr double HighestMilliamperes = 655.35;
// The set point moves in whole volts.
constexpr double SmallestStepKv = 0.001;
constexpr double HighestLoadMohm = 1e9;

// Zero is let through by the range, whose lower bound it is, and turned away here. For the load
// this matters most, as SourceState divides by it.
double ParsePositive(const std::string& text, double high)
{
    const double value = ParseInRange(text, 0.0, high);
    if (value == 0.0)
        throw BadValue("'" + text + "' must be above 0");
    return value;
}

// Reads KIND or KIND:COUNT. "silence:2" gives Silence for two replies; "silence" alone gives it no
// count, so that quota never runs out and faults listed after it are never reached.
FaultQuota ParseFault(const std::string& text)
{
    const std::size_t colon = text.find(':');
    // With no colon, `colon` is npos and substr takes the whole text, so the name is right in both
    // forms.
    const std::string name = text.substr(0, colon);
    const std::optional<FaultKind> kind = FaultNamed(name);
    if (!kind)
        throw BadValue("unknown fault '" + name +
                       "' (silence, checksum, truncate, surplus, foreign or late)");
    if (colon == std::string::npos)
        return {*kind, std::nullopt};
    // The count starts at 1, so a fault that is listed has at least one reply to act on.
    return {*kind, ParseInRange(text.substr(colon + 1), 1u, 1'000'000'000u)};
}

// The setters hold a reference to `o`, so it must outlive them and stay where it is. All of them
// assign, so a later call replaces the value, but for --fault, which appends: the order of the
// calls becomes the order in which FaultPlan uses the faults up.
OptionSetters SettersInto(Options& o)
{
    return {
        {"--address",
         [&o](const std::string& v) {
             o.settings.source.address =
                 static_cast<std::uint8_t>(ParseInRange(v, LowestAddress, HighestAddress));
         }},
        {"--step",
         [&o](const std::string& v) {
             // SourceState rounds the step to whole volts. The lower bound of 0.001 kV makes that
             // at least 1 V; 0.0004 would round to 0, and up and down would move nothing.
             o.settings.source.stepKv = ParseInRange(v, SmallestStepKv, HighestKilovolts);
         }},
        {"--max-kv",
         [&o](const std::string& v) {
             o.settings.source.maxKv = ParsePositive(v, HighestKilovolts);
         }},
        {"--load-mohm",
         [&o](const std::string& v) {
             // In megohms, so that volts divided by it give microamperes: 25000 V over 10 is 2500,
             // or 2.5 mA.
             o.settings.source.loadMohm = ParsePositive(v, HighestLoadMohm);
         }},
        {"--max-ma",
         [&o](const std::string& v) {
             // With a load of 10, a limit of 2.5 mA is reached at 25 kV. Start still works there,
             // as only a current above the limit counts, and raises the alarm at 25.5.
             o.settings.source.maxMa = ParsePositive(v, HighestMilliamperes);
         }},
        {"--turnaround",
         [&o](const std::string& v) {
             // A late reply does not use this pause: Responder puts LateReplyDelay in its place.
             o.settings.turnaround = std::chrono::milliseconds(ParseInRange(v, 0, 10'000));
         }},
        {"--jitter",
         [&o](const std::string& v) {
             o.settings.jitter = std::chrono::milliseconds(ParseInRange(v, 0, 10'000));
         }},
        {"--fault",
         [&o](const std::string& v) { o.settings.faults.faults.push_back(ParseFault(v)); }},
        {"--corrupt-rate",
         [&o](const std::string& v) { o.settings.faults.corruptRate = ParseInRange(v, 0.0, 1.0); }},
        {"--seed",
         [&o](const std::string& v) { o.settings.faults.seed = ParseNumber<std::uint32_t>(v); }},
        {"--link",
         [&o](const std::string& v) {
             // main makes a link whenever linkPath is set, even to an empty string, so an empty
             // path has to be refused here.
             if (v.empty())
                 throw BadValue("an empty path");
             o.linkPath = v;
         }},
    };
}

} // namespace

// Gives back either usable Options or the first error found, with the parser's own errors ahead of
// the checks on pairs of options.
std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    // `options` is filled in through the setters during this call; `parsed` itself is read only
    // for the error and the help flag.
    const CommandLine parsed = ParseCommandLine(arguments, SettersInto(options));
    if (!parsed.error.empty())
        return OptionError{parsed.error};
    options.help = parsed.help;
    // Checked after parsing because the two may come in either order, and either may be left at
    // its default. With the default step of 0.5, "--max-kv 0.3" alone is turned down.
    if (options.settings.source.stepKv > options.settings.source.maxKv)
        return OptionError{"--step: larger than --max-kv"};
    // Keeps the pause from going below zero: with a turnaround of 5 and a jitter of 5, Responder
    // draws a pause from 0 to 10 ms.
    if (options.settings.jitter > options.settings.turnaround)
        return OptionError{"--jitter: larger than --turnaround"};
    return options;
}

// The address range, the default address and the late delay come from the constants, so they
// follow a change there. The other limits and defaults are typed into the text and must be changed
// along with the code.
std::string HelpText()
{
    // Each raw string ends at the first closing parenthesis followed directly by a double quote,
    // so the help text itself must not contain that pair.
    return R"(Usage: lort-virtual-source [OPTION]...
Plays the laboratory high-voltage source on a new pseudo-terminal, for trying,
training on and testing the console without the real source. Prints the port
name to give the console as the first line of standard output, then answers the
console's requests until stopped (Ctrl-C or SIGTERM). Each request and reply is
logged on standard error with the time, in the console's own form (0x50 0x6B
0x0 0x52); faults applied are marked. Where the log cannot be written (its
reader gone), the source goes on without it. The port is readable and writable
by its owner only.

The source
  --address N         its bus address, )" +
           std::to_string(LowestAddress) + ".." + std::to_string(HighestAddress) + " (default " +
           std::to_string(DefaultAddress) + R"(). Requests for
                      another address, with a wrong checksum or an unknown
                      command get no reply.
  --step KV           how far up and down move the set point, in kV, from
                      0.001 (default 0.5)
  --max-kv KV         the highest set point, in kV, up to 6553.5 (default 30)
  --load-mohm MOHM    the load, in megohms (default 10): mA = kV / MOHM
  --max-ma MA         the current limit, in mA, up to 655.35 (default 2.5)
  --turnaround MS     the pause before a reply, in ms, 0..10000 (default 5)
  --jitter MS         make each reply's pause up to MS shorter or longer, drawn
                      evenly from --seed, up to --turnaround (default 0)
  --link PATH         also put a symbolic link to the port at PATH, removed on
                      exit; where anything is at PATH already, a link
                      included, it is left alone and the program stops (a link
                      that an ended source left is named stale)
  -h, --help          show this text

How it behaves
  The output is off at start-up; start switches it on, stop off. Up and down
  move the set point by the step within 0..max-kv, with the output on or off.
  Readings are 0 kV and 0 mA with the output off, and the set point and set
  point / load with it on, in 0.01 kV and 0.001 mA counts while these fit in 16
  bits, else in 0.1 kV and 0.01 mA (status bits 7 and 3). Replies go out at the
  pace of 9600 baud, ten bits to a byte.
  The alarm: when the current the set point would drive through the load is
  above --max-ma, start replies with the alarm bit (bit 7) set and the output
  stays off. Up that takes the set point past that limit with the output on
  switches the output off, as an over-current trip would; start then raises
  the alarm until the set point is brought down.

Faults (only replies count: a request the source ignores uses none up)
  --fault KIND[:COUNT]  spoil the next COUNT replies (default: every reply)
                      with KIND. May be repeated; each reply takes the first
                      fault listed that has replies left, so "--fault
                      silence:2 --fault late:1" makes the first two replies
                      silent and the third late, and answers well after that.
      none            the reply as it is, to place a fault later: "--fault
                      none:5 --fault silence:1" silences the sixth reply
      silence         no reply
      checksum        the checksum byte inverted
      truncate        the last byte (the checksum) left out
      surplus         four extra bytes, 0xAA 0x55 0xAA 0x55, after the reply;
                      the console discards them before its next request
      foreign         the reply from the next address up (247 is followed by
                      1), with a right checksum; the console checks only the
                      checksum and accepts it
      late            the reply )" +
           std::to_string(LateReplyDelay.count()) +
           R"( ms after the request, past the console's
                      read: a lost link; the console discards it before its
                      next request
  --corrupt-rate P    flip one random bit of each reply with probability P,
                      0..1 (default 0), after any fault above
  --seed N            seed of the random corruption and jitter (default: a
                      random one, logged)

Exit status: 0 when stopped by a signal, 1 when the port or link cannot be
made, 2 for a bad option.
)";
}
