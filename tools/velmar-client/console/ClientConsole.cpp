#include "ClientConsole.h"

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <utility>
#include <vector>

#include "ClientExpectations.h"
#include "ClientJson.h"
#include "ClientRecording.h"
#include "ClientSocketErrors.h"
#include "ClientStateJson.h"
#include "ClientTraffic.h"
#include "ConsoleFiles.h"
#include "ConsoleHttpServer.h"
#include "DesktopClient.h"
#include "lsx/LSXNames.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "platform/Thread.h"
#include "util/AsciiCase.h"

namespace Velmar::Client {

namespace {

using Json = nlohmann::ordered_json;

// Threads that serve requests. A page holds one for its stream and a few for its calls; live
// streams hold at most ConsoleOptions::maxStreams of them, so the API always keeps some.
constexpr std::size_t kServerThreads = 24;
// How long a stream waits for something new before it looks whether the console stops, and
// how often it sends a comment to keep idle connections open.
constexpr uint32_t kStreamWaitMs = 1000;
constexpr auto kStreamKeepAlive = std::chrono::seconds(15);
// Entries a traffic read returns at most, and by default.
constexpr std::size_t kTrafficLimit = 10000;
constexpr std::size_t kTrafficDefaultLimit = 1000;
// Entries one step of a stream sends at most before it looks at the sessions again.
constexpr std::size_t kStreamBatch = 200;

std::string FreshToken() {
  std::random_device device;
  std::string token;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(device()));
    token += digits;
  }
  return token;
}

// "2014-03-05T10:20:30.123Z".
std::string UtcText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> clock(ms - day);
  char text[40];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

int64_t UnixMs(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// JSON text that never throws: text that is not UTF-8 is replaced (documents themselves are
// put in with PutDocumentText, which loses nothing).
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(Dump(body), "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, int status, const std::string& message) {
  Reply(res, status, Json{{"error", message}});
}

Json EntryJson(const TrafficEntry& entry) {
  Json row;
  row["seq"] = entry.sequence;
  row["session"] = entry.line.session;
  row["direction"] = DirectionName(entry.line.direction);
  row["time"] = UtcText(entry.time);
  row["timeMs"] = UnixMs(entry.time);
  row["offsetMs"] = entry.line.offsetMs;
  row["kind"] = entry.header.kind;
  row["element"] = entry.header.element;
  row["id"] = entry.header.id;
  row["peer"] = entry.header.peer;
  if (entry.answers != 0) {
    row["answers"] = entry.answers;
    row["latencyMs"] = entry.latencyMs;
  }
  if (entry.errorAnswer) row["error"] = true;
  nlohmann::json text;
  PutDocumentText(text, entry.line.xml);
  for (const auto& [key, value] : text.items()) row[key] = value;
  return row;
}

// Whether two texts are equal, in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// A number from a path or query text: digits only, fitting 64 bits.
std::optional<uint64_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

}  // namespace

class ClientConsole::Server {
 public:
  Server(DesktopClient& desktopClient, ConsoleOptions consoleOptions)
      : client(desktopClient),
        options(consoleOptions),
        traffic(std::make_shared<TrafficLog>(consoleOptions.trafficCapacity)),
        token(FreshToken()),
        catalogue(EventCatalogue()),
        http(ConsoleConnectionLimits{kServerThreads, consoleOptions.maxWaitingConnections,
                                     consoleOptions.slowReadMs}) {
    client.Watch(traffic);
    Route();
  }

  ~Server() { Stop(); }

  bool Start(std::string* error, bool* portInUse) {
    if (portInUse) *portInUse = false;
    std::lock_guard<std::mutex> guard(lifeLock);
    if (running || traffic->Released()) {
      if (error)
        *error = running ? "the console runs already" : "a stopped console does not start again";
      return false;
    }
    const int bound = options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                      : http.bind_to_port("127.0.0.1", options.port) ? options.port
                                                                     : -1;
    if (bound <= 0) {
      const uint32_t socketError = Platform::LastSocketError();
      const std::string address = "127.0.0.1:" + std::to_string(options.port);
      const bool inUse = options.port != 0 && IsAddressInUse(socketError);
      if (portInUse) *portInUse = inUse;
      if (error) {
        *error = inUse ? "the console's " + address + " is in use by another program"
                       : "cannot serve the console on " + address + " (socket error " +
                             std::to_string(socketError) + ")";
      }
      return false;
    }
    port = static_cast<uint16_t>(bound);
    // A burst of connections (a page opening, or many idle ones) waits to be accepted.
    http.SetBacklog(128);
    own = {"127.0.0.1:" + std::to_string(bound), "localhost:" + std::to_string(bound)};
    if (!listener.Start("client console", [this] { http.listen_after_bind(); })) {
      if (error) *error = "cannot start the console's thread";
      http.stop();
      port = 0;
      return false;
    }
    running = true;
    return true;
  }

  void Stop() {
    std::lock_guard<std::mutex> guard(lifeLock);
    if (!running) return;
    // Streams wait on the traffic log; released, they end at their next step.
    traffic->Release();
    http.stop();
    listener.Join();
    http.CloseConnections();
    running = false;
    port = 0;
  }

  uint16_t Port() const { return port.load(); }
  const std::string& Token() const { return token; }

 private:
  using Request = httplib::Request;
  using Response = httplib::Response;

  void Route() {
    http.set_address_family(AF_INET);
    // The LSX listener's options: never a shared port (the library's own would share it on
    // Linux and let another socket take it over on Windows).
    http.set_socket_options([](socket_t sock) {
      Platform::SetListenerOptions(static_cast<Platform::SocketHandle>(sock));
    });
    http.set_payload_max_length(options.maxBodyBytes);
    // A connection waits at most keepAliveSeconds for its next request and serves at most 100;
    // a request, header and body, must arrive within requestTimeoutMs of its first byte.
    http.set_keep_alive_timeout(options.keepAliveSeconds);
    http.set_keep_alive_max_count(100);
    http.set_read_timeout(options.requestTimeoutMs / 1000,
                          (options.requestTimeoutMs % 1000) * 1000);
    http.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
         "form-action 'none'"},
    });
    http.set_pre_routing_handler([this](const Request& req, Response& res) {
      if (Admit(req, res)) return httplib::Server::HandlerResponse::Unhandled;
      // A refused request's body is never read: its connection ends with the answer.
      if (HasBody(req)) {
        ConsoleHttpServer::CloseAfterThisRequest();
        res.set_header("Connection", "close");
      }
      return httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const Request& req, Response& res) {
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          switch (res.status) {
            case 413:
              Refuse(res, 413, BodyTooLarge());
              break;
            case 404:
              Refuse(res, 404, "there is no " + req.method + " " + req.path);
              break;
            default:
              Refuse(res, res.status,
                     "the request cannot be served (HTTP " + std::to_string(res.status) + ")");
              break;
          }
          return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([](const Request&, Response& res, std::exception_ptr problem) {
      std::string what = "unknown";
      try {
        if (problem) std::rethrow_exception(problem);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      Refuse(res, 500, "the console failed: " + what);
    });

    for (std::size_t i = 0; i < kConsoleFileCount; ++i) {
      const ConsoleFile& file = kConsoleFiles[i];
      http.Get(file.path, [&file](const Request&, Response& res) {
        res.set_content(reinterpret_cast<const char*>(file.data), file.size, file.contentType);
      });
    }

    http.Get("/api/sessions",
             [this](const Request&, Response& res) { Reply(res, 200, SessionsJson()); });
    http.Get(R"(/api/sessions/(\d+))", [this](const Request& req, Response& res) {
      if (const auto session = SessionOf(req, res)) Reply(res, 200, SessionJson(*session));
    });
    http.Get("/api/traffic", [this](const Request& req, Response& res) { Traffic(req, res, 0); });
    http.Get(R"(/api/sessions/(\d+)/traffic)", [this](const Request& req, Response& res) {
      if (const auto session = SessionOf(req, res)) Traffic(req, res, *session);
    });
    http.Get(R"(/api/sessions/(\d+)/recording)", [this](const Request& req, Response& res) {
      if (const auto session = SessionOf(req, res)) Recording(*session, res);
    });
    http.Post(R"(/api/sessions/(\d+)/events)",
              WithBody([this](const Request& req, Response& res, const std::string& body) {
                if (const auto session = SessionOf(req, res)) SendEvent(req, body, res, session);
              }));
    http.Post("/api/events",
              WithBody([this](const Request& req, Response& res, const std::string& body) {
                SendEvent(req, body, res, std::nullopt);
              }));
    http.Get("/api/events", [this](const Request&, Response& res) { Reply(res, 200, catalogue); });
    http.Post(R"(/api/sessions/(\d+)/close)", [this](const Request& req, Response& res) {
      const auto session = SessionOf(req, res);
      if (!session) return;
      if (!client.CloseSession(*session)) {
        Refuse(res, 409, "session " + std::to_string(*session) + " is closed already");
        return;
      }
      Reply(res, 200, Json{{"closed", *session}});
    });
    http.Get("/api/faults",
             [this](const Request&, Response& res) { Reply(res, 200, FaultsJson()); });
    http.Post("/api/faults",
              WithBody([this](const Request& req, Response& res, const std::string& body) {
                AddFault(req, body, res);
              }));
    http.Delete("/api/faults", [this](const Request&, Response& res) {
      client.ClearFaults();
      traffic->Touch();
      Reply(res, 200, FaultsJson());
    });
    http.Delete(R"(/api/faults/(\d+))", [this](const Request& req, Response& res) {
      const std::optional<uint64_t> number = Number(req.matches[1]);
      if (!number || !client.RemoveFault(*number)) {
        Refuse(res, 404,
               "there is no fault rule " + std::string(req.matches[1]) +
                   " in force (a rule whose uses are spent is gone)");
        return;
      }
      traffic->Touch();
      Reply(res, 200, FaultsJson());
    });
    http.Put("/api/scenario",
             WithBody([this](const Request& req, Response& res, const std::string& body) {
               UploadScenario(req, body, res);
             }));
    http.Post("/api/scenario/load",
              WithBody([this](const Request& req, Response& res, const std::string& body) {
                LoadScenario(req, body, res);
              }));
    http.Get("/api/state", [this](const Request&, Response& res) { Reply(res, 200, StateJson()); });
    http.Get("/api/stream", [this](const Request& req, Response& res) { Stream(req, res); });
  }

  // The checks every request passes before it is routed. False when it was refused (the
  // response says why).
  bool Admit(const Request& req, Response& res) {
    const std::string host = req.get_header_value("Host");
    if (!IsOwnHost(host)) {
      Refuse(res, 403,
             "refused: the request is addressed to the host \"" + host +
                 "\"; the console answers only requests for " + own[0]);
      return false;
    }
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (!IsOwnHost(origin.rfind("http://", 0) == 0 ? origin.substr(7) : std::string())) {
        Refuse(res, 403,
               "refused: the request comes from the web page of \"" + origin +
                   "\"; only the console's own page may use the API");
        return false;
      }
    }
    // Without a length the library would read a body until the connection closes.
    if ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") &&
        !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      Refuse(res, 411,
             "the request needs a Content-Length header, 0 for no body (curl sends one with "
             "-d '')");
      return false;
    }
    if (req.path.rfind("/api/", 0) == 0 && !HasToken(req)) {
      Refuse(res, 401,
             "the API needs the console's token: add ?token=TOKEN or the header "
             "\"Authorization: Bearer TOKEN\" (the token is in the address the client printed)");
      return false;
    }
    // Only the calls that take a body read one; any other request with a body is refused
    // before a byte of it is read.
    if (HasBody(req) && !TakesBody(req)) {
      Refuse(res, 400, req.method + " " + req.path + " takes no request body; none is read");
      return false;
    }
    return true;
  }

  // Whether a request says a body follows.
  static bool HasBody(const Request& req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
  }

  // Whether the request is one of the calls whose handler reads its body.
  bool TakesBody(const Request& req) const {
    for (const auto& [method, pattern] : bodyCalls) {
      if (req.method == method && std::regex_match(req.path, pattern)) return true;
    }
    return false;
  }

  // A handler for a call with a body: the body is read as it arrives, a chunked one too, and
  // refused with 413 as soon as it passes the cap; only then is the handler called with it.
  httplib::Server::HandlerWithContentReader WithBody(
      std::function<void(const Request&, Response&, const std::string&)> handler) {
    return [this, handler = std::move(handler)](const Request& req, Response& res,
                                                const httplib::ContentReader& reader) {
      std::string body;
      bool tooLong = false;
      const bool read = reader([&](const char* data, std::size_t length) {
        if (length > options.maxBodyBytes - body.size()) {
          tooLong = true;
          return false;
        }
        body.append(data, length);
        return true;
      });
      if (read && !tooLong) {
        handler(req, res, body);
        return;
      }
      // The rest of the body is never read: the connection ends with this answer.
      ConsoleHttpServer::CloseAfterThisRequest();
      res.set_header("Connection", "close");
      if (tooLong || res.status == 413) {
        Refuse(res, 413, BodyTooLarge());
      } else {
        Refuse(res, 400, "the request body could not be read: it ended early or is malformed");
      }
    };
  }

  std::string BodyTooLarge() const {
    return "the request body is larger than the console takes (" +
           std::to_string(options.maxBodyBytes) + " bytes)";
  }

  bool IsOwnHost(const std::string& host) const {
    return host == own[0] || EqualsIgnoringCase(host, own[1]);
  }

  bool HasToken(const Request& req) const {
    if (req.has_param("token")) return SameSecret(req.get_param_value("token"), token);
    const std::string authorization = req.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    return authorization.size() > scheme.size() &&
           EqualsIgnoringCase(authorization.substr(0, scheme.size()), scheme) &&
           SameSecret(authorization.substr(scheme.size()), token);
  }

  // The JSON body of a request; nothing, with the refusal in the response, when there is none
  // or it is no JSON.
  static std::optional<nlohmann::json> BodyOf(const Request& req, const std::string& body,
                                              Response& res) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0) {
      Refuse(res, 415,
             "send the request body as JSON with the header \"Content-Type: application/json\"" +
                 (type.empty() ? std::string() : " (it came as \"" + type + "\")"));
      return std::nullopt;
    }
    try {
      return ParseJsonText(body);
    } catch (const ScenarioError& problem) {
      Refuse(res, 400, "the request body is not JSON: " + std::string(problem.what()));
      return std::nullopt;
    }
  }

  // The session a path names; nothing, with a 404, for a session that never connected.
  std::optional<uint32_t> SessionOf(const Request& req, Response& res) const {
    const std::optional<uint64_t> number = Number(req.matches[1]);
    if (!number || *number == 0 || *number > client.SessionCount()) {
      Refuse(res, 404, "there is no session " + std::string(req.matches[1]));
      return std::nullopt;
    }
    return static_cast<uint32_t>(*number);
  }

  Json SessionJson(uint32_t session) const {
    const std::optional<SessionInfo> info = client.Info(session);
    Json object;
    object["id"] = session;
    if (!info) return object;
    object["state"] = SessionStateName(info->state);
    object["authenticated"] = info->authenticated;
    object["encrypted"] = info->encrypted;
    object["connectedAt"] = UtcText(info->connectedAt);
    object["connectedAtMs"] = UnixMs(info->connectedAt);
    object["contentId"] = info->contentId;
    object["title"] = info->title;
    object["multiplayerId"] = info->multiplayerId;
    object["language"] = info->language;
    object["sdkVersion"] = info->sdkVersion;
    object["refusal"] = info->refusal;
    const auto [received, sent] = traffic->Counts(session);
    object["received"] = received;
    object["sent"] = sent;
    return object;
  }

  Json SessionsJson() const {
    Json list = Json::array();
    const uint32_t count = client.SessionCount();
    for (uint32_t session = 1; session <= count; ++session) list.push_back(SessionJson(session));
    return list;
  }

  Json FaultsJson() const {
    Json list = Json::array();
    for (const NumberedFaultRule& rule : client.Faults()) {
      list.push_back(Json{{"number", rule.number}, {"rule", FaultRuleJson(rule.rule)}});
    }
    return list;
  }

  Json StateJson() const {
    const Scenario scenario = client.GetScenario();
    Json state;
    state["lsxPort"] = client.Port();
    state["client"] = Json{{"version", scenario.clientVersion}, {"build", scenario.clientBuild}};
    state["profile"] = RecordJson(scenario.profile);
    state["settings"] = RecordJson(scenario.settings);
    Json gameInfo = Json::object();
    for (const auto& [id, text] : scenario.gameInfo) {
      int32_t value = id;
      gameInfo[lsx::EnumName(lsx::kGameInfoIdNames, value)] = text;
    }
    state["gameInfo"] = gameInfo;
    Json sets = Json::array();
    for (const lsx::AchievementSetT& set : client.AchievementSets())
      sets.push_back(RecordJson(set));
    state["achievementSets"] = sets;
    state["faults"] = FaultsJson();
    if (options.expectations) {
      std::vector<SessionInfo> sessions;
      for (uint32_t session = 1; session <= client.SessionCount(); ++session) {
        if (std::optional<SessionInfo> info = client.Info(session)) sessions.push_back(*info);
      }
      state["expectations"] = options.expectations->Evaluate(sessions).Json();
    }
    return state;
  }

  void Traffic(const Request& req, Response& res, uint32_t session) const {
    uint64_t since = 0;
    std::size_t limit = kTrafficDefaultLimit;
    if (req.has_param("since")) {
      const std::optional<uint64_t> number = Number(req.get_param_value("since"));
      if (!number) {
        Refuse(res, 400,
               "since: expected a sequence number (0 for the start), found \"" +
                   req.get_param_value("since") + "\"");
        return;
      }
      since = *number;
    }
    if (req.has_param("limit")) {
      const std::optional<uint64_t> number = Number(req.get_param_value("limit"));
      if (!number || *number == 0 || *number > kTrafficLimit) {
        Refuse(res, 400,
               "limit: expected a number of documents from 1 to " + std::to_string(kTrafficLimit) +
                   ", found \"" + req.get_param_value("limit") + "\"");
        return;
      }
      limit = static_cast<std::size_t>(*number);
    }
    Json documents = Json::array();
    for (const TrafficEntry& entry : traffic->Since(since, session, limit)) {
      documents.push_back(EntryJson(entry));
    }
    Reply(res, 200,
          Json{{"documents", documents},
               {"first", traffic->FirstSequence()},
               {"last", traffic->LastSequence()}});
  }

  void Recording(uint32_t session, Response& res) const {
    std::string text;
    for (const TrafficEntry& entry : traffic->Since(0, session, SIZE_MAX)) {
      text += RecordingLineText(entry.line) + "\n";
    }
    res.set_header("Content-Disposition",
                   "attachment; filename=\"velmar-session-" + std::to_string(session) + ".jsonl\"");
    res.set_content(text, "application/x-ndjson; charset=utf-8");
  }

  void SendEvent(const Request& req, const std::string& text, Response& res,
                 std::optional<uint32_t> session) {
    const std::optional<nlohmann::json> body = BodyOf(req, text, res);
    if (!body) return;
    EventPlan plan;
    try {
      JsonObject object(*body, "");
      std::string element;
      if (!object.Text("element", element)) {
        throw ScenarioError("/", "the member \"element\" is missing (the event to send)");
      }
      const nlohmann::json* fields = object.Find("fields");
      plan = PrepareEvent(element, fields ? *fields : nlohmann::json::object(),
                          fields ? "/fields" : "/element");
      std::string sender;
      if (object.Text("sender", sender)) plan.sender = sender;
      object.RejectUnknown();
    } catch (const ScenarioError& problem) {
      Refuse(res, 400, "the event is refused: " + std::string(problem.what()));
      return;
    }
    std::vector<uint32_t> targets;
    if (session) {
      targets.push_back(*session);
    } else {
      for (uint32_t s = 1; s <= client.SessionCount(); ++s) {
        const std::optional<SessionInfo> info = client.Info(s);
        if (info && info->state == SessionState::kEstablished) targets.push_back(s);
      }
      if (targets.empty()) {
        Refuse(res, 409, "no session has passed its handshake; there is nobody to send to");
        return;
      }
    }
    Json sent = Json::array();
    for (const uint32_t target : targets) {
      std::string error;
      if (client.SendEvent(target, plan, &error)) {
        sent.push_back(target);
      } else if (session) {
        Refuse(res, 409, error);
        return;
      }
    }
    Reply(res, 200, Json{{"sent", sent}, {"element", plan.element}});
  }

  void AddFault(const Request& req, const std::string& text, Response& res) {
    const std::optional<nlohmann::json> body = BodyOf(req, text, res);
    if (!body) return;
    FaultRule rule;
    try {
      rule = ParseFaultRule(*body, "");
    } catch (const ScenarioError& problem) {
      Refuse(res, 400, "the fault rule is refused: " + std::string(problem.what()));
      return;
    }
    const uint64_t number = client.AddFault(rule);
    traffic->Touch();
    Reply(res, 200, Json{{"number", number}, {"rule", FaultRuleJson(rule)}});
  }

  void Install(Scenario scenario, const std::string& name, Response& res) {
    client.SetScenario(std::move(scenario));
    traffic->Touch();
    Reply(res, 200, Json{{"loaded", name}});
  }

  void UploadScenario(const Request& req, const std::string& body, Response& res) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0) {
      Refuse(res, 415, "send the scenario with the header \"Content-Type: application/json\"");
      return;
    }
    const std::string name =
        req.has_param("name") ? req.get_param_value("name") : "the uploaded scenario";
    try {
      Install(ParseScenario(body), name, res);
    } catch (const ScenarioError& problem) {
      Refuse(res, 400, "the scenario is refused: " + name + ": " + problem.what());
    }
  }

  void LoadScenario(const Request& req, const std::string& text, Response& res) {
    const std::optional<nlohmann::json> body = BodyOf(req, text, res);
    if (!body) return;
    std::string path;
    try {
      JsonObject object(*body, "");
      if (!object.Text("path", path) || path.empty()) {
        throw ScenarioError("/", "the member \"path\" is missing (the scenario file to load)");
      }
      object.RejectUnknown();
    } catch (const ScenarioError& problem) {
      Refuse(res, 400, "the request is refused: " + std::string(problem.what()));
      return;
    }
    std::string error;
    std::optional<Scenario> scenario = LoadScenarioFile(path, &error);
    if (!scenario) {
      Refuse(res, 400, "the scenario is refused: " + error);
      return;
    }
    Install(std::move(*scenario), path, res);
  }

  // A stream of Server-Sent Events: "document" for every document (its id the sequence
  // number), "sessions" when the sessions changed, "state" when the client's state changed.
  struct StreamState {
    explicit StreamState(std::atomic<std::size_t>& count) : open(count) {}
    ~StreamState() { open.fetch_sub(1); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    std::atomic<std::size_t>& open;  // the console's count of streams, this one included
    uint64_t last = 0;               // the sequence number of the last document sent
    std::string sessions;            // the sessions as last sent
    std::string state;               // the state as last sent
    std::chrono::steady_clock::time_point wrote = std::chrono::steady_clock::now();
  };

  void Stream(const Request& req, Response& res) {
    // Each stream holds a serving thread while it runs; beyond the cap it is refused, so that
    // the API keeps threads of its own.
    if (streams.fetch_add(1) >= options.maxStreams) {
      streams.fetch_sub(1);
      Refuse(res, 503,
             "the console serves at most " + std::to_string(options.maxStreams) +
                 " live streams at once; close a console page or a stream and try again");
      return;
    }
    auto stream = std::make_shared<StreamState>(streams);
    // A browser that reconnects says where it was; a first connection may say where to start.
    const std::string resume = req.has_header("Last-Event-ID")
                                   ? req.get_header_value("Last-Event-ID")
                                   : req.get_param_value("since");
    if (const std::optional<uint64_t> since = Number(resume)) stream->last = *since;
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) { return StreamStep(*stream, sink); });
  }

  bool StreamStep(StreamState& stream, httplib::DataSink& sink) {
    if (traffic->Released()) {
      sink.done();
      return true;
    }
    const uint64_t generation = traffic->Generation();
    std::string out;
    const std::vector<TrafficEntry> entries = traffic->Since(stream.last, 0, kStreamBatch);
    for (const TrafficEntry& entry : entries) {
      out += "id: " + std::to_string(entry.sequence) +
             "\nevent: document\ndata: " + Dump(EntryJson(entry)) + "\n\n";
      stream.last = entry.sequence;
    }
    std::string sessions = Dump(SessionsJson());
    if (sessions != stream.sessions) {
      out += "event: sessions\ndata: " + sessions + "\n\n";
      stream.sessions = std::move(sessions);
    }
    std::string state = Dump(StateJson());
    if (state != stream.state) {
      out += "event: state\ndata: " + state + "\n\n";
      stream.state = std::move(state);
    }
    const auto now = std::chrono::steady_clock::now();
    if (out.empty() && now - stream.wrote >= kStreamKeepAlive) out = ": still here\n\n";
    if (!out.empty()) {
      if (!sink.is_writable() || !sink.write(out.data(), out.size())) return false;
      stream.wrote = now;
    }
    if (entries.size() < kStreamBatch) traffic->WaitForChange(generation, kStreamWaitMs);
    return true;
  }

  DesktopClient& client;
  const ConsoleOptions options;
  const std::shared_ptr<TrafficLog> traffic;  // what the page shows; the client holds it too
  const std::string token;                    // every API call needs it
  const Json catalogue;                       // the events the client sends, with their fields
  // The calls whose handlers read a body: method and path.
  const std::vector<std::pair<std::string, std::regex>> bodyCalls = {
      {"POST", std::regex(R"(/api/sessions/\d+/events)")},
      {"POST", std::regex("/api/events")},
      {"POST", std::regex("/api/faults")},
      {"PUT", std::regex("/api/scenario")},
      {"POST", std::regex("/api/scenario/load")},
  };
  std::atomic<std::size_t> streams{0};  // live streams running
  ConsoleHttpServer http;
  Platform::Thread listener;  // runs the server's accept loop
  std::mutex lifeLock;        // serialises Start and Stop; guards running
  bool running = false;
  // The console's own host names with the port; set before the server's thread starts.
  std::array<std::string, 2> own;
  std::atomic<uint16_t> port{0};
};

ClientConsole::ClientConsole(DesktopClient& client, ConsoleOptions options)
    : server(std::make_unique<Server>(client, options)) {}

ClientConsole::~ClientConsole() { server->Stop(); }

bool ClientConsole::Start(std::string* error, bool* portInUse) {
  return server->Start(error, portInUse);
}
void ClientConsole::Stop() { server->Stop(); }
uint16_t ClientConsole::Port() const { return server->Port(); }
const std::string& ClientConsole::Token() const { return server->Token(); }

std::string ClientConsole::Address() const {
  return "http://127.0.0.1:" + std::to_string(Port()) + "/?token=" + Token();
}

}  // namespace Velmar::Client
