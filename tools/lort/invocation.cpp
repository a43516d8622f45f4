/*
 * Turns lort's arguments into an Invocation, a request for help or the version, or a one-line
 * refusal. The first word is looked up in TaskNames; OptionsFor and FlagsFor then make the setters
 * that this task takes, and ParseCommandLine works with them on the remaining words. The setters
 * write through references into the Invocation that ParseInvocation holds as a local, so they must
 * not outlive it. Each value is checked by its own setter, which throws BadValue; rules that tie
 * several options together are checked after parsing, when their order on the command line no
 * longer matters.
 */
#include "tools/lort/invocation.h"

#include "tools/command_line/nearest_name.h"
#include "tools/command_line/option_parser.h"
#include "tools/lort/help.h"
#include "tools/lort/serve/allowed_networks.h"
#include "tools/lort/serve/server.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

// 86400 seconds. Seconds() and the help texts spell the number out, so they change with it.
constexpr double LongestIntervalSeconds = 24 * 60 * 60;
constexpr std::uint64_t MostWatches = 1'000'000'000;
// The highest voltage a reading can show: 65535 counts of 0.1 kV.
constexpr double HighestKv = 6553.5;
// Also the lower bound of --rate, in kV a second. It keeps the rate off zero, by which the ramp
// divides a step to get its wait: 0.1 kV at 0.001 kV/s is 100 s.
constexpr double LowestStepKv = 0.001;
constexpr double FastestRateKvPerSecond = 1000.0;

// One command word and what it stands for. `command` tells the words of Task::Exchange apart; the
// other tasks carry CommandCheck, the same value an Invocation starts with.
struct TaskName {
    std::string_view name;
    Task task;
    Command command;
};

// The names must differ from one another, and each needs its text in Helps in help.cpp.
constexpr std::array TaskNames = {
    TaskName{"ports", Task::Ports, CommandCheck},
    TaskName{"check", Task::Exchange, CommandCheck},
    TaskName{"start", Task::Exchange, CommandStart},
    TaskName{"stop", Task::Exchange, CommandStop},
    TaskName{"up", Task::Exchange, CommandUp},
    TaskName{"down", Task::Exchange, CommandDown},
    TaskName{"scan", Task::Scan, CommandCheck},
    TaskName{"watch", Task::Watch, CommandCheck},
    TaskName{"ramp", Task::Ramp, CommandCheck},
    TaskName{"serve", Task::Serve, CommandCheck},
};

// A whole number in low..high; the refusal names the range whatever is wrong with the text.
template <typename Number> Number WholeNumberIn(const std::string& text, Number low, Number high)
{
    // All three arguments of the range must agree on Number, which is deduced from the bounds.
    try {
        return ParseInRange(text, low, high);
    } catch (const BadValue& bad) {
        const std::string range = NumberText(low) + ".." + NumberText(high);
        // Told apart by the wording of the exception, so this phrase has to match the parser's. A
        // refusal that has it goes on unchanged; any other, say for "5x" in 1..9, becomes "'5x' is
        // not a whole number in 1..9".
        if (std::string_view(bad.what()).find("out of range") != std::string_view::npos)
            throw;
        throw BadValue("'" + text + "' is not a whole number in " + range);
    }
}

// Seconds above 0 and up to a day.
double Seconds(const std::string& text)
{
    constexpr std::string_view Range = "seconds above 0 and up to 86400 (a day)";
    // Zero is itself refused below, so when the parser reports a number out of range and the catch
    // lets that pass, the value left here leads to the out-of-range message.
    double seconds = 0.0;
    try {
        seconds = ParseNumber<double>(text);
    } catch (const BadValue& bad) {
        if (std::string_view(bad.what()).find("out of range") == std::string_view::npos)
            throw BadValue("'" + text + "' is not a number of " + std::string(Range));
    }
    // Written as a negated "within range" so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(seconds > 0.0 && seconds <= LongestIntervalSeconds))
        throw BadValue("'" + text + "' is out of range: " + std::string(Range));
    return seconds;
}

// "80,81" or "1,3,5-7": addresses, each once, in the order given.
std::vector<int> AddressList(const std::string& text)
{
    std::vector<int> addresses;
    // With "80,81" start goes 0, 3, 6 and the loop ends at 6 > 5. The <= matters: after "80,"
    // start equals the size, and the empty last item still reaches WholeNumberIn instead of being
    // dropped. An empty text likewise gives one empty item.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const std::size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item, and first serves as last too.
        const int first = WholeNumberIn(item.substr(0, dash), LowestAddress, HighestAddress);
        const int last = dash == std::string::npos
                             ? first
                             : WholeNumberIn(item.substr(dash + 1), LowestAddress, HighestAddress);
        if (last < first)
            throw BadValue("'" + item + "' runs backwards");
        // A repeated address keeps its first place: "3,1-4" gives 3, 1, 2, 4.
        for (int address = first; address <= last; ++address)
            if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.push_back(address);
        start = end + 1;
    }
    return addresses;
}

// The keys put in here decide which options a task knows, and StrayWordSuggestion reads the same
// map. A setter called again overwrites its value, except --allow, which appends.
OptionSetters OptionsFor(Task task, Invocation& in)
{
    OptionSetters options;
    const auto address = [&in](const std::string& v) {
        in.address = WholeNumberIn(v, LowestAddress, HighestAddress);
    };
    if (task != Task::Ports)
        options["--port"] = [&in](const std::string& v) {
            if (v.empty())
                throw BadValue("an empty name; give a port as the console's port list takes it");
            in.port = v;
        };
    if (task == Task::Exchange || task == Task::Watch || task == Task::Ramp)
        options["--address"] = address;
    if (task == Task::Ramp) {
        // Captured by copy in the setters below, since this local is gone when they run.
        const auto kv = [](const std::string& v) { return ParseInRange(v, 0.0, HighestKv); };
        options["--to"] = [&in, kv](const std::string& v) { in.rampTo = kv(v); };
        options["--max"] = [&in, kv](const std::string& v) { in.ramp.maxKv = kv(v); };
        options["--rate"] = [&in](const std::string& v) {
            in.ramp.rateKvPerSecond = ParseInRange(v, LowestStepKv, FastestRateKvPerSecond);
        };
        options["--step"] = [&in](const std::string& v) {
            in.ramp.stepKv = ParseInRange(v, LowestStepKv, HighestKv);
        };
        options["--tolerance"] = [&in, kv](const std::string& v) { in.ramp.toleranceKv = kv(v); };
    }
    if (task == Task::Scan) {
        options["--from"] = [&in](const std::string& v) {
            in.from = WholeNumberIn(v, LowestAddress, HighestAddress);
        };
        options["--to"] = [&in](const std::string& v) {
            in.to = WholeNumberIn(v, LowestAddress, HighestAddress);
        };
    }
    if (task == Task::Serve) {
        // The inner lambda's reference is bound to the member of in.serve passed in, not to
        // anything local, so it stays good after OptionsFor returns. ListenEndpoint serves only as
        // a check here; the text is stored as typed.
        const auto endpoint = [](std::optional<std::string>& listener) {
            return [&listener](const std::string& v) {
                if (!ListenEndpoint(v))
                    throw BadValue("'" + v +
                                   "' is not a numeric HOST:PORT, such as "
                                   "127.0.0.1:5025 or [::1]:5025");
                listener = v;
            };
        };
        options["--frames"] = endpoint(in.serve.frames);
        options["--scpi"] = endpoint(in.serve.scpi);
        options["--http"] = endpoint(in.serve.http);
        options["--watch"] = [&in](const std::string& v) { in.serve.watch = AddressList(v); };
        options["--every"] = [&in](const std::string& v) { in.serve.everySeconds = Seconds(v); };
        options["--allow"] = [&in](const std::string& v) {
            if (!ParseAllowedNetwork(v))
                throw BadValue("'" + v + "' is not a network, such as 10.0.0.0/24 or ::1/128");
            in.serve.allow.push_back(v);
        };
        options["--token-file"] = [&in](const std::string& v) {
            if (v.empty())
                throw BadValue("an empty file name");
            in.serve.tokenFile = v;
        };
        options["--record"] = [&in](const std::string& v) {
            if (v.empty())
                throw BadValue("an empty file name");
            in.serve.record = v;
        };
    }
    if (task == Task::Watch) {
        options["--every"] = [&in](const std::string& v) { in.everySeconds = Seconds(v); };
        options["--count"] = [&in](const std::string& v) {
            // The type is named because the bounds, an int and a 64-bit number, would otherwise
            // give conflicting deductions.
            in.count = WholeNumberIn<std::uint64_t>(v, 1, MostWatches);
        };
    }
    return options;
}

// csv and json are separate flags rather than writes to in.format, so that giving both can be
// noticed in either order.
FlagSetters FlagsFor(Task task, Invocation& in, bool& csv, bool& json)
{
    FlagSetters flags{{"--json", [&json] { json = true; }}};
    if (task == Task::Scan)
        flags["--quick"] = [&in] { in.quick = true; };
    if (task == Task::Watch)
        flags["--csv"] = [&csv] { csv = true; };
    if (task == Task::Serve) {
        flags.erase("--json");
        flags["--control"] = [&in] { in.serve.control = true; };
    }
    return flags;
}

// "unknown command 'chek'; did you mean 'check'?"
std::string UnknownCommand(const std::string& typed)
{
    if (typed.starts_with("-"))
        return "no command before '" + typed + "'; the command comes first: try 'lort --help'";
    std::vector<std::string> names;
    for (const TaskName& task : TaskNames)
        names.emplace_back(task.name);
    const std::optional<std::string> meant = NearestName(typed, names);
    return "unknown command '" + typed + "'; " +
           (meant ? "did you mean '" + *meant + "'?" : "try 'lort --help'");
}

// The option a word given alone was likely meant for: a number is an address, anything else
// but "-", which stands for a stream, a port, where the command takes them.
std::string StrayWordSuggestion(const std::string& word, const OptionSetters& options)
{
    // all_of is true for an empty range, hence the test for an empty word first.
    const bool number = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return c >= '0' && c <= '9';
    });
    const char* meant = number ? "--address" : "--port";
    // For check, "81" suggests "--address 81" and "COM3" suggests "--port COM3"; for scan "81"
    // suggests nothing, as it takes no --address.
    if (word.empty() || word == "-" || !options.contains(meant))
        return "";
    return "; did you mean '" + std::string(meant) + " " + word + "'?";
}

} // namespace

ParsedCommandLine ParseInvocation(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return UsageError{"no command given; try 'lort --help'"};
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h")
        return HelpWanted{ProgramHelp()};
    if (first == "--version")
        return VersionWanted{};
    Invocation in;
    const TaskName* named = nullptr;
    for (const TaskName& candidate : TaskNames)
        if (candidate.name == first)
            named = &candidate;
    if (named == nullptr)
        return UsageError{UnknownCommand(first)};
    in.task = named->task;
    in.taskName = first;
    in.command = named->command;

    bool csv = false;
    bool json = false;
    // Kept in a variable because a stray word is looked up in it after parsing.
    const OptionSetters options = OptionsFor(in.task, in);
    const CommandLine parsed =
        ParseCommandLine(std::vector<std::string>(arguments.begin() + 1, arguments.end()), options,
                         FlagsFor(in.task, in, csv, json));
    // Comes before the error checks, so a request for help wins over whatever else the parser
    // reports.
    if (parsed.help)
        return HelpWanted{CommandHelp(in.taskName)};
    // Must precede the plain error check, which would return the same error without the
    // suggestion.
    if (parsed.strayWord)
        return UsageError{parsed.error + StrayWordSuggestion(*parsed.strayWord, options)};
    if (!parsed.error.empty())
        return UsageError{parsed.error};
    if (csv && json)
        return UsageError{"--csv and --json: give one of them"};
    // Run for every task, but only scan's setters move these two from their defaults. Equal bounds
    // pass and mean one address.
    if (in.from > in.to)
        return UsageError{"--from: " + std::to_string(in.from) + " is above --to " +
                          std::to_string(in.to) + "; --from takes 1..--to"};
    in.format = json ? Format::Json : csv ? Format::Csv : Format::Plain;
    if (in.task == Task::Serve) {
        if (!in.serve.frames && !in.serve.scpi && !in.serve.http)
            return UsageError{"serve needs a listener: --frames, --scpi or --http HOST:PORT"};
        if (in.serve.frames && !in.serve.control)
            return UsageError{"--frames carries commands, so it is taken only with --control"};
    }
    if (in.task == Task::Ramp) {
        if (!in.rampTo)
            return UsageError{"--to KV is needed: the voltage to ramp to"};
        // Copied into the plan before the checks below, which read it there. A target equal to
        // --max is accepted, and a target of 0 needs no --max.
        in.ramp.targetKv = *in.rampTo;
        // Whether the ramp goes up is known only once the source is read: any target but 0 may.
        if (!in.ramp.maxKv && in.ramp.targetKv > 0.0)
            return UsageError{"--max KV is needed: a ramp that may go up is never without a limit"};
        if (in.ramp.maxKv && in.ramp.targetKv > *in.ramp.maxKv)
            return UsageError{"--to " + NumberText(in.ramp.targetKv) + " is above --max " +
                              NumberText(*in.ramp.maxKv)};
    }
    return in;
}
