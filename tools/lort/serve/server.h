// lort serve: one source's line shared by clients of three kinds at once, the line's own
// frames, SCPI text and HTTP (a page, its data and, behind a token, its commands), with the
// watch's link checks between their exchanges.
// One thread runs every listener and client (an Asio io_context); the line has a thread of its
// own (LineWorker). What a client asks is handed to the line, and the answer back to the
// client's thread.
#pragma once

#include "ramp/ramp.h"
#include "tools/lort/invocation.h"
#include "tools/lort/serve/allowed_networks.h"
#include "tools/lort/serve/line_worker.h"
#include "tools/lort/serve/readings.h"
#include "words/exit_statuses.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class ClientSession;
class RampRun;

// The shortest token that guards the page's control.
inline constexpr std::size_t MinimumTokenLength = 22;

// At most this many clients on each listener; one more is closed at once, and said so.
inline constexpr std::size_t MostClientsPerListener = 64;

class Server
{
  public:
    explicit Server(const Invocation& in);
    ~Server();

    // Serves until a stop signal, then closes every client after the exchange under way.
    ExitStatus Run();

    // For the clients, on the io_context's thread.
    boost::asio::io_context io;
    const ServeSettings& Settings() const { return settings; }
    const std::string& Port() const { return port; }
    ReadingsStore& Store() { return store; }
    // Whether a client at `peer` may change the source.
    bool MayControl(const boost::asio::ip::address& peer) const;
    // Whether the page may offer control: --control and a token to guard it.
    bool PageMayControl() const { return settings.control && !token.empty(); }
    // Whether `offered` is the token, compared in a time that does not tell how much of it
    // was right.
    bool IsToken(std::string_view offered) const;
    // The exchange, made on the line in its turn; `done` is called on the io_context's thread,
    // unless `owner` has gone by then.
    void Exchange(Command command, std::uint8_t address, JobPriority priority,
                  std::weak_ptr<void> owner, std::function<void(const LineOutcome&)> done);
    // One line on standard error.
    void Log(const std::string& line) const;
    // Something that happened at the source or to its line, `from` whom where a client did
    // it: logged, kept for the page, and sent on its event stream. `kind` is "command",
    // "refused", "ramp", "link" or "line".
    void Event(const std::string& kind, std::optional<std::uint8_t> address,
               const std::string& from, const std::string& text);
    // The events kept, oldest first, as JSON.
    std::string EventsJson() const;
    // A ramp of the page at the address, one at a time there; false where one is under way.
    // It runs to its end, or until stopped, whether or not the page stays.
    bool StartPageRamp(std::uint8_t address, const RampPlan& plan, const std::string& from);
    void StopPageRamp(std::uint8_t address, const std::string& from);
    void Track(const std::shared_ptr<ClientSession>& session);
    void Forget(ClientSession* session);
    // An event stream's client (the page), which gets each message broadcast from now on.
    void Subscribe(std::function<bool(const std::string&)> deliver);

  private:
    struct Listener {
        std::string kind;
        boost::asio::ip::tcp::acceptor acceptor;
        std::size_t clients = 0;
    };
    bool Listen(const std::string& kind, const std::string& hostPort);
    void Accept(Listener& listener);
    void WatchTurn();
    void Record(std::uint8_t address, const Sample& sample);

    const ServeSettings settings;
    const std::string port;
    const std::vector<AllowedNetwork> allowed;
    ReadingsStore store;
    std::unique_ptr<LineWorker> worker;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::set<std::shared_ptr<ClientSession>> sessions;
    boost::asio::steady_timer watchTimer{io};
    std::set<std::uint8_t> watchPending;
    std::map<std::uint8_t, SampleState> watchedStates; // to tell a change of link
    std::deque<std::string> events;                    // as JSON, the newest last
    std::uint64_t eventCount = 0;
    // Each returns false once its client has gone.
    std::vector<std::function<bool(const std::string&)>> subscribers;
    void Broadcast(const std::string& message);
    void NoteLink(std::uint8_t address, SampleState state);
    static constexpr std::size_t MostEvents = 10'000;
    std::FILE* record = nullptr;
    std::string token;
    bool ReadToken();
    std::map<std::uint8_t, std::shared_ptr<RampRun>> pageRamps;
    const std::shared_ptr<int> pageOwner = std::make_shared<int>(0);
};

// "127.0.0.1:5025", "[::1]:5025", "0.0.0.0:5025": a numeric address, never a name, and a port
// (0 lets the system choose one, which the server says). Nothing for anything else.
std::optional<boost::asio::ip::tcp::endpoint> ListenEndpoint(const std::string& hostPort);
