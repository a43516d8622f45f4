/*
 * Opens the port, takes clients and keeps the watch's checks going until a stop signal, then winds
 * both threads down in order. A client's request or a watch turn goes through Exchange to the
 * worker; the outcome is stored and recorded there, then posted to the io_context, where
 * callbacks, broadcasts and events run. Sessions, subscribers, events, ramps and watch states have
 * no lock, so once io.run() has started they must be touched on its thread alone. The token and
 * the record file are set up before either thread exists.
 */
#include "tools/lort/serve/server.h"

#include "serial/port.h"
#include "tools/lort/port_session.h"
#include "tools/lort/report.h"
#include "tools/lort/serve/client_session.h"
#include "tools/lort/serve/metrics.h"
#include "tools/lort/serve/ramp_run.h"
#include "tools/lort/serve/sessions.h"
#include "tools/lort/system.h"
#include "tools/lort/waiting.h"

#include <boost/asio/post.hpp>
#include <charconv>
#include <fstream>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{

std::vector<AllowedNetwork> AllowedOf(const ServeSettings& settings)
{
    // A list that is given replaces the loopback default instead of adding to it. Each text must
    // be one that ParseAllowedNetwork takes, as its result is dereferenced here.
    if (settings.allow.empty())
        return LoopbackOnly();
    std::vector<AllowedNetwork> networks;
    for (const std::string& text : settings.allow)
        networks.push_back(*ParseAllowedNetwork(text));
    return networks;
}

std::string EndpointText(const tcp::endpoint& endpoint)
{
    // Brackets keep an IPv6 address's own colons apart from the port's, as in [::1]:5025, which
    // ListenEndpoint reads back.
    const std::string host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
           std::to_string(endpoint.port());
}

} // namespace

std::optional<tcp::endpoint> ListenEndpoint(const std::string& hostPort)
{
    std::string host;
    std::string portText;
    // In "[::1]:5025" the "]:" is at 4, so the host is the 3 characters from 1, "::1", and the
    // port starts at 6.
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find("]:");
        if (close == std::string::npos)
            return std::nullopt;
        host = hostPort.substr(1, close - 1);
        portText = hostPort.substr(close + 2);
    } else {
        const std::size_t colon = hostPort.rfind(':');
        // Without brackets a second colon is refused: in "::1:5025" the port could not be told
        // from the address.
        if (colon == std::string::npos || hostPort.find(':') != colon)
            return std::nullopt;
        host = hostPort.substr(0, colon);
        portText = hostPort.substr(colon + 1);
    }
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    unsigned port = 0;
    const char* last = portText.data() + portText.size();
    const auto [end, failed] = std::from_chars(portText.data(), last, port);
    // from_chars stops at the first character that is no digit, so end != last refuses "80x". The
    // range is checked before the cast, which would turn 65536 into 0.
    if (error || portText.empty() || failed != std::errc() || end != last || port > 65535)
        return std::nullopt;
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

Server::Server(const Invocation& in)
    : settings(in.serve), port(in.port), allowed(AllowedOf(in.serve))
{
}

Server::~Server()
{
    // Run stops the worker on each way out after making it, so that no watch row is being written
    // when the file closes.
    if (record)
        std::fclose(record);
}

bool Server::MayControl(const asio::ip::address& peer) const
{
    return settings.control && IsAllowed(allowed, peer);
}

bool Server::IsToken(std::string_view offered) const
{
    // An empty token matches nothing, not even an empty offer.
    if (token.empty() || offered.size() != token.size())
        return false;
    // Differences are gathered with OR over the whole length, so the loop does not end at the
    // first wrong character; one differing bit leaves this non-zero.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(offered[i] ^ token[i]);
    return differ == 0;
}

// The token is one line of at least 22 characters, as 16 random bytes in base64 or hex take,
// in a file that nobody but its owner may read.
bool Server::ReadToken()
{
    const std::string& path = *settings.tokenFile;
    if (OthersMayRead(path)) {
        Log("--token-file " + path + " may be read by others, or is not there: " +
            "it must be its owner's alone (chmod 600)");
        return false;
    }
    std::ifstream file(path);
    std::getline(file, token);
    // getline leaves the carriage return of a CRLF line end, which would otherwise count as part
    // of the token.
    if (!token.empty() && token.back() == '\r')
        token.pop_back();
    if (token.size() < MinimumTokenLength) {
        Log("--token-file " + path + " holds no token of " + std::to_string(MinimumTokenLength) +
            " characters or more (128 bits: openssl rand -hex 16)");
        // PageMayControl and IsToken take an empty token for none, so one that is too short must
        // not stay here.
        token.clear();
        return false;
    }
    return true;
}

void Server::Log(const std::string& line) const
{
    ErrorLine("lort: " + line);
}

void Server::Event(const std::string& kind, std::optional<std::uint8_t> address,
                   const std::string& from, const std::string& text)
{
    Log(from.empty() ? text : from + ": " + text);
    const auto now = std::chrono::system_clock::now();
    const std::string json =
        "{\"id\":" + std::to_string(++eventCount) + ",\"time\":" + JsonString(LocalIsoTime(now)) +
        ",\"kind\":" + JsonString(kind) +
        ",\"address\":" + (address ? std::to_string(*address) : std::string("null")) +
        ",\"from\":" + JsonString(from) + ",\"text\":" + JsonString(text) + "}";
    events.push_back(json);
    // Event 10,001 pushes out event 1; the ids go on rising, so they stay distinct within a run.
    if (events.size() > MostEvents)
        events.pop_front();
    Broadcast("event: event\ndata: " + json + "\n\n");
}

std::string Server::EventsJson() const
{
    std::string json = "[";
    // Before the first event only the bracket is there, so a size above 1 means that a comma is
    // due.
    for (const std::string& event : events)
        json += (json.size() > 1 ? "," : "") + event;
    return json + "]";
}

bool Server::StartPageRamp(std::uint8_t address, const RampPlan& plan, const std::string& from)
{
    if (pageRamps.contains(address))
        return false;
    // The owner handed over is the server's own, not the page's session, so the ramp does not
    // depend on that client.
    const auto ramp = std::make_shared<RampRun>(
        *this, address, plan, pageOwner, from,
        [this, address](const RampOutcome&) { pageRamps.erase(address); });
    // Entered before Start, so that the callback finds its entry even if the ramp ends within
    // Start; the local pointer keeps the run alive until Start returns.
    pageRamps[address] = ramp;
    ramp->Start("ramp");
    return true;
}

void Server::StopPageRamp(std::uint8_t address, const std::string& from)
{
    // The entry stays until the ramp's own callback erases it, so a new ramp at this address is
    // refused until then.
    if (const auto ramp = pageRamps.find(address); ramp != pageRamps.end())
        ramp->second->Stop("by " + from);
}

void Server::Track(const std::shared_ptr<ClientSession>& session)
{
    sessions.insert(session);
}

void Server::Forget(ClientSession* session)
{
    // The caller has a plain pointer and the set holds shared ones, hence the search. Erasing may
    // drop the last reference and destroy the session.
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (it->get() == session) {
            sessions.erase(it);
            return;
        }
}

void Server::Exchange(Command command, std::uint8_t address, JobPriority priority,
                      std::weak_ptr<void> owner, std::function<void(const LineOutcome&)> done)
{
    const bool watched = priority == JobPriority::Watch;
    LineJob job;
    job.command = command;
    job.address = address;
    job.priority = priority;
    job.owner = owner;
    // The worker calls this off the io_context's thread, so it touches the store and the record
    // file and leaves the unlocked members to the posted handler.
    job.done = [this, address, watched, owner, done = std::move(done)](const LineOutcome& outcome) {
        const Sample sample{outcome.when, StateOf(outcome.result),
                            outcome.result ? outcome.result->readings : std::nullopt};
        // The store takes the sample first, as the reading broadcast below is built from what it
        // holds.
        store.Add(address, sample, outcome.took, watched);
        if (watched)
            Record(address, sample);
        std::string reading;
        if (watched)
            reading = "event: reading\ndata: " + SourceJson(*store.Source(address)) + "\n\n";
        // The owner is looked at when this handler runs, not when it is posted, so a client that
        // left in between gets no call. The broadcast and the link note go ahead without it.
        asio::post(io, [this, owner, done, outcome, reading, address, state = sample.state] {
            if (!reading.empty()) {
                Broadcast(reading);
                NoteLink(address, state);
            }
            if (!owner.expired())
                done(outcome);
        });
    };
    worker->Submit(std::move(job));
}

void Server::NoteLink(std::uint8_t address, SampleState state)
{
    const auto known = watchedStates.find(address);
    if (known != watchedStates.end() && known->second == state)
        return;
    const bool first = known == watchedStates.end();
    watchedStates[address] = state;
    // An address that is up at its first check is just remembered; any other first state is
    // reported. Up, Up, another state, Up gives two events.
    if (first && state == SampleState::Up)
        return;
    Event("link", address, "watch", std::to_string(address) + ": " + SampleWord(state));
}

void Server::Subscribe(std::function<bool(const std::string&)> deliver)
{
    subscribers.push_back(std::move(deliver));
}

void Server::Broadcast(const std::string& message)
{
    // Each subscriber is called once and dropped if it returns false. It must not subscribe or
    // broadcast from within the call, as the vector is being walked.
    std::erase_if(subscribers, [&message](const auto& deliver) { return !deliver(message); });
}

void Server::Record(std::uint8_t address, const Sample& sample)
{
    if (!record)
        return;
    const std::string row = WatchCsvRow(LocalIsoTime(sample.time), address, SampleKey(sample.state),
                                        sample.readings, port);
    std::fprintf(record, "%s\n", row.c_str());
    // Flushed row by row, so that rows already written do not wait in the buffer for the end of a
    // long watch.
    std::fflush(record);
}

bool Server::Listen(const std::string& kind, const std::string& hostPort)
{
    auto listener = std::make_unique<Listener>(Listener{kind, tcp::acceptor(io), 0});
    // The caller must pass text that ListenEndpoint accepts. Below, each step is skipped once one
    // has failed, so the first error is the one logged.
    const tcp::endpoint endpoint = *ListenEndpoint(hostPort);
    boost::system::error_code error;
    listener->acceptor.open(endpoint.protocol(), error);
    if (!error)
        listener->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error && endpoint.address().is_v6())
        listener->acceptor.set_option(asio::ip::v6_only(true), error);
    if (!error)
        listener->acceptor.bind(endpoint, error);
    if (!error)
        listener->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        Log("cannot listen for " + kind + " on " + hostPort + ": " + error.message());
        return false;
    }
    // Asked of the socket, not taken from the text, so that port 0 shows the port the system
    // chose.
    Log("serving " + kind + " on " + EndpointText(listener->acceptor.local_endpoint()));
    // The pending handler refers to the Listener itself, which stays in place when its unique_ptr
    // moves into the vector.
    Accept(*listener);
    listeners.push_back(std::move(listener));
    return true;
}

void Server::Accept(Listener& listener)
{
    listener.acceptor.async_accept(
        [this, &listener](boost::system::error_code error, tcp::socket socket) {
            // Closing the acceptor ends the chain here; after any other error the next accept is
            // still started.
            if (error == asio::error::operation_aborted)
                return;
            if (!error) {
                boost::system::error_code ignored;
                // The client may have gone already: the error code keeps that from throwing out of
                // io.run().
                const tcp::endpoint peer = socket.remote_endpoint(ignored);
                socket.set_option(asio::socket_base::keep_alive(true), ignored);
                if (listener.clients >= MostClientsPerListener) {
                    Log(listener.kind + " " + EndpointText(peer) + ": turned away, " +
                        std::to_string(MostClientsPerListener) + " clients already");
                    socket.close(ignored);
                } else if (listener.kind == "frames") {
                    StartFramesSession(*this, std::move(socket), listener.clients);
                } else if (listener.kind == "scpi") {
                    StartScpiSession(*this, std::move(socket), listener.clients);
                } else {
                    StartHttpSession(*this, std::move(socket), listener.clients);
                }
            }
            Accept(listener);
        });
}

void Server::WatchTurn()
{
    for (const int address : settings.watch) {
        const auto watched = static_cast<std::uint8_t>(address);
        // One check of an address waits at a time: a busy line does not pile them up.
        if (!watchPending.insert(watched).second)
            continue;
        // Exchange skips the callback of an expired owner. This one never expires while serving,
        // so the address leaves watchPending after its check; otherwise it would not be checked
        // again.
        static const std::shared_ptr<int> always = std::make_shared<int>(0);
        Exchange(CommandCheck, watched, JobPriority::Watch, always,
                 [this, watched](const LineOutcome&) { watchPending.erase(watched); });
    }
    // Counted from this turn, not from the end of its checks. Fractions count: 0.5 becomes 500 ms.
    watchTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(settings.everySeconds)));
    watchTimer.async_wait([this](boost::system::error_code error) {
        if (!error)
            WatchTurn();
    });
}

ExitStatus Server::Run()
{
    if (settings.tokenFile && !ReadToken())
        return ExitStatus::Usage;
    if (!OpenPortOrSay(port))
        return ExitStatus::Unavailable;
    if (settings.record) {
        record = std::fopen(settings.record->c_str(), "a");
        if (!record) {
            Log("cannot open " + *settings.record + " to record the watch");
            return ExitStatus::Unavailable;
        }
        if (std::ftell(record) == 0)
            std::fprintf(record, "%s\n", std::string(WatchCsvHeader).c_str());
    }
    worker = std::make_unique<LineWorker>(port, [this](const std::string& line) {
        // Event changes unlocked members, so a notice from the worker is posted; one that comes
        // before io.run() starts waits in the queue.
        asio::post(io, [this, line] { Event("line", std::nullopt, "", line); });
    });
    CatchStopSignals();
    bool listening = true;
    // Listen stands left of the &&, so each listener asked for is tried, and its failure logged,
    // even after another has failed.
    if (settings.frames)
        listening = Listen("frames", *settings.frames) && listening;
    if (settings.scpi)
        listening = Listen("scpi", *settings.scpi) && listening;
    if (settings.http)
        listening = Listen("http", *settings.http) && listening;
    if (!listening) {
        worker->Stop();
        return ExitStatus::Unavailable;
    }
    // The first turn runs before the clients' thread exists, so it shares watchPending with no
    // one.
    if (!settings.watch.empty())
        WatchTurn();
    std::thread clients([this] { io.run(); });
    // The hour is no limit: when it passes the result is true and the wait begins anew; a stop
    // signal gives false.
    while (WaitUnlessStopped(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
    }
    // The exchange under way ends first; then the listeners and the clients are closed.
    worker->Stop();
    asio::post(io, [this] {
        watchTimer.cancel();
        for (const std::unique_ptr<Listener>& listener : listeners)
            listener->acceptor.close();
        // A copy, as a session that calls Forget while closing would change the set under the
        // loop; it also keeps each session alive through Close.
        const std::set<std::shared_ptr<ClientSession>> open = sessions;
        for (const std::shared_ptr<ClientSession>& session : open)
            session->Close();
    });
    // Queued behind the closing above; stop() makes run() return even if operations are still
    // pending, so the join can finish.
    asio::post(io, [this] { io.stop(); });
    clients.join();
    const std::optional<StopSignal> stop = StopSignalCaught();
    Log("serve stopped by " + std::string(stop ? SignalName(*stop) : "?"));
    return stop ? ExitFor(*stop) : ExitStatus::Ok;
}
