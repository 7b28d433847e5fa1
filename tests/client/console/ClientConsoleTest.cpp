// The console's API, driven over HTTP on loopback while the SDK runs against the client: the
// SDK's session shows with its identity and traffic, events sent through the API reach the
// SDK's callbacks, fault rules change the next answer, scenarios load with the program's own
// validation, and requests without the token, for another host or from another page's origin,
// or with bodies too large or broken, are refused without changing anything.

#include <httplib.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "ClientConsole.h"
#include "ClientExpectations.h"
#include "ClientRecording.h"
#include "SdkFixture.h"
#include "TemporaryDirectory.h"
#include "platform/Socket.h"

namespace Velmar::Testing {
namespace {

using nlohmann::json;

constexpr std::size_t kBodyCap = 4096;

// The payload of the last delivery of a uint32_t event, and how many there were.
struct Delivered {
  int calls = 0;
  uint32_t value = 0;
};

int32_t RecordEvent(uint32_t, void* context, void* data, uint32_t count) {
  auto* delivered = static_cast<Delivered*>(context);
  ++delivered->calls;
  if (count == 1 && data != nullptr) delivered->value = *static_cast<uint32_t*>(data);
  return 0;
}

int32_t RecordGrant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT error) {
  *static_cast<VelmarErrorT*>(context) = error;
  return 0;
}

// text as a value in a URL's query.
std::string QueryValue(const std::string& text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || (c != 0 && std::strchr("-._~/", c) != nullptr)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

class ConsoleTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    scenario.timeline.clear();  // no overlay events unasked
  }

  void TearDown() override {
    if (console) console->Stop();
    SdkTest::TearDown();
  }

  // The client with its console, then the SDK against the client.
  void StartAll() {
    Client::ClientOptions options;
    options.log = [](const std::string&) {};
    client = std::make_unique<Client::DesktopClient>(scenario, options);
    if (expectations) client->Watch(expectations);
    Client::ConsoleOptions consoleOptions;
    consoleOptions.maxBodyBytes = kBodyCap;
    consoleOptions.expectations = expectations;
    console = std::make_unique<Client::ClientConsole>(*client, consoleOptions);
    std::string error;
    ASSERT_TRUE(console->Start(&error)) << error;
    ASSERT_TRUE(client->Start(&error)) << error;
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    ASSERT_TRUE(client->WaitForState(1, Client::SessionState::kEstablished, 5000));
    http = std::make_unique<httplib::Client>("127.0.0.1", console->Port());
    http->set_read_timeout(10);
    auth = {{"Authorization", "Bearer " + console->Token()}};
  }

  // A call with the token; the body, when given, as JSON.
  httplib::Result Call(const std::string& method, const std::string& path,
                       const std::string& body = {}) {
    if (method == "GET") return http->Get(path.c_str(), auth);
    if (method == "DELETE") return http->Delete(path.c_str(), auth);
    if (method == "PUT") return http->Put(path.c_str(), auth, body, "application/json");
    return http->Post(path.c_str(), auth, body, "application/json");
  }

  // The JSON answer of a call that must succeed.
  json Ok(const std::string& method, const std::string& path, const std::string& body = {}) {
    const httplib::Result response = Call(method, path, body);
    EXPECT_TRUE(response) << method << " " << path << ": no answer";
    if (!response) return json();
    EXPECT_EQ(response->status, 200) << method << " " << path << ": " << response->body;
    return json::parse(response->body, nullptr, false);
  }

  // The error text of a call that must fail with status.
  std::string Refused(const std::string& method, const std::string& path, int status,
                      const std::string& body = {}) {
    const httplib::Result response = Call(method, path, body);
    EXPECT_TRUE(response) << method << " " << path << ": no answer";
    if (!response) return "";
    EXPECT_EQ(response->status, status) << method << " " << path << ": " << response->body;
    const json answer = json::parse(response->body, nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer.contains("error")) << response->body;
    return answer.value("error", "");
  }

  std::shared_ptr<Client::ExpectationWatch> expectations;  // none unless a test sets them
  std::unique_ptr<Client::ClientConsole> console;
  std::unique_ptr<httplib::Client> http;
  httplib::Headers auth;
};

TEST_F(ConsoleTest, TheGamesSessionShowsWithItsIdentity) {
  StartAll();
  const json sessions = Ok("GET", "/api/sessions");
  ASSERT_TRUE(sessions.is_array());
  ASSERT_EQ(sessions.size(), 1u) << sessions;
  const json& session = sessions[0];
  EXPECT_EQ(session["id"], 1);
  EXPECT_EQ(session["state"], "established");
  EXPECT_EQ(session["encrypted"], true);
  EXPECT_EQ(session["contentId"], params.ContentId);
  EXPECT_EQ(session["title"], params.Title);
  EXPECT_EQ(session["sdkVersion"], client->Info(1)->sdkVersion);
  EXPECT_FALSE(session["sdkVersion"].get<std::string>().empty());
  EXPECT_TRUE(std::regex_match(session["connectedAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << session["connectedAt"];
  EXPECT_EQ(session["received"], client->Received(1).size());
  EXPECT_EQ(Ok("GET", "/api/sessions/1"), session);
  EXPECT_EQ(Refused("GET", "/api/sessions/2", 404), "there is no session 2");
  // Sessions count from 1.
  EXPECT_EQ(Refused("GET", "/api/sessions/0", 404), "there is no session 0");
}

TEST_F(ConsoleTest, TrafficReadsDecipheredDocumentsSinceASequenceNumber) {
  StartAll();
  const json all = Ok("GET", "/api/sessions/1/traffic?since=0");
  const json& documents = all["documents"];
  ASSERT_GE(documents.size(), 3u) << all;
  // The handshake, deciphered, with what each envelope says.
  EXPECT_EQ(documents[0]["direction"], "sent");
  EXPECT_EQ(documents[0]["kind"], "Event");
  EXPECT_EQ(documents[0]["element"], "Challenge");
  EXPECT_EQ(documents[0]["peer"], "KZLS");
  EXPECT_EQ(documents[1]["direction"], "received");
  EXPECT_EQ(documents[1]["element"], "ChallengeResponse");
  EXPECT_EQ(documents[1]["id"], "1");
  EXPECT_EQ(documents[2]["element"], "ChallengeAccepted");
  const std::vector<std::string> received = client->Received(1);
  std::size_t index = 0;
  uint64_t previous = 0;
  for (const json& document : documents) {
    EXPECT_GT(document["seq"].get<uint64_t>(), previous);
    previous = document["seq"];
    if (document["direction"] == "received") {
      ASSERT_LT(index, received.size());
      EXPECT_EQ(document["xml"], received[index++]);
    }
  }
  EXPECT_EQ(index, received.size());
  EXPECT_EQ(all["last"], previous);

  const std::string since = "?since=" + std::to_string(previous);
  EXPECT_TRUE(Ok("GET", "/api/sessions/1/traffic" + since)["documents"].empty());
  Ok("POST", "/api/sessions/1/events", R"({"element": "IGOEvent", "fields": {"State": "UP"}})");
  ASSERT_TRUE(client->WaitForSent(1, documents.size() - received.size() + 1, 5000));
  const json after = Ok("GET", "/api/traffic" + since)["documents"];
  ASSERT_EQ(after.size(), 1u) << after;
  EXPECT_EQ(after[0]["element"], "IGOEvent");
  EXPECT_EQ(after[0]["direction"], "sent");
  EXPECT_EQ(after[0]["xml"], client->Sent(1).back());
  EXPECT_EQ(Ok("GET", "/api/traffic?since=0&limit=2")["documents"].size(), 2u);
  // A limit takes from 1 to 10000 documents.
  for (const char* limit : {"0", "10001", "two"}) {
    EXPECT_EQ(Refused("GET", std::string("/api/traffic?since=0&limit=") + limit, 400),
              std::string("limit: expected a number of documents from 1 to 10000, found \"") +
                  limit + "\"");
  }
  EXPECT_FALSE(Ok("GET", "/api/traffic?since=0&limit=10000")["documents"].empty());
}

TEST_F(ConsoleTest, EventsSentThroughTheApiReachTheSdksCallbacks) {
  StartAll();
  Delivered overlay, login;
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, RecordEvent, &overlay), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_LOGIN, RecordEvent, &login), VELMAR_SUCCESS);

  json sent =
      Ok("POST", "/api/sessions/1/events", R"({"element": "IGOEvent", "fields": {"State": "UP"}})");
  EXPECT_EQ(sent["sent"], json::array({1}));
  ASSERT_TRUE(UpdateUntil([&] { return overlay.calls == 1; }));
  EXPECT_EQ(overlay.value, 1u);

  // To every session that passed its handshake.
  sent = Ok("POST", "/api/events", R"({"element": "IGOEvent", "fields": {"State": "DOWN"}})");
  EXPECT_EQ(sent["sent"], json::array({1}));
  ASSERT_TRUE(UpdateUntil([&] { return overlay.calls == 2; }));
  EXPECT_EQ(overlay.value, 0u);

  Ok("POST", "/api/events", R"({"element": "Login", "fields": {"IsLoggedIn": true}})");
  ASSERT_TRUE(UpdateUntil([&] { return login.calls == 1; }));
  EXPECT_EQ(login.value, 1u);

  // The catalogue the page builds its form from.
  const json catalogue = Ok("GET", "/api/events");
  ASSERT_TRUE(catalogue.is_array());
  EXPECT_EQ(catalogue.size(), Client::EventElements().size());
  EXPECT_EQ(catalogue[0]["element"], "IGOEvent");
  EXPECT_EQ(catalogue[0]["facility"], "IGO_EVENT");
  EXPECT_EQ(catalogue[0]["fields"],
            json::parse(R"([{"name": "State", "type": "enum", "values": ["DOWN", "UP"]}])"));
}

TEST_F(ConsoleTest, AFaultRuleAddedThroughTheApiChangesTheNextAnswer) {
  StartAll();
  const json added =
      Ok("POST", "/api/faults",
         R"({"request": "GetProfile", "times": 1, "error": "VELMAR_ERROR_NOT_LOGGED_IN"})");
  const json faults = Ok("GET", "/api/faults");
  ASSERT_EQ(faults.size(), 1u) << faults;
  EXPECT_EQ(faults[0]["number"], added["number"]);
  EXPECT_EQ(faults[0]["rule"], json::parse(R"({"request": "GetProfile", "times": 1,
      "error": {"code": "VELMAR_ERROR_NOT_LOGGED_IN"}})"));

  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  EXPECT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_ERROR_NOT_LOGGED_IN);
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  // The traffic pairs each answer with its request, with the time between them, and marks the
  // error answer, not the ErrorSuccess of a success.
  ASSERT_EQ(VelmarSetPresence(scenario.profile.UserId, 3, "a", "b", "c"), VELMAR_SUCCESS);
  std::map<uint64_t, json> bySequence;
  std::vector<json> profileAnswers;
  const json traffic = Ok("GET", "/api/sessions/1/traffic?since=0");
  for (const json& entry : traffic["documents"]) {
    bySequence[entry["seq"].get<uint64_t>()] = entry;
    if ((entry["element"] == "ErrorSuccess" && entry["seq"] != traffic["last"]) ||
        entry["element"] == "GetProfileResponse") {
      profileAnswers.push_back(entry);
    }
  }
  ASSERT_GE(profileAnswers.size(), 2u);
  const json& refusal = profileAnswers[profileAnswers.size() - 2];
  const json& answer = profileAnswers.back();
  EXPECT_EQ(refusal["element"], "ErrorSuccess");
  EXPECT_EQ(refusal.value("error", false), true) << refusal;
  EXPECT_EQ(answer.value("error", false), false) << answer;
  const json& presence = traffic["documents"].back();
  EXPECT_EQ(presence["element"], "ErrorSuccess");
  EXPECT_EQ(presence.value("error", false), false) << presence;
  EXPECT_EQ(bySequence[presence["answers"].get<uint64_t>()]["element"], "SetPresence");
  for (const json* entry : {&refusal, &answer}) {
    ASSERT_TRUE(entry->contains("answers")) << *entry;
    const json& request = bySequence[(*entry)["answers"].get<uint64_t>()];
    EXPECT_EQ(request["element"], "GetProfile");
    EXPECT_EQ(request["id"], (*entry)["id"]);
    EXPECT_EQ((*entry)["latencyMs"].get<uint32_t>(),
              (*entry)["offsetMs"].get<uint32_t>() - request["offsetMs"].get<uint32_t>());
  }
  EXPECT_EQ(profile.UserId, scenario.profile.UserId);
  VelmarDestroyHandle(handle);
  EXPECT_TRUE(Ok("GET", "/api/faults").empty()) << "the rule's one use is spent";

  // A rule taken out again before it was used changes nothing.
  const json silent = Ok("POST", "/api/faults", R"({"request": "GetProfile", "silent": true})");
  const std::string path = "/api/faults/" + std::to_string(silent["number"].get<uint64_t>());
  EXPECT_TRUE(Ok("DELETE", path).empty());
  EXPECT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  VelmarDestroyHandle(handle);
  EXPECT_NE(Refused("DELETE", path, 404).find("there is no fault rule"), std::string::npos);

  EXPECT_EQ(Refused("POST", "/api/faults", 400, R"({"request": "GetProfile", "times": 0})"),
            "the fault rule is refused: /times: expected a positive count (leave it out for "
            "every request)");
  EXPECT_TRUE(Ok("GET", "/api/faults").empty());
}

TEST_F(ConsoleTest, ScenariosLoadWithTheProgramsValidationAndErrorTexts) {
  StartAll();
  TemporaryDirectory directory;
  // The same texts as the program's --scenario gives for the same files.
  const std::string broken = R"({"profile": {"UserId": "one"}})";
  const std::string brokenFile = directory.Write("console-broken.json", broken);
  const std::string missingFile = directory.Path("console-missing.json");
  std::string fileError, missingError;
  ASSERT_FALSE(Client::LoadScenarioFile(brokenFile, &fileError));
  ASSERT_FALSE(Client::LoadScenarioFile(missingFile, &missingError));
  EXPECT_EQ(Refused("PUT", "/api/scenario?name=" + QueryValue(brokenFile), 400, broken),
            "the scenario is refused: " + fileError);
  EXPECT_EQ(Refused("POST", "/api/scenario/load", 400, json{{"path", brokenFile}}.dump()),
            "the scenario is refused: " + fileError);
  EXPECT_EQ(Refused("POST", "/api/scenario/load", 400, json{{"path", missingFile}}.dump()),
            "the scenario is refused: " + missingError);
  EXPECT_EQ(Refused("PUT", "/api/scenario?name=cut.json", 400, R"({"profile": )"),
            "the scenario is refused: cut.json: line 1, column 13: not valid JSON: syntax error "
            "while parsing value - unexpected end of input; expected '[', '{', or a literal");
  EXPECT_EQ(Refused("POST", "/api/scenario/load", 400, R"({"file": "x.json"})"),
            "the request is refused: /: the member \"path\" is missing (the scenario file to "
            "load)");
  EXPECT_EQ(Ok("GET", "/api/state")["profile"]["Persona"], scenario.profile.Persona);

  // An uploaded scenario answers the SDK's next request; a file does too.
  EXPECT_EQ(Ok("PUT", "/api/scenario?name=mine.json", R"({"profile": {"Persona": "Uploaded"}})"),
            json::parse(R"({"loaded": "mine.json"})"));
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  EXPECT_STREQ(profile.Persona, "Uploaded");
  VelmarDestroyHandle(handle);
  EXPECT_EQ(Ok("GET", "/api/state")["profile"]["Persona"], "Uploaded");

  const std::string goodFile =
      directory.Write("console-good.json", R"({"profile": {"Persona": "FromFile"}})");
  Ok("POST", "/api/scenario/load", json{{"path", goodFile}}.dump());
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  EXPECT_STREQ(profile.Persona, "FromFile");
  VelmarDestroyHandle(handle);
}

TEST_F(ConsoleTest, AGrantShowsInTheStateWithItsCountAndDate) {
  StartAll();
  const auto firstAchievement = [&] {
    return Ok("GET", "/api/state")["achievementSets"][0]["Achievement"][0];
  };
  json before = firstAchievement();
  EXPECT_EQ(before["Id"], 1);
  EXPECT_EQ(before["Count"], 0);
  EXPECT_EQ(before["GrantDate"], "");

  VelmarErrorT outcome = VELMAR_PENDING;
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1, "c",
                                   2000, RecordGrant, &outcome),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([&] { return outcome != VELMAR_PENDING; }));
  EXPECT_EQ(outcome, VELMAR_SUCCESS);
  const json after = firstAchievement();
  EXPECT_EQ(after["Count"], 1);
  EXPECT_TRUE(std::regex_match(after["GrantDate"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
      << after["GrantDate"];
}

TEST_F(ConsoleTest, TheStateShowsTheExpectationsAsTheyStand) {
  expectations = std::make_shared<Client::ExpectationWatch>(Client::ParseExpectations(
      R"({"expectations": [{"name": "one grant", "element": "GrantAchievement", "min": 1}]})"));
  StartAll();
  json shown = Ok("GET", "/api/state")["expectations"];
  EXPECT_EQ(shown["met"], false);
  EXPECT_EQ(shown["expectations"][0]["name"], "one grant");
  EXPECT_EQ(shown["expectations"][0]["count"], 0);

  VelmarErrorT outcome = VELMAR_PENDING;
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1, "c",
                                   2000, RecordGrant, &outcome),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([&] { return outcome != VELMAR_PENDING; }));
  shown = Ok("GET", "/api/state")["expectations"];
  EXPECT_EQ(shown["met"], true);
  EXPECT_EQ(shown["expectations"][0]["count"], 1);
  EXPECT_NE(
      shown["expectations"][0]["deciding"][0]["xml"].get<std::string>().find("<GrantAchievement"),
      std::string::npos);
}

TEST_F(ConsoleTest, ClosingASessionEndsTheSdksConnection) {
  StartAll();
  EXPECT_EQ(Ok("POST", "/api/sessions/1/close"), json::parse(R"({"closed": 1})"));
  ASSERT_TRUE(client->WaitForState(1, Client::SessionState::kEnded, 5000));
  ASSERT_TRUE(UpdateUntil([] { return VelmarUpdate() == VELMAR_ERROR_CORE_NOTLOADED; }));
  EXPECT_EQ(Ok("GET", "/api/sessions/1")["state"], "ended");
  EXPECT_EQ(Refused("POST", "/api/sessions/1/close", 409), "session 1 is closed already");
  EXPECT_EQ(Refused("POST", "/api/sessions/1/events", 409, R"({"element": "Login"})"),
            "session 1 is closed");
  EXPECT_EQ(Refused("POST", "/api/events", 409, R"({"element": "Login"})"),
            "no session has passed its handshake; there is nobody to send to");
}

TEST_F(ConsoleTest, ASessionsRecordingDownloadsAsJsonLines) {
  StartAll();
  const httplib::Result response = Call("GET", "/api/sessions/1/recording");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("Content-Disposition"),
            "attachment; filename=\"velmar-session-1.jsonl\"");
  std::string error;
  const auto lines = Client::ParseRecording(response->body, "download", &error);
  ASSERT_TRUE(lines) << error;
  const std::vector<std::string> received = client->Received(1);
  const std::vector<std::string> sent = client->Sent(1);
  ASSERT_EQ(lines->size(), received.size() + sent.size());
  std::size_t r = 0, s = 0;
  uint32_t offset = 0;
  for (const Client::RecordingLine& line : *lines) {
    EXPECT_EQ(line.session, 1u);
    EXPECT_GE(line.offsetMs, offset);
    offset = line.offsetMs;
    EXPECT_EQ(line.xml, line.direction == Client::Direction::kReceived ? received[r++] : sent[s++]);
  }
}

TEST_F(ConsoleTest, TheStreamSendsDocumentsSessionsAndStateAsTheyChange) {
  StartAll();
  std::mutex lock;
  std::condition_variable grown;
  std::string stream;
  bool done = false;
  httplib::Client reader("127.0.0.1", console->Port());
  reader.set_read_timeout(10);
  std::thread follower([&] {
    reader.Get(("/api/stream?token=" + console->Token()).c_str(),
               [&](const char* data, std::size_t size) {
                 std::lock_guard<std::mutex> guard(lock);
                 stream.append(data, size);
                 grown.notify_all();
                 return !done;
               });
  });
  const auto waitFor = [&](const std::string& text) {
    std::unique_lock<std::mutex> guard(lock);
    return grown.wait_for(guard, std::chrono::seconds(10),
                          [&] { return stream.find(text) != std::string::npos; });
  };
  // The handshake so far, then the sessions and the state.
  EXPECT_TRUE(waitFor("event: document\ndata: {\"seq\":1,\"session\":1,\"direction\":\"sent\""));
  EXPECT_TRUE(waitFor("event: sessions\ndata: [{\"id\":1,\"state\":\"established\""));
  EXPECT_TRUE(waitFor("event: state\ndata: {\"lsxPort\":" + std::to_string(client->Port())));
  // Then what happens.
  Ok("POST", "/api/sessions/1/events", R"({"element": "IGOEvent", "fields": {"State": "UP"}})");
  EXPECT_TRUE(waitFor("\"element\":\"IGOEvent\""));
  Ok("POST", "/api/faults", R"({"request": "GrantAchievement", "silent": true})");
  EXPECT_TRUE(waitFor("\"faults\":[{\"number\":1,\"rule\":{\"request\":\"GrantAchievement\""));
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  // The next keep-alive or change ends the reader; stopping the console ends the stream too.
  console->Stop();
  follower.join();
}

// Every refused request is refused before it changes anything.
TEST_F(ConsoleTest, RequestsWithoutTheTokenForAnotherHostOrFromAnotherPageAreRefused) {
  StartAll();
  const std::string port = std::to_string(console->Port());
  const std::string token = console->Token();
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    std::string body, contentType;
    int status;
    std::string error;  // a part of the error text; empty for a success
  };
  const std::string rule = R"({"request": "*", "silent": true})";
  const httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
  const auto with = [&](httplib::Headers extra) {
    extra.emplace("Authorization", "Bearer " + token);
    return extra;
  };
  const Case cases[] = {
      {"no token", "GET", "/api/sessions", {}, "", "", 401, "needs the console's token"},
      {"no token, changing", "POST", "/api/faults", {}, rule, "application/json", 401, "token"},
      {"wrong token",
       "GET",
       "/api/sessions?token=" + std::string(32, '0'),
       {},
       "",
       "",
       401,
       "token"},
      {"wrong bearer",
       "GET",
       "/api/sessions",
       {{"Authorization", "Bearer x" + token}},
       "",
       "",
       401,
       "token"},
      {"token in the query", "GET", "/api/sessions?token=" + token, {}, "", "", 200, ""},
      {"token in the header", "GET", "/api/sessions", bearer, "", "", 200, ""},
      {"rebinding: another host name", "POST", "/api/faults",
       with({{"Host", "evil.example:" + port}}), rule, "application/json", 403,
       "addressed to the host \"evil.example:" + port + "\""},
      {"another port", "GET", "/api/sessions", with({{"Host", "127.0.0.1:1"}}), "", "", 403,
       "the console answers only requests for 127.0.0.1:" + port},
      {"the page itself for another host",
       "GET",
       "/",
       {{"Host", "evil.example:" + port}},
       "",
       "",
       403,
       "addressed to the host"},
      {"localhost", "GET", "/api/sessions", with({{"Host", "localhost:" + port}}), "", "", 200, ""},
      {"another page's origin", "POST", "/api/faults", with({{"Origin", "http://evil.example"}}),
       rule, "application/json", 403, "comes from the web page of \"http://evil.example\""},
      {"another port's origin", "POST", "/api/faults", with({{"Origin", "http://127.0.0.1:1"}}),
       rule, "application/json", 403, "web page"},
      {"an opaque origin", "POST", "/api/faults", with({{"Origin", "null"}}), rule,
       "application/json", 403, "web page"},
      {"the console's own origin", "GET", "/api/faults",
       with({{"Origin", "http://127.0.0.1:" + port}}), "", "", 200, ""},
      {"not sent as JSON", "POST", "/api/faults", bearer, rule, "text/plain", 415,
       "Content-Type: application/json"},
      {"a body over the cap", "POST", "/api/faults", bearer, std::string(kBodyCap + 1, ' '),
       "application/json", 413, "larger than the console takes (4096 bytes)"},
      {"a body at the cap is read", "POST", "/api/faults", bearer, std::string(kBodyCap, ' '),
       "application/json", 400, "the request body is not JSON: line 1, column 4097"},
      {"no JSON", "POST", "/api/faults", bearer, "{\"request\": ", "application/json", 400,
       "the request body is not JSON: line 1, column 13"},
      {"an unknown event", "POST", "/api/sessions/1/events", bearer, R"({"element": "Hello"})",
       "application/json", 400,
       "the event is refused: /element: the client sends no event <Hello>"},
      {"a bad field", "POST", "/api/events", bearer,
       R"({"element": "IGOEvent", "fields": {"State": "SIDEWAYS"}})", "application/json", 400,
       "the event is refused: /fields/State: expected a "},
      {"an unknown member", "POST", "/api/events", bearer, R"({"element": "IGOEvent", "to": 1})",
       "application/json", 400, "the event is refused: /to: unknown member \"to\""},
      {"no such path", "GET", "/api/nothing", bearer, "", "", 404, "there is no GET /api/nothing"},
      {"a bad sequence number", "GET", "/api/traffic?since=-1", bearer, "", "", 400,
       "since: expected a sequence number"},
  };
  for (const Case& c : cases) {
    const httplib::Result response =
        c.method == "GET" ? http->Get(c.path.c_str(), c.headers)
                          : http->Post(c.path.c_str(), c.headers, c.body, c.contentType.c_str());
    ASSERT_TRUE(response) << c.what << ": no answer";
    EXPECT_EQ(response->status, c.status) << c.what << ": " << response->body;
    if (!c.error.empty()) {
      const json answer = json::parse(response->body, nullptr, false);
      const std::string error = answer.is_object() ? answer.value("error", "") : "";
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << response->body;
    }
  }
  // A POST without a length is refused at once, not read until the connection closes.
  {
    Platform::Socket socket = Platform::ConnectToLoopback(console->Port());
    ASSERT_TRUE(socket.IsValid());
    const std::string request = "POST /api/sessions/1/close HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    ASSERT_TRUE(Platform::SendAll(socket.Get(), request.data(), request.size()));
    std::string answer;
    char chunk[1024];
    const uint32_t deadline = Platform::DeadlineAfter(2000);
    while (answer.find("\r\n\r\n") == std::string::npos &&
           Platform::WaitReadable(socket.Get(), deadline) == Platform::WaitResult::kReady) {
      const int32_t count = Platform::ReceiveSome(socket.Get(), chunk, sizeof chunk);
      if (count <= 0) break;
      answer.append(chunk, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 411 Length Required\r\n", 0), 0u) << answer;
    EXPECT_EQ(client->Info(1)->state, Client::SessionState::kEstablished);
  }
  EXPECT_TRUE(Ok("GET", "/api/faults").empty()) << "a refused request added a rule";
  EXPECT_EQ(client->Sent(1).size(), client->Received(1).size() + 1) << "a refused event left";

  // The page is served without the token; its calls need it.
  const httplib::Result page = http->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>velmar-client console</title>"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
}

TEST_F(ConsoleTest, ListensOnTheLoopbackAddressOnly) {
  StartAll();
  // 127.0.0.2 reaches the loopback interface too; a listener bound to every address would
  // answer there.
  httplib::Client elsewhere("127.0.0.2", console->Port());
  elsewhere.set_connection_timeout(2);
  EXPECT_FALSE(elsewhere.Get("/"));
  EXPECT_TRUE(http->Get("/"));
}

}  // namespace
}  // namespace Velmar::Testing
