// A client that speaks SCPI over a raw socket, as PyVISA, PyMeasure, LabVIEW and StreamDevice
// do: a command or a query a line. Lines are taken one at a time, in order; a query is always
// answered with one line, its value or NAN where there is none, and why goes to the error
// queue (SYST:ERR?), so that no client waits for its time-out.
#include "ramp/ramp.h"
#include "tools/lort/serve/client_session.h"
#include "tools/lort/serve/ramp_run.h"
#include "tools/lort/serve/scpi_reader.h"
#include "tools/lort/serve/sessions.h"
#include "words/display_texts.h"
#include "words/ramp_ends.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <deque>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{

// The errors this server queues, in SCPI's form; the positive ones are its own.
constexpr int UndefinedHeader = -113;
constexpr int MissingParameter = -109;
constexpr int ParameterNotAllowed = -108;
constexpr int CommandProtected = -203;
constexpr int SettingsConflict = -221;
constexpr int DataOutOfRange = -222;
constexpr int QueueOverflow = -350;
constexpr int LinkLostError = 300;
constexpr int RampEndedError = 301;
constexpr int LineAwayError = 302;

constexpr std::size_t MostErrors = 16;
// A client that reads nothing of its answers is let go once this much waits for it.
constexpr std::size_t MostUnread = 64 * 1024;

// Runs one SCPI client. Bytes come in through Take, are cut into lines and queued; Next passes
// them on one by one to Run, which answers at once, starts an exchange or starts a ramp. An
// exchange or a waiting *OPC? sets busy, which holds the queue until its handler clears it and
// calls Next again, so that queries are dealt with in the order of the lines. A ramp alone does
// not set busy, so the client can still measure or switch off while it runs.
class ScpiSession : public StreamSession
{
  public:
    ScpiSession(Server& server, tcp::socket socket, std::size_t& clients)
        : StreamSession(server, std::move(socket), clients, "scpi")
    {
        address = server.Settings().watch.empty()
                      ? DefaultAddress
                      : static_cast<std::uint8_t>(server.Settings().watch.front());
    }

    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // session.
    void Start()
    {
        server.Track(shared_from_this());
        Read();
    }

  private:
    void Closing() override
    {
        // The watchdog: a ramp whose client has gone stops at the step under way.
        if (ramp) {
            ramp->Stop("the client went away");
            ramp.reset();
        }
        // This is the owner passed along with exchanges and ramps. RampRun holds it weakly, so
        // letting it go here is what shows that the client has gone.
        alive.reset();
        StreamSession::Closing();
    }

    // The bound of 256 counts lines, not bytes, and takes in those of this read before any of them
    // has run, so a read that brings 257 lines is refused even on an idle session.
    bool Take(std::string_view bytes) override
    {
        for (ScpiLine& line : reader.Feed(bytes))
            lines.push_back(std::move(line));
        // Lines sent ahead wait their turn, up to a bound.
        if (lines.size() > 256)
            return false;
        Next();
        return true;
    }

    // Takes the waiting lines in order while none waits on the line.
    void Next()
    {
        // The loop stops once a line sets busy or closes the session. Each line leaves the queue
        // before it runs, so a later Next cannot run it twice.
        while (IsOpen() && !busy && !lines.empty()) {
            const ScpiLine line = std::move(lines.front());
            lines.pop_front();
            Take(line);
        }
    }

    // A full queue keeps its oldest errors: the seventeenth turns the sixteenth into -350 and is
    // itself dropped, as are later ones until SYST:ERR? or a clear makes room.
    void Error(int code, const std::string& text)
    {
        if (errors.size() >= MostErrors) {
            errors.back() = {QueueOverflow, "Queue overflow"};
            return;
        }
        errors.push_back({code, text});
    }

    // The bound is checked before the new bytes are added, so the waiting total can pass
    // MostUnread by one answer before the next call closes the session.
    void Answer(const std::string& text)
    {
        if (!IsOpen())
            return;
        if (unread > MostUnread) {
            server.Log(name + ": closed: its answers are not read");
            Close();
            return;
        }
        // The buffer only points at the text, so the handler holds the shared string until its
        // write has ended.
        auto bytes = std::make_shared<std::string>(text + "\n");
        unread += bytes->size();
        asio::async_write(socket, asio::buffer(*bytes),
                          [self = Self<ScpiSession>(), bytes](boost::system::error_code error,
                                                              std::size_t written) {
                              self->unread -= std::min(self->unread, written);
                              if (error)
                                  self->Close();
                          });
    }

    // A query that has no value: NAN, and why in the queue.
    void NoValue(int code, const std::string& text)
    {
        // Queued before the answer goes out, so the reason is there once the client reads NAN and
        // asks for it.
        Error(code, text);
        Answer("NAN");
    }

    void Take(const ScpiLine& line)
    {
        if (line.overlong) {
            Error(-100,
                  "Command error; line longer than " + std::to_string(LongestScpiLine) + " bytes");
            return;
        }
        if (line.text.find_first_not_of(" \t") == std::string::npos)
            return;
        // A line that does not parse has no query flag, so any "?" in it counts: "FOO?" gets NAN
        // and -113, "FOO" only -113.
        const bool asked = line.text.find('?') != std::string::npos;
        const std::optional<ScpiCommand> command = ParseScpi(line.text);
        if (!command) {
            if (asked)
                NoValue(UndefinedHeader, "Undefined header");
            else
                Error(UndefinedHeader, "Undefined header");
            return;
        }
        Run(*command, line.text);
    }

    // Picks out the commands that can lead to a press. Settings such as VOLT:LIM only change this
    // session, so they are not held to the control rule.
    bool Changing(const ScpiCommand& command) const
    {
        switch (command.header) {
        case ScpiHeader::Output:
        case ScpiHeader::VoltageUp:
        case ScpiHeader::VoltageDown:
        case ScpiHeader::Voltage:
            return !command.query;
        default:
            return false;
        }
    }

    void Run(const ScpiCommand& command, const std::string& text)
    {
        // Control is checked before the parameter, so a client without it gets -203 even for a
        // bare OUTP, and the refused attempt is still put out as an event.
        if (Changing(command) && !server.MayControl(peer)) {
            const std::string why = server.Settings().control
                                        ? "Command protected; this client is outside --allow"
                                        : "Command protected; lort serve runs without --control";
            Error(CommandProtected, why);
            server.Event("refused", address, name, text + ": refused: " + why);
            return;
        }
        const bool parameterGiven = command.parameter.has_value();
        switch (command.header) {
        case ScpiHeader::Identify:
            if (!command.query)
                return Error(UndefinedHeader, "Undefined header");
            return Answer("LORT,HV source," + std::to_string(address) + "," LORT_VERSION);
        case ScpiHeader::Reset:
            // Nothing is sent: the output stays as it is. The client's own settings go.
            if (ramp)
                ramp->Stop("*RST");
            ramp.reset();
            limitKv.reset();
            slewKvPerSecond = DefaultRateKvPerSecond;
            errors.clear();
            return;
        case ScpiHeader::ClearStatus:
            errors.clear();
            return;
        case ScpiHeader::OperationDone:
            if (!command.query)
                return;
            // Presses and measurements need no check here: Next takes no line while one is under
            // way, so only a ramp can be unfinished.
            if (!ramp)
                return Answer("1");
            // The answer is left to RampEnded. Until then busy holds back the lines sent after
            // *OPC?, whatever they are.
            opcWaiting = true;
            busy = true;
            return;
        case ScpiHeader::SystemError:
            if (!command.query)
                return Error(UndefinedHeader, "Undefined header");
            if (errors.empty())
                return Answer("0,\"No error\"");
            {
                // Taken by copy, because pop_front destroys the entry before the answer is built.
                const auto [code, why] = errors.front();
                errors.pop_front();
                return Answer(std::to_string(code) + ",\"" + why + "\"");
            }
        case ScpiHeader::Address:
            if (command.query)
                return Answer(std::to_string(address));
            if (!parameterGiven)
                return Error(MissingParameter, "Missing parameter");
            {
                const std::optional<double> n = ScpiNumber(*command.parameter);
                if (!n || *n != static_cast<int>(*n) || *n < LowestAddress || *n > HighestAddress)
                    return Error(DataOutOfRange, "Data out of range; addresses are " +
                                                     std::to_string(LowestAddress) + ".." +
                                                     std::to_string(HighestAddress));
                address = static_cast<std::uint8_t>(*n);
            }
            return;
        case ScpiHeader::MeasureVoltage:
        case ScpiHeader::MeasureCurrent:
        case ScpiHeader::LinkState:
            if (!command.query)
                return Error(UndefinedHeader, "Undefined header");
            return Check(command.header);
        case ScpiHeader::AlarmState:
            if (!command.query)
                return Error(UndefinedHeader, "Undefined header");
            return Answer(alarm ? "1" : "0");
        case ScpiHeader::Output:
            if (command.query)
                return NoValue(UndefinedHeader, "Undefined header");
            if (!parameterGiven)
                return Error(MissingParameter, "Missing parameter");
            if (const std::optional<bool> on = ScpiBoolean(*command.parameter)) {
                // The ramp is stopped before the stop press is asked for, so that it does not go
                // on pressing towards its target afterwards.
                if (!*on && ramp)
                    ramp->Stop("OUTP OFF");
                return Press(*on ? CommandStart : CommandStop, text);
            }
            return Error(ParameterNotAllowed, "Parameter not allowed; ON or OFF");
        case ScpiHeader::VoltageUp:
        case ScpiHeader::VoltageDown:
            if (command.query || parameterGiven)
                return Error(ParameterNotAllowed, "Parameter not allowed");
            if (ramp)
                return Error(SettingsConflict, "Settings conflict; a ramp is under way");
            return Press(command.header == ScpiHeader::VoltageUp ? CommandUp : CommandDown, text);
        case ScpiHeader::VoltageLimit:
        case ScpiHeader::VoltageSlew:
            return Setting(command);
        case ScpiHeader::Voltage:
            if (command.query) {
                const std::optional<double> kv = LastKv();
                return kv ? Answer(ThreeDecimals(*kv)) : NoValue(LinkLostError, "No reading yet");
            }
            if (!parameterGiven)
                return Error(MissingParameter, "Missing parameter");
            return StartRamp(*command.parameter, text);
        }
    }

    // VOLT? reads the store and makes no exchange, so its value may be old: after a lost exchange
    // it still gives the last readings that came. MEAS:VOLT? is the one that asks the source
    // afresh.
    std::optional<double> LastKv() const
    {
        const std::optional<SourceRecord> source = server.Store().Source(address);
        if (!source || !source->lastReadings)
            return std::nullopt;
        return source->lastReadings->readings->kilovolts;
    }

    void Setting(const ScpiCommand& command)
    {
        const bool limit = command.header == ScpiHeader::VoltageLimit;
        if (command.query) {
            if (limit && !limitKv)
                return NoValue(SettingsConflict, "Settings conflict; no limit set");
            return Answer(ThreeDecimals(limit ? *limitKv : slewKvPerSecond));
        }
        if (!command.parameter)
            return Error(MissingParameter, "Missing parameter");
        const std::optional<double> value = ScpiNumber(*command.parameter);
        // Zero is a valid limit but not a valid rate: VOLT:LIM 0 is taken, while VOLT:SLEW 0 is
        // refused and the old rate stays. A ramp under way has its own copy of the plan, so new
        // settings count from the next VOLT.
        if (!value || *value < 0.0 || *value > 6553.5 || (!limit && *value < 0.001))
            return Error(DataOutOfRange, "Data out of range");
        if (limit)
            limitKv = *value;
        else
            slewKvPerSecond = *value;
    }

    // A fresh link check for MEAS:VOLT?, MEAS:CURR? and STAT:LINK?.
    void Check(ScpiHeader header)
    {
        busy = true;
        server.Exchange(CommandCheck, address, JobPriority::Query, alive,
                        [self = Self<ScpiSession>(), header](const LineOutcome& outcome) {
                            // The answer is given before Next runs, so it goes ahead of those for
                            // the lines waiting behind this query.
                            self->busy = false;
                            self->Checked(header, outcome);
                            self->Next();
                        });
    }

    void Checked(ScpiHeader header, const LineOutcome& outcome)
    {
        if (header == ScpiHeader::LinkState) {
            const SampleState state = StateOf(outcome.result);
            // Only a closed line and a lost link have words of their own here; an alarm reads as
            // UP.
            return Answer(state == SampleState::Closed ? "CLOSED"
                          : state == SampleState::Lost ? "LOST"
                                                       : "UP");
        }
        // No result means that the exchange could not be made (302); a result without readings
        // means that it was made and brought none (300).
        if (!outcome.result)
            return NoValue(LineAwayError, "Line away; it is being opened again");
        if (!outcome.result->readings)
            return NoValue(LinkLostError, "Link lost; no good reply");
        const Readings& readings = *outcome.result->readings;
        Answer(ThreeDecimals(header == ScpiHeader::MeasureVoltage ? readings.kilovolts
                                                                  : readings.milliamperes));
    }

    void Press(Command press, const std::string& text)
    {
        busy = true;
        server.Exchange(press, address, JobPriority::Press, alive,
                        [self = Self<ScpiSession>(), press, text](const LineOutcome& outcome) {
                            self->busy = false;
                            const std::string result = OutcomeWord(outcome.result);
                            // busy has kept any ADDR line waiting, so this is still the address
                            // the press was sent to.
                            self->server.Event("command", self->address, self->name,
                                               text + " at " + std::to_string(self->address) +
                                                   ": " + result);
                            if (!outcome.result)
                                self->Error(LineAwayError, "Line away; it is being opened again");
                            else if (outcome.result->state == LinkState::LinkLost)
                                self->Error(LinkLostError, "Link lost; no good reply: the "
                                                           "command may or may not have been "
                                                           "carried out");
                            // Only a start press that has a result moves the flag: an alarm sets
                            // it, up or lost clears it, and with no line it stays as it was. An
                            // alarm is not queued as an error.
                            if (press == CommandStart && outcome.result)
                                self->alarm = outcome.result->state == LinkState::LinkAlarm;
                            self->Next();
                        });
    }

    void StartRamp(const std::string& parameter, const std::string& text)
    {
        const std::optional<double> target = ScpiNumber(parameter);
        if (!target || *target < 0.0 || *target > 6553.5)
            return Error(DataOutOfRange, "Data out of range");
        if (ramp)
            return Error(SettingsConflict, "Settings conflict; a ramp is under way");
        // A target above zero needs a limit first, while zero does not. VOLT 5 gives -221 with no
        // limit and -222 under VOLT:LIM 4, and is taken under VOLT:LIM 5.
        if (!limitKv && *target > 0.0)
            return Error(SettingsConflict, "Settings conflict; VOLT:LIM first");
        if (limitKv && *target > *limitKv)
            return Error(DataOutOfRange, "Data out of range; above VOLT:LIM");
        RampPlan plan;
        plan.targetKv = *target;
        plan.maxKv = limitKv;
        plan.rateKvPerSecond = slewKvPerSecond;
        // The session owns the ramp and the ramp owns this callback, so a strong pointer here
        // would form a ring that keeps both alive.
        std::weak_ptr<ScpiSession> weak = Self<ScpiSession>();
        ramp = std::make_shared<RampRun>(server, address, plan, alive, name,
                                         [weak](const RampOutcome& outcome) {
                                             if (const auto self = weak.lock())
                                                 self->RampEnded(outcome);
                                         });
        ramp->Start(text);
    }

    void RampEnded(const RampOutcome& outcome)
    {
        const std::string line = RampEndLine(outcome, ramp->Plan());
        // VOLT gets no answer of its own, so the error queue is where the client learns that its
        // ramp fell short.
        if (outcome.end != RampEnd::Reached)
            Error(RampEndedError,
                  "Ramp ended, " + std::string(RampEndKey(outcome.end)) + ": " + line);
        ramp.reset();
        // *OPC? gets 1 however the ramp ended, since it tells only that the ramp is over;
        // SYST:ERR? tells the rest.
        if (opcWaiting) {
            opcWaiting = false;
            busy = false;
            Answer("1");
            Next();
        }
    }

    std::uint8_t address = DefaultAddress;
    bool busy = false; // a line waits on the line, or *OPC? on a ramp
    bool alarm = false;
    bool opcWaiting = false;
    // Empty until VOLT:LIM is sent, and again after *RST. Empty differs from a limit of zero,
    // which also refuses a higher target but with -222.
    std::optional<double> limitKv;
    double slewKvPerSecond = DefaultRateKvPerSecond;
    std::shared_ptr<RampRun> ramp;
    std::deque<std::pair<int, std::string>> errors;
    // Its value means nothing; only its lifetime counts, from construction to Closing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    ScpiLineReader reader;
    std::deque<ScpiLine> lines;
    std::size_t unread = 0;
};

} // namespace

void StartScpiSession(Server& server, tcp::socket socket, std::size_t& clients)
{
    std::make_shared<ScpiSession>(server, std::move(socket), clients)->Start();
}
