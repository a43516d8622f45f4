// A client of the HTTP listener: the page and its files, its event stream, /metrics for
// Prometheus, /api/sources and /api/history as JSON, /history.csv, and the page's commands,
// behind the token. Beast reads and writes the messages; nothing here parses HTTP. Every
// answer says what it is and forbids a browser to guess or to pass it on.
#include "tools/lort/report.h"
#include "tools/lort/serve/client_session.h"
#include "tools/lort/serve/embedded_files.h"
#include "tools/lort/serve/metrics.h"
#include "tools/lort/serve/sessions.h"
#include "words/display_texts.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <deque>
#include <map>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace
{

// A page's event stream may fall this many messages behind before it is let go.
constexpr std::size_t MostWaitingMessages = 1000;

const EmbeddedFile* PageFile(std::string_view path)
{
    for (const EmbeddedFile& file : EmbeddedFiles())
        if (file.name == path)
            return &file;
    return nullptr;
}

// Respond sends nosniff with its answers, so a browser takes this type as it stands and refuses a
// script or style under the wrong one. A name with neither ending goes out as HTML, so an embedded
// file of another kind needs a branch here.
std::string_view ContentType(std::string_view name)
{
    if (name.ends_with(".js"))
        return "text/javascript; charset=utf-8";
    if (name.ends_with(".css"))
        return "text/css; charset=utf-8";
    return "text/html; charset=utf-8";
}

// A request is a line and a few headers; a body is never taken.
constexpr std::uint32_t LongestRequestHeader = 8 * 1024;
constexpr auto IdleTime = std::chrono::seconds(30);

// The value of `name` in a query string ("address=80&since=…"), where it is given.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name)
{
    // Walks the pairs between ampersands: in "address=80&since=5" the first spans 0 to 10, the
    // next starts at 11, and "since" gives "5". The last pair ends at the query's size, and start
    // then passes that size and ends the loop.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        // The '=' must follow straight after the name, so "since" finds neither "sincere=1" nor a
        // bare "since". The first match wins, "since=" gives an empty text rather than none, and
        // percent signs are not decoded.
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> TimeOf(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(*seconds)));
}

// None stands both for text not given and for text that is no number; a caller that must tell them
// apart keeps the text as well, as /api/history does with since.
template <typename Number> std::optional<Number> NumberIn(const std::optional<std::string>& text)
{
    Number value{};
    if (!text)
        return std::nullopt;
    const char* last = text->data() + text->size();
    const auto [end, error] = std::from_chars(text->data(), last, value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is compared too: "80x" stops at 'x' and is refused. A number too large for the type comes
    // back as an error.
    if (text->empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

class HttpSession : public ClientSession
{
  public:
    HttpSession(Server& server, tcp::socket socket, std::size_t& clients)
        : ClientSession(server, clients), stream(std::move(socket))
    {
    }

    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // session. From here on the handlers of pending reads and writes keep it alive.
    void Start()
    {
        server.Track(shared_from_this());
        Read();
    }

  private:
    void Closing() override
    {
        // Letting go of `alive` expires the owner of the presses still waiting. The session could
        // not be that owner itself: the press's handler holds a shared_ptr to it and would keep it
        // from expiring.
        alive.reset();
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
    }

    void Read()
    {
        // A Beast parser takes one message only, so each request on a kept connection gets a new
        // one. The buffer is not cleared, as it may already hold the start of the next request.
        parser.emplace();
        parser->header_limit(LongestRequestHeader);
        // A request that brings a body ends the read with an error and is closed without an
        // answer, so the page's commands carry their values in the query string.
        parser->body_limit(0);
        stream.expires_after(IdleTime);
        http::async_read(stream, buffer, *parser,
                         [self = Self<HttpSession>()](beast::error_code error, std::size_t) {
                             if (error) {
                                 self->Close();
                                 return;
                             }
                             self->Respond(self->parser->release());
                         });
    }

    void Respond(const http::request<http::string_body>& request)
    {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(request.keep_alive());
        response->set(http::field::server, "lort");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set(http::field::cache_control, "no-store");
        // `path` and `query` point into the request, which lives only until Respond returns;
        // whatever runs later must carry copies.
        const std::string_view target(request.target().data(), request.target().size());
        const std::size_t mark = target.find('?');
        const std::string_view path = target.substr(0, mark);
        const std::string_view query =
            mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
        const auto answer = [&](http::status status, std::string type, std::string body) {
            response->result(status);
            response->set(http::field::content_type, type);
            response->body() = std::move(body);
        };
        const EmbeddedFile* file = PageFile(path);
        // The event stream and the commands leave the function early, as they write their own
        // answers. The rest fill `response` and meet at the one Send at the end.
        if (request.method() == http::verb::get && path == "/api/events")
            return StartEvents(request.version());
        // The prefix "/api/control/" is 13 characters long, so "/api/control/up" leaves "up". This
        // must stand before the method test below, which turns other POSTs away with 405.
        if (request.method() == http::verb::post && path.starts_with("/api/control/"))
            return Control(request, path.substr(13), query, response);
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            answer(http::status::method_not_allowed, "text/plain; charset=utf-8",
                   "read-only: GET only\n");
            response->set(http::field::allow, "GET, HEAD");
        } else if (file) {
            answer(http::status::ok, std::string(ContentType(file->name)),
                   std::string(file->bytes));
            // The page runs its own script and style alone, and is framed by nobody.
            response->set("Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data: blob:; frame-ancestors 'none'; "
                          "base-uri 'none'; form-action 'none'");
        } else if (path == "/api/events/list") {
            answer(http::status::ok, "application/json", server.EventsJson());
        } else if (path == "/api/config") {
            answer(http::status::ok, "application/json", ConfigJson());
        } else if (path == "/metrics") {
            answer(http::status::ok, "text/plain; version=0.0.4; charset=utf-8",
                   MetricsText(server.Store()));
        } else if (path == "/api/sources") {
            answer(http::status::ok, "application/json", SourcesJson(server.Store()));
        } else if (path == "/api/history") {
            const std::optional<int> address = NumberIn<int>(QueryValue(query, "address"));
            const std::optional<std::string> sinceText = QueryValue(query, "since");
            const std::optional<double> since = NumberIn<double>(sinceText);
            // The range is tested before the cast to a byte, which would turn 336 into 80 and
            // answer for another source. A since= left out starts the history at 1970, while one
            // that is no number is an error.
            if (!address || *address < LowestAddress || *address > HighestAddress ||
                (sinceText && !since)) {
                answer(http::status::bad_request, "text/plain; charset=utf-8",
                       "address=1..247 is needed; since= is seconds since 1970\n");
            } else {
                const auto from = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(since.value_or(0.0))));
                answer(http::status::ok, "application/json",
                       HistoryJson(server.Store(), static_cast<std::uint8_t>(*address), from));
            }
        } else if (path == "/history.csv") {
            const std::optional<int> address = NumberIn<int>(QueryValue(query, "address"));
            const std::optional<double> from = NumberIn<double>(QueryValue(query, "from"));
            const std::optional<double> to = NumberIn<double>(QueryValue(query, "to"));
            answer(http::status::ok, "text/csv; charset=utf-8",
                   HistoryCsv(server.Store(), server.Port(), address, TimeOf(from), TimeOf(to)));
        } else {
            answer(http::status::not_found, "text/plain; charset=utf-8", "not found\n");
        }
        Send(response, request.method() == http::verb::head);
    }

    void Send(const std::shared_ptr<http::response<http::string_body>>& response, bool head)
    {
        // Content-Length is taken from the body before HEAD empties it, so HEAD announces the size
        // that GET would send; in the other order it would announce 0.
        response->prepare_payload();
        if (head)
            response->body().clear();
        // async_write only refers to the message, so the handler holds `response` until the write
        // is over. The next request is read only after that, which keeps the answers on a
        // connection in order.
        http::async_write(
            stream, *response,
            [self = Self<HttpSession>(), response](beast::error_code error, std::size_t) {
                if (error || !response->keep_alive())
                    self->Close();
                else
                    self->Read();
            });
    }

    // A command from the page: taken only with --control and the token, from a network that
    // --allow names; said in the server's log with the page's address either way.
    void Control(const http::request<http::string_body>& request, std::string_view what,
                 std::string_view query,
                 const std::shared_ptr<http::response<http::string_body>>& response)
    {
        boost::system::error_code ignored;
        const tcp::endpoint peer = stream.socket().remote_endpoint(ignored);
        const std::string from = "page " + peer.address().to_string();
        const auto reply = [&](http::status status, const std::string& body) {
            response->result(status);
            response->set(http::field::content_type, "application/json");
            response->body() = body;
            Send(response, false);
        };
        const auto token = request.find("X-Lort-Token");
        const std::optional<int> address = NumberIn<int>(QueryValue(query, "address"));
        const auto refuse = [&](http::status status, const std::string& why) {
            server.Event("refused", std::nullopt, from,
                         "POST /api/control/" + std::string(what) + ": refused: " + why);
            reply(status, "{\"error\":" + JsonString(why) + "}");
        };
        // The tests run in a fixed order: commands switched on at all, the token, the network, the
        // address, then the command. A caller without the token thus gets 401 whatever address or
        // command it names. A refusal logs an event and sends the answer, so a return must follow
        // it.
        if (!server.PageMayControl())
            return refuse(http::status::forbidden, "read-only: no --control or no --token-file");
        if (token == request.end() ||
            !server.IsToken(std::string_view(token->value().data(), token->value().size())))
            return refuse(http::status::unauthorized, "no token, or a wrong one");
        if (!server.MayControl(peer.address()))
            return refuse(http::status::forbidden, "outside --allow");
        if (!address || *address < LowestAddress || *address > HighestAddress)
            return refuse(http::status::bad_request, "address=1..247 is needed");
        const auto at = static_cast<std::uint8_t>(*address);
        static const std::map<std::string_view, Command> presses{{"start", CommandStart},
                                                                 {"stop", CommandStop},
                                                                 {"up", CommandUp},
                                                                 {"down", CommandDown},
                                                                 {"check", CommandCheck}};
        // Nothing is sent yet: the answer leaves from the handler, and no further request is read
        // on this connection until then. The handler owns copies of what it needs, as the request
        // is gone by that time.
        if (const auto press = presses.find(what); press != presses.end()) {
            server.Exchange(press->second, at, JobPriority::Press, alive,
                            [self = Self<HttpSession>(), response, from, at,
                             name = std::string(press->first)](const LineOutcome& outcome) {
                                const std::string word = OutcomeWord(outcome.result);
                                self->server.Event("command", at, from,
                                                   name + " at " + std::to_string(at) + ": " +
                                                       word);
                                // 200 says that the press was dealt with, not that the source
                                // obeyed: an exchange that failed ends here too, and `state` tells
                                // how. Readings are added only where the reply brought some, as in
                                // {"state":"up","kilovolts":12.340,"milliamperes":1.234}.
                                response->result(http::status::ok);
                                response->set(http::field::content_type, "application/json");
                                response->body() =
                                    "{\"state\":" + JsonString(SampleKey(StateOf(outcome.result))) +
                                    (outcome.result && outcome.result->readings
                                         ? ",\"kilovolts\":" +
                                               ThreeDecimals(outcome.result->readings->kilovolts) +
                                               ",\"milliamperes\":" +
                                               ThreeDecimals(outcome.result->readings->milliamperes)
                                         : std::string()) +
                                    "}";
                                self->Send(response, false);
                            });
            return;
        }
        if (what == "ramp") {
            RampPlan plan;
            const std::optional<double> target = NumberIn<double>(QueryValue(query, "target"));
            const std::optional<double> limit = NumberIn<double>(QueryValue(query, "limit"));
            const std::optional<double> rate = NumberIn<double>(QueryValue(query, "rate"));
            // A target above zero needs a limit, while target=0 passes without one.
            // target=20&limit=15 is refused and target=20&limit=20 is taken, since the two may be
            // equal.
            if (!target || *target < 0.0 || (!limit && *target > 0.0) ||
                (limit && *target > *limit) || (rate && (*rate < 0.001 || *rate > 1000.0)))
                return refuse(http::status::bad_request,
                              "target= and limit= in kV, the target not above the limit, and "
                              "rate= 0.001..1000 kV/s");
            plan.targetKv = *target;
            plan.maxKv = limit;
            plan.rateKvPerSecond = rate.value_or(DefaultRateKvPerSecond);
            // 202 goes out as soon as the ramp has started, so this answer cannot say how it ends.
            if (!server.StartPageRamp(at, plan, from))
                return refuse(http::status::conflict, "a ramp of the page is under way there");
            return reply(http::status::accepted, "{\"started\":true}");
        }
        if (what == "ramp-stop") {
            server.StopPageRamp(at, from);
            return reply(http::status::ok, "{\"stopped\":true}");
        }
        refuse(http::status::not_found, "no such command");
    }

    // The event stream: its header, then each message broadcast, in order, as the client
    // takes them; a client too far behind is let go.
    void StartEvents(unsigned version)
    {
        auto header = std::make_shared<http::response<http::empty_body>>(http::status::ok, version);
        header->set(http::field::server, "lort");
        header->set(http::field::content_type, "text/event-stream");
        header->set(http::field::cache_control, "no-store");
        header->set("X-Content-Type-Options", "nosniff");
        header->keep_alive(false);
        // The 30 s set by Read still stand on the stream and would cut off a page to which nothing
        // is sent for a while.
        stream.expires_never();
        http::async_write(
            stream, *header,
            [self = Self<HttpSession>(), header](beast::error_code error, std::size_t) {
                if (error)
                    return self->Close();
                self->streaming = true;
                self->SendNext();
            });
        // A weak pointer, so that the subscription does not keep a closed session alive. Messages
        // that come before the header is out wait in `outbox`, as a write begun now would run into
        // the header's.
        std::weak_ptr<HttpSession> weak = Self<HttpSession>();
        server.Subscribe([weak](const std::string& message) {
            const std::shared_ptr<HttpSession> self = weak.lock();
            if (!self || !self->IsOpen())
                return false;
            // The message being written counts too. With 1000 in the queue the next one closes the
            // session, which bounds the memory held for a page that has stopped reading.
            if (self->outbox.size() >= MostWaitingMessages) {
                self->Close();
                return false;
            }
            self->outbox.push_back(message);
            // A size of 1 means that no write was under way, so one is begun. With more, the
            // handler in SendNext reaches the new message in its turn; a second write at the same
            // time could mix the two.
            if (self->streaming && self->outbox.size() == 1)
                self->SendNext();
            return true;
        });
    }

    void SendNext()
    {
        if (outbox.empty() || !IsOpen())
            return;
        // The buffer points at the front message, which therefore stays in the deque until its
        // write is done. Adding at the back of a deque leaves the other elements where they are,
        // so messages may come in meanwhile.
        asio::async_write(stream, asio::buffer(outbox.front()),
                          [self = Self<HttpSession>()](beast::error_code error, std::size_t) {
                              if (error)
                                  return self->Close();
                              self->outbox.pop_front();
                              self->SendNext();
                          });
    }

    std::string ConfigJson() const
    {
        std::string watch;
        for (const int address : server.Settings().watch)
            watch += (watch.empty() ? "" : ",") + std::to_string(address);
        return "{\"port\":" + JsonString(server.Port()) + ",\"watch\":[" + watch +
               "],\"every\":" + std::to_string(server.Settings().everySeconds) +
               ",\"control\":" + (server.PageMayControl() ? "true" : "false") + "}";
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer{LongestRequestHeader};
    bool streaming = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0); // a press of a page gone is dropped
    std::deque<std::string> outbox;
    std::optional<http::request_parser<http::string_body>> parser;
};

} // namespace

void StartHttpSession(Server& server, tcp::socket socket, std::size_t& clients)
{
    std::make_shared<HttpSession>(server, std::move(socket), clients)->Start();
}
