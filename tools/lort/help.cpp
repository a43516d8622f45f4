/*
 * Builds the texts lort prints for --help, joining raw string literals with numbers taken from the
 * program's own constants. The shared fragments come first, ExchangeHelp assembles them for the
 * commands that make one exchange, and the Helps table holds the finished text under each
 * command's name. All of these are objects at namespace scope, constructed at start-up in the
 * order written, so a fragment must stand above whatever reads it. ParseInvocation then asks
 * ProgramHelp or CommandHelp for a text, and Answer in main.cpp writes it out with fputs, which
 * adds no line break: each text has to end with its own.
 */
#include "tools/lort/help.h"

#include "serial/port.h"
#include "tools/lort/quick_scan.h"

#include <map>

namespace
{

// Words a duration for the help, so Ms(40) gives "40 ms". Callers pass the timing constants
// themselves, or a sum of them, so that the figure shown follows when a constant changes.
std::string Ms(std::uint32_t milliseconds)
{
    return std::to_string(milliseconds) + " ms";
}

// Reads as low..high, with no spaces. The option setters in invocation.cpp check addresses against
// the same two constants, so the range shown and the range taken cannot drift apart. It has to
// stay above AddressOption and Helps, which read it while they are being built: a string used
// before its own construction has no defined content.
const std::string AddressRange =
    std::to_string(LowestAddress) + ".." + std::to_string(HighestAddress);

// An option's name starts after two spaces and its description after 19 characters, and
// continuation lines are indented by the same 19; keep to that when a line is edited. The fragment
// ends with a line break, so the next option's line can be appended to it directly. It goes into
// the texts of the exchange commands, watch and ramp, the same tasks to which OptionsFor gives
// --address.
const std::string AddressOption = "  --address N      the source's bus address, " + AddressRange +
                                  " (default " + std::to_string(DefaultAddress) + ")\n";

// Shared by every command's text but that of ports, just as OptionsFor gives --port to every task
// but Task::Ports. The default COM1 is typed out here and again in ProgramHelp, while the value in
// force is the initial value of Invocation::port, so a new default has to be written in all three
// places. The line breaks and spaces inside a raw literal are printed as they stand, which is why
// its continuation lines ignore the indentation of the code.
const std::string PortOption =
    R"(  --port NAME      the port, as the console's port list takes it: COM1 to
                   COM9 and COM10 up, a device such as ttyUSB0 or
                   /dev/ttyUSB0, a path, or a serial server on the network,
                   rfc2217://HOST:PORT or socket://HOST:PORT (default COM1);
                   opened as the console opens it, for this program alone
)";

// Ends the exchange commands' texts and the program's. The other commands spell out their own
// codes, because the same number means something else there: 1 is a link that gave no good reply
// here, but for scan it says that no source was found, and 2 is the alarm here but a voltage going
// the wrong way for ramp. In main.cpp the name ExitStatus is a type; here it is a text, kept to
// this file by the unnamed namespace.
const std::string ExitStatus =
    R"(Exit status: 0 the link is up, 1 no reply or a bad one, 2 the alarm, 64 a bad
command line, 69 the port does not open (the console's warning goes to standard
error, its two lines as one).
)";

// What a scan and a watch exit with when a signal stops them, as stop_signals.h has it.
const std::string StoppedStatus =
    R"(Stopped by a signal, it exits with 128 and the signal's number: 130 Ctrl+C
(SIGINT), 143 SIGTERM, 129 SIGHUP; on Windows, 130 Ctrl+C, 149 Ctrl+Break and
129 the console window closed.
)";

// Makes the one text that check, start, stop, up and down share; only the command's name in the
// usage line and the sentence in `what` differ. `what` should be a whole sentence without a line
// break, since the literals around it supply the break before it and the blank line after it. It
// reads PortOption, AddressOption and ExitStatus, and is itself called while Helps is being built,
// so those three must be defined above Helps, not merely above their use in a running program.
std::string ExchangeHelp(const std::string& command, const std::string& what)
{
    // `command` is a std::string, which makes each + in the chain a string concatenation; two
    // literals side by side could not be added that way. A raw literal ends at the first closing
    // bracket followed directly by a double quote, so that pair of characters cannot appear within
    // the text.
    return "Usage: lort " + command + R"( [--port NAME] [--address N] [--json]
)" + what + R"(

One exchange with the source, exactly as the console's button does: the port's
input discarded, the request written, a )" +
           Ms(ReplyWaitMs) + R"( wait, and the reply read
under the line's time-outs. Prints the request and the reply byte by byte as
the console's logs show them, of the reply only the bytes that came ("reply"
alone where none did); then the link word ("в сети", "нет связи" or "авария"),
and the voltage and current where the console shows them.

"нет связи" says that no good reply came, on every line, not that the source
did nothing: the request may have reached it and the reply been lost. After
start, up or down, check the link (lort check) before pressing again. Where a
line to a serial server cannot tell that the request reached the server, it
resets the connection at once, so that the request is never carried out later,
and standard error says so: "lort: the line is gone: ...".

)" + PortOption +
           AddressOption +
           R"(  --json           one JSON object: command, address, port, request, reply
                   (the bytes that came, [] where none did), state (up, lost
                   or alarm), kilovolts and milliamperes where there are
                   readings, milliseconds
  -h, --help       show this text

)" + ExitStatus;
}

// The keys are the names in TaskNames of invocation.cpp, and a new command needs an entry in both.
// A name without one here raises no error: CommandHelp falls back to the program's text. Only some
// of the figures are computed. In the scan text the silent check's duration comes from ReplyWaitMs
// and SilentReadMs, and the quick wait from QuickFirstByteMs, but "about 80 s", "about 10 s" and
// the 15, 4 and 16 ms are typed, so they need working out again when a wait or the address range
// changes. A literal that opens with a closing bracket ends the "(default" before the number.
const std::map<std::string, std::string, std::less<>> Helps = {
    {"ports", R"(Usage: lort ports [--json]
Lists the ports the console's port list offers, and whether each opens now;
where one does not, the reason the console's warning box gives. Each port is
opened only to try it and let go at once: nothing is sent and none of its
settings is changed.

  --json           one JSON object a line: port, opens, and the reason where
                   it does not
  -h, --help       show this text

Exit status: 0, or 64 for a bad command line.
)"},
    {"check", ExchangeHelp("check", "Sends the link check.")},
    {"start", ExchangeHelp("start", "Sends start, which switches the output on.")},
    {"stop", ExchangeHelp("stop", "Sends stop, which switches the output off.")},
    {"up", ExchangeHelp("up", "Sends up, which raises the set point a step.")},
    {"down", ExchangeHelp("down", "Sends down, which lowers the set point a step.")},
    {"scan", R"(Usage: lort scan [--port NAME] [--from N] [--to N] [--quick] [--json]
Sends a link check to each bus address from --from to --to, one at a time, and
prints each source that answers as it is found: its address, link word, voltage
and current; where none answers, standard error says so. Nothing but link
checks is sent. On a terminal, standard error shows the address tried, how many
were found and the time left. Ctrl+C, SIGTERM or SIGHUP stops the scan after
the exchange under way, and what was found is listed on standard error. A line
that goes away is opened again, once, and the address asked again; where it
does not open, standard error says why, and the scan stops there, lists what it
found, and exits 69.

By default each address gets the console's own exchange, so the scan finds
every source the console would reach; an address where nobody answers takes the
whole silent link check, about )" +
                 Ms(ReplyWaitMs + SilentReadMs(8)) + ", so about 80 s for " + AddressRange + R"(.

An address that seems to answer is asked once more, with the console's own
exchange, once the line is quiet, and reported only if it answers again: the
late reply of a slow source, heard while the next address is asked, is never
taken for that address's.

)" + PortOption + "  --from N         the first address, " +
                 AddressRange + " (default " + std::to_string(LowestAddress) +
                 ")\n  --to N           the last address, --from.." +
                 std::to_string(HighestAddress) + " (default " + std::to_string(HighestAddress) +
                 R"()
  --quick          wait only )" +
                 Ms(QuickFirstByteMs) +
                 R"( for the first byte of each reply, with no
                   fixed wait: about 10 s for )" +
                 AddressRange + R"(. A source that takes
                   longer than about 15 ms to begin its answer (beyond the
                   request's 4 ms on the line and a USB adapter's 16 ms)
                   is missed, and its late reply is credited to nobody;
                   scan without --quick to find it. On a network line,
                   each wait is longer by the network's round trip
  --json           one JSON object a line for each source found
  -h, --help       show this text

Exit status: 0 a source was found, 1 none was, 64 a bad command line, 69 the
port does not open, at the start or again after the line went away.
)" + StoppedStatus},
    {"watch",
     R"(Usage: lort watch [--port NAME] [--address N] [--every SECONDS] [--count N]
                  [--csv | --json]
Sends the link check again and again, and nothing else, and prints a line for
each: the local time (ISO 8601, with milliseconds), the address, the link word,
the voltage and the current. An exchange that takes longer than the interval
puts the next one off; they never overlap. Ctrl+C, SIGTERM or SIGHUP stops the
watch after the exchange under way, whose line is written whole. At the end,
standard error gets the number of exchanges, of links lost, of alarms, of
exchanges closed, of drops and of reconnections, and the lowest and highest
voltage.

A line that goes away (a server that closes the connection or restarts, a
network that stops answering, a device unplugged or a virtual source ended)
is said on standard error, "lort: the line is gone: ...", and each exchange
that could not be made is logged as "нет линии" (closed in CSV and JSON). The
port is opened again before the exchanges that follow, 1 s after, then 2 s,
4 s and so on up to 30 s or the interval, whichever is longer; standard error
says "lort: the line is back" when it opens.

)" + PortOption +
         AddressOption +
         R"(  --every SECONDS  the interval, above 0 and up to 86400 (default 1)
  --count N        stop after N exchanges, 1..1000000000 (default: until
                   Ctrl+C)
  --csv            comma-separated values with a header line and a point for
                   decimals: time, address, state, kilovolts, milliamperes
                   and port, the port quoted where it holds a comma or a quote
  --json           one JSON object a line: time, address, port, state, and
                   kilovolts and milliamperes where there are readings
  -h, --help       show this text

Exit status: after --count exchanges, the worst that any exchange found, as
check gives it, the alarm being worse than a link lost or an exchange closed:
2 the alarm, else 1 a link lost or closed, else 0; 64 a bad command line, 69
the port does not open at the start.
)" + StoppedStatus},
    {"ramp",
     R"(Usage: lort ramp --to KV --max KV [--rate KV_PER_S] [--step KV]
                 [--tolerance KV] [--port NAME] [--address N] [--json]
Brings the voltage to a target at a safe pace, never above a limit: a link
check first, then up (or down), one exchange at a time, each as the console's
button makes it, until the reading is at the target. The source has no set
point to be told, only up and down by a step of its own: the ramp learns that
step from the readings, and after a step of S kV presses again no sooner than
S / rate seconds later. Going up, it stops at the last step that is not past
the target by more than the tolerance; going down, likewise from above.

Up is never pressed where the reading and the largest step seen so far would
pass --max; a first step, before any is seen, that passes it, or any reading
above it, stops the ramp at once. Only the replies are believed: a press
without a good reply stops the ramp with no retry, as the step may or may not
have been made; a press the reading did not follow (is the output on?), and a
reading that moves against the press by more than a step (a trip), stop it too.

It never sends start or stop: switching the output on and off is the
operator's. A line for each exchange (time, address, press, the link word and
the readings), then one of where the ramp ended and why. On a terminal,
standard error shows how it goes. Ctrl+C, SIGTERM or SIGHUP stops it after the
exchange under way, with that last line.

  --to KV          the target, 0 to 6553.5
  --max KV         the limit, needed for any target but 0; --to may not be
                   above it
  --rate KV_PER_S  the pace, 0.001..1000 kV a second (default 0.5)
  --step KV        the source's step, where it is known ahead, 0.001..6553.5
                   (default: learnt from the first press)
  --tolerance KV   how far past the target the last step may end (default: a
                   tenth of the step, 0.05 until a step is known)
)" + PortOption +
         AddressOption +
         R"(  --json           one JSON object a line: one for each exchange (time,
                   address, port, press, state, kilovolts, milliamperes), and
                   one for the end (end: reached, limit, lost, not_following,
                   wrong_way or stopped; kilovolts, target, max, why)
  -h, --help       show this text

Exit status: 0 the target reached, 1 a reply lost, 2 the voltage went the
wrong way, 3 a reading above --max, 4 the source did not follow, 64 a bad
command line (nothing is sent), 69 the port does not open.
)" + StoppedStatus},
    {"serve",
     R"(Usage: lort serve --port NAME [--frames HOST:PORT] [--scpi HOST:PORT]
                  [--http HOST:PORT] [--watch ADDRESSES] [--every SECONDS]
                  [--control] [--allow NETWORK]... [--record FILE]
                  [--token-file FILE]
Owns the source's line and shares it: every client's exchange and the watch's
link checks go through one queue, one exchange at a time, each the console's
own, and a reply goes only to the client whose request it answers. A press
goes before the clients' queries, and those before the watch. The line is
opened as lort opens any port, and opened again by itself after a drop, as a
watch does. Ctrl+C, SIGTERM or SIGHUP stops it after the exchange under way.

Listeners, each only where named, on the address given (127.0.0.1:5025 for
this machine alone; 0.0.0.0:5025 for every network), port 0 for one the
system picks, which standard error says:
  --frames HOST:PORT  the line's own frames, as socket://HOST:PORT: for the
                   console and lort; taken only with --control
  --scpi HOST:PORT    SCPI text lines, for PyVISA (TCPIP::HOST::PORT::SOCKET),
                   PyMeasure, LabVIEW and StreamDevice
  --http HOST:PORT    a page of the watched sources and their trend at /, and
                   /metrics for Prometheus, /api/sources,
                   /api/history?address=N&since=SECONDS, /history.csv

  --watch ADDRESSES   link checks of these addresses (80,81 or 1,3,5-7) every
                   --every seconds (default 1), between the clients'
                   exchanges; their readings are kept for a day and more
  --record FILE       append each watched reading to FILE, as lort watch
                   --csv writes it
  --token-file FILE   with --control, the page's commands need this token
                   (one line, 22 characters or more, FILE its owner's alone)
                   in their X-Lort-Token header; without it the page is
                   read-only
  --control           let clients change the source (start, stop, up, down,
                   a ramp); without it, nothing does
  --allow NETWORK     with --control, the networks whose clients may change
                   it, repeatable (default 127.0.0.1/32 and ::1/128 alone);
                   a frames client from elsewhere is closed at once, a SCPI
                   client's changing commands are refused
)" + PortOption +
         R"(  -h, --help       show this text

The server never switches the output off by itself: it cannot know that
this is safe. A ramp that a client started stops, at the step under way,
when that client goes away. Every change a client makes, or is refused,
is a line on standard error, with the listener and the client's address.
At most 64 clients on each listener; SCPI lines are at most 256 bytes.

Exit status: 64 a bad command line, 69 the port does not open or a listener
cannot listen; stopped by a signal, 128 and the signal's number.
)"},
};

} // namespace

// Serves two callers: ParseInvocation, when the first argument is --help or -h, and CommandHelp,
// for a name it does not find. The text is joined anew at each call, from fragments that exist
// only once this file's objects are constructed, so it must not be called from another file's
// start-up initializers.
std::string ProgramHelp()
{
    // The summary of options near the end repeats what OptionsFor and FlagsFor hand out for each
    // task, so an option added or moved there needs a change here as well as in the command's own
    // text. The default address is inserted from its constant, and the literal after it opens with
    // the bracket that closes "(default".
    return R"(Usage: lort COMMAND [OPTION]...
Speaks to the laboratory high-voltage source from a shell, as the console does:
the same port, the same requests and the same exchange, for scripts, rig checks
and logs.

  lort ports                     the ports and whether each opens now
  lort check|start|stop|up|down  one exchange, as a button of the console
  lort scan                      find the sources on the line by address
  lort watch                     repeat the link check and log the readings
  lort ramp                      to a voltage at a pace, under a limit
  lort serve                     share the source with many clients

Every command but ports takes --port NAME (default COM1); the exchange commands,
watch and ramp take --address N (default )" +
           std::to_string(DefaultAddress) + R"(); scan takes --from N, --to N and
--quick, watch --every SECONDS and --count N, ramp --to KV, --max KV, --rate,
--step and --tolerance. --json prints JSON, watch --csv prints CSV.

  lort COMMAND --help    the command's options and exit statuses
  lort --version         the version

)" + ExitStatus;
}

// ParseInvocation calls this with a name it has already matched in TaskNames, so the fallback is
// met only by a command that has no entry in Helps. The lookup is exact and minds upper and lower
// case.
std::string CommandHelp(const std::string& command)
{
    // The table's comparator, std::less<>, would let find take a string view as well, without
    // building a string for it.
    const auto help = Helps.find(command);
    // The iterator is dereferenced only when it is not end(). The caller gets a copy of the text,
    // so the table stays as it was built.
    return help == Helps.end() ? ProgramHelp() : help->second;
}
