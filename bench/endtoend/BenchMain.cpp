// velmar-bench: the SDK end to end, every figure side by side with an anchor measured in the
// same run. Rounds are interleaved (each round measures a figure and its anchor in alternating
// blocks) and every ratio is taken inside a round; the table shows medians across rounds, so a
// machine that is busy with other work disturbs figure and anchor alike.
//
//   velmar-bench [--tiny] [--rounds N] [--out FOLDER] [--only PHASE,...] [--update-budget US]
//   velmar-bench --profile rtt|idle N
//
// --tiny runs every measurement once at a tiny size (the test suite uses it to keep the program
// working); the figures of such a run mean nothing. The results go to FOLDER (by default
// bench-results beside the program's folder): velmar-bench.json, velmar-bench.md (the table),
// and velmar-bench-rtt.{dat,gp,png} (the round-trip latency distributions). --only runs some
// of the phases: roundtrips, codec, idle, flood, frames, startup, instances. --profile repeats one
// operation N times for a profiler (rtt: SetPresence against the lean peer; idle: an idle
// VelmarUpdate) and prints its mean duration. --update-budget sets the frame budget of the
// instance whose Update the run calls, instead of the build's.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "BenchSystem.h"
#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "LeanCodec.h"
#include "LeanPeer.h"
#include "RawPingPong.h"
#include "RawStream.h"
#include "impl/MurmurHash2.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXRecords.h"
#include "platform/DynamicLibrary.h"
#include "transport/LSXCipher.h"

namespace Velmar::Bench {
namespace {

namespace fs = std::filesystem;

// How much each measurement does.
struct Settings {
  bool tiny = false;
  int rounds = 5;               // interleaved rounds
  int blocks = 5;               // alternating blocks of figure and anchor per round
  int warmup = 30;              // calls of every series before the first round
  int rtt[3] = {200, 100, 40};  // round trips per block and series, by frame size
  int codecOps = 2000;          // codec round trips per block
  int idleCalls = 100000;       // Update calls per block
  int floodEvents = 100000;     // events per round
  int frameSeconds = 4;         // seconds of 60 Hz frames per round under the flood
  int instanceCalls = 200;      // round trips per caller per round
  std::vector<std::string> phases = {"roundtrips", "codec",   "idle",     "flood",
                                     "frames",     "startup", "instances"};
  std::string profile;  // "rtt" or "idle": only that operation, profileCount times
  long long profileCount = 0;
  int64_t updateBudgetUs = -1;  // the frame budget of the run; -1: the build's

  bool Runs(const std::string& phase) const {
    return std::find(phases.begin(), phases.end(), phase) != phases.end();
  }

  nlohmann::json Json() const {
    return {{"tiny", tiny},
            {"rounds", rounds},
            {"blocks", blocks},
            {"warmup", warmup},
            {"rtt_per_block", {rtt[0], rtt[1], rtt[2]}},
            {"codec_ops_per_block", codecOps},
            {"idle_calls_per_block", idleCalls},
            {"flood_events_per_round", floodEvents},
            {"frame_seconds_per_round", frameSeconds},
            {"instance_calls_per_round", instanceCalls},
            {"phases", phases},
            {"update_budget_us", updateBudgetUs}};
  }
};

Settings TinySettings() {
  Settings s;
  s.tiny = true;
  s.rounds = 1;
  s.blocks = 1;
  s.warmup = 2;
  s.rtt[0] = 5;
  s.rtt[1] = 3;
  s.rtt[2] = 2;
  s.codecOps = 20;
  s.idleCalls = 1000;
  s.floodEvents = 300;
  s.frameSeconds = 1;
  s.instanceCalls = 3;
  return s;
}

constexpr uint32_t kStartFlags =
    VELMAR_FLAG_IGNORE_ENVIRONMENT | VELMAR_FLAG_NEW_INSTANCE | VELMAR_FLAG_NO_LAUNCH;
const VelmarStartupParamsT kParams{"730418", "Skyloop", "730418", "en_US"};
constexpr int32_t kFacilitySdk = 0;
constexpr int32_t kFacilityPresence = 2;
constexpr int32_t kFacilityIgoEvent = 12;
constexpr const char* kRichPresence = "Level 1";
constexpr uint64_t kTypicalId = 1000;  // an id of the length the runs' ids have
constexpr size_t kMaxInstances = VelmarSDK::kMaxInstances;
constexpr int kStartupRoundTrips = 7;  // handshake, configuration, profile, setting; then the
                                       // bridge's settings, profile and achievement list
constexpr uint32_t kProbeTimeoutMs = 120000;

// A row's goal. The native build is held to values and to ratios against anchors of the
// native system; the Windows DLL, run under Wine here, to ratios against the same anchors on
// Wine's sockets, its own costs being Wine's.
struct Goal {
  GoalKind kind = GoalKind::kNone;
  double value = kNoValue;
  const char* text = "—";
};
constexpr Goal kNoGoal{};
#if defined(_WIN32)
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif
constexpr Goal PlatformGoal(Goal native, Goal windows) { return kWindowsBuild ? windows : native; }

int32_t PresenceValue(const char* name) {
  for (size_t i = 0; i < std::size(lsx::kPresenceNames); ++i) {
    if (std::strcmp(lsx::kPresenceNames[i], name) == 0) return static_cast<int32_t>(i);
  }
  return 0;
}
const int32_t kInGame = PresenceValue("INGAME");

// The smallest step in which the process's CPU clock advances, in seconds; 0 when it did not
// advance within a second of reading it.
double CpuClockStep() {
  double step = 0;
  for (int k = 0; k < 3; ++k) {
    const double first = ProcessCpuSeconds();
    const int64_t deadline = NowNs() + 1000000000;
    double next = first;
    while ((next = ProcessCpuSeconds()) == first && NowNs() < deadline) {
    }
    if (next <= first) return 0;
    step = std::max(step, next - first);
  }
  return step;
}

void Progress(const std::string& text) {
  std::fprintf(stderr, "velmar-bench: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string KiB(size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  return Format(static_cast<double>(bytes) / 1024) + " KiB";
}

// A filler text of n characters that XML carries as it is.
std::string Filler(size_t n) {
  static constexpr char kWords[] = "Skyloop pilots fly loops over the clouds at dawn ";
  std::string text;
  text.reserve(n);
  while (text.size() < n) text += kWords;
  text.resize(n);
  return text;
}

// One synchronous request the SDK makes, with the sizes of its frames on the wire.
struct SizeCase {
  std::string name;         // "224 B" and the like: the answer frame
  int32_t gameInfoId = -1;  // -1: SetPresence; else GetGameInfoSync of this id
  std::string expected;     // the GameInfo text expected back
  size_t requestFrame = 0;  // bytes, NUL included
  size_t answerFrame = 0;
  int iterations = 0;                 // per block
  size_t leanRow = 0, clientRow = 0;  // rows of the report
};

// The library's own CPU work of one SetPresence round trip, on one thread: the request
// handler, its registration and printed document, the report SendXml makes, the cipher both
// ways, the parse and routing of the answer, the handler's reading of it (with its report) and
// SetPresence's report. Only the hand-overs between threads and the socket are left out. The
// handler is registered with a live but idle instance under ids its own requests never reach.
class LibraryRoundTrip {
 public:
  LibraryRoundTrip(VelmarSDK* instance, uint32_t cipherSeed, std::string serviceName,
                   std::string answer)
      : sdk(instance),
        seed(cipherSeed),
        service(std::move(serviceName)),
        answerHex(std::move(answer)) {}

  using Request = LSXRequest<lsx::SetPresenceT, lsx::ErrorSuccessT>;

  static std::string Print(const std::string& service, uint64_t user, uint64_t id) {
    lsx::SetPresenceT record;
    record.UserId = user;
    record.Presence = kInGame;
    record.RichPresence = kRichPresence;
    return lsx::BuildRequestXml(record, service, id);
  }

  // One round trip; codecOnly leaves out the handler, the table and the reports. Returns the
  // answer's Code, or 1 when the answer did not read.
  int32_t RoundTrip(uint64_t id, bool codecOnly) {
    HandlerRef<Request> request;
    std::string text;
    uint64_t key = 0;
    if (codecOnly) {
      text = Print(service, sdk->GetDefaultUser(), id);
    } else {
      request = HandlerRef<Request>(new Request(service, sdk));
      lsx::SetPresenceT& record = request->request.record;
      record.UserId = sdk->GetDefaultUser();
      record.Presence = kInGame;
      record.RichPresence = kRichPresence;
      key = sdk->RegisterHandler(request.get(), id);
      request->key = key;
      text = request->BuildXml(id);
      ReportError(VELMAR_SUCCESS, nullptr, "VelmarSDKimpl.cpp", 0, "Velmar::VelmarSDK::SendXml");
    }
    // The connection enciphers into the frame it keeps, through the cipher context it keeps.
    LSXCipher(seed).Encrypt(text, sendCipher, frame);
    sink += frame.size();
    // It deciphers a received frame straight from its buffer.
    std::string plain;
    LSXCipher(seed).Decrypt(answerHex, receiveCipher, plain);
    auto document = std::make_unique<LSXDocument>();
    if (!document->Parse(plain.c_str())) return 1;
    if (std::strcmp(document->GetName(), "LSX") != 0 || !document->MoveToFirstChild()) return 1;
    const char* sender = document->FindAttributeValue("sender");
    const char* idValue = document->FindAttributeValue("id");
    char* idEnd = nullptr;
    if (sender == nullptr || idValue == nullptr ||
        (std::strtoull(idValue, &idEnd, 10), idEnd == idValue)) {
      return 1;
    }
    if (codecOnly) {
      auto expected = lsx::ResponseEnvelope<lsx::ErrorSuccessT>(service);
      if (!lsx::ReadMessage(*document, expected)) return 1;
      return expected.record.Code;
    }
    MessageHandlerRef handler = sdk->FindHandler(key);
    if (handler.get() != request.get()) return 1;
    const VelmarErrorT handled = handler->HandleMessage(*document);
    const VelmarErrorT code = handled == VELMAR_SUCCESS ? request->response.record.Code : handled;
    return ReportError(code, nullptr, "VelmarSDKPresence.cpp", 0, "Velmar::VelmarSDK::SetPresence");
  }

  size_t sink = 0;  // keeps the work from being optimised away

 private:
  VelmarSDK* sdk;
  uint32_t seed;
  std::string service;
  std::string answerHex;
  Crypto::Aes128Ecb sendCipher, receiveCipher;  // as the connection keeps them
  std::string frame;                            // the connection's kept send frame
};

// The same round trip with the lean codec.
class LeanCodecRoundTrip {
 public:
  LeanCodecRoundTrip(uint32_t seed, std::string serviceName, uint64_t userId, std::string answer)
      : cipher(seed), service(std::move(serviceName)), user(userId), answerHex(std::move(answer)) {}

  const std::string& Request(uint64_t id) {
    PrintSetPresence(text, service.c_str(), id, user, lsx::kPresenceNames[kInGame], kRichPresence,
                     "", "");
    return text;
  }

  int32_t RoundTrip(uint64_t id) {
    if (!cipher.Encrypt(Request(id), body)) return 1;
    sink += body.size();
    if (!cipher.Decrypt(answerHex, plain)) return 1;
    int32_t code = 1;
    uint64_t answerId = 0;
    if (!reader.ReadErrorSuccess(plain.data(), service.c_str(), code, answerId)) return 1;
    return code;
  }

  const std::string& Body() const { return body; }
  size_t sink = 0;

 private:
  LeanCipher cipher;
  std::string service;
  uint64_t user;
  std::string answerHex;
  std::string text, body, plain;  // reused buffers
  LeanReader reader;
};

// What an idle Update must do at least: try the dispatch lock, look at the earliest deadline
// (none is pending), look at an empty callback queue under its lock, and answer whether the
// connection stands.
class IdlePoll {
 public:
  int32_t Poll() {
    if (dispatch.try_lock()) {
      const uint32_t deadline = earliest.load(std::memory_order_relaxed);
      if (deadline != Platform::kNoDeadline && Platform::DeadlinePassed(deadline)) ++expired;
      dispatch.unlock();
    }
    {
      std::lock_guard<std::mutex> guard(queue);
      if (!callbacks.empty()) callbacks.pop_front();
    }
    return connected.load(std::memory_order_relaxed) ? 0 : -1;
  }

 private:
  std::mutex dispatch, queue;
  std::atomic<uint32_t> earliest{Platform::kNoDeadline};
  std::deque<void*> callbacks;
  std::atomic<bool> connected{true};
  uint32_t expired = 0;
};

// Counts the IGOEvent payloads delivered into the callback.
struct FloodCounter {
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> wrong{0};
};

int32_t CountEvent(uint32_t eventId, void* context, void* data, uint32_t count) {
  auto* counter = static_cast<FloodCounter*>(context);
  if (eventId != VELMAR_EVENT_IGO || data == nullptr || count != 1 ||
      *static_cast<uint32_t*>(data) != 1) {
    counter->wrong.fetch_add(1, std::memory_order_relaxed);
  }
  counter->delivered.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Counts the IGOEvent payloads delivered into the callback of a flood whose events alternate
// between "UP" and "DOWN", starting with "UP": an event lost, doubled or delivered out of its
// place breaks the alternation.
struct AlternationCounter {
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> outOfOrder{0};
};

int32_t CountAlternation(uint32_t eventId, void* context, void* data, uint32_t count) {
  auto* counter = static_cast<AlternationCounter*>(context);
  const uint64_t index = counter->delivered.load(std::memory_order_relaxed);
  const uint32_t expected = index % 2 == 0 ? 1 : 0;
  if (eventId != VELMAR_EVENT_IGO || data == nullptr || count != 1 ||
      *static_cast<uint32_t*>(data) != expected) {
    counter->outOfOrder.fetch_add(1, std::memory_order_relaxed);
  }
  counter->delivered.store(index + 1, std::memory_order_relaxed);
  return 0;
}

class Bench {
 public:
  Bench(Settings settings, fs::path outDir) : s(settings), out(std::move(outDir)) {}
  int Run();

 private:
  bool Prepare();
  void PrepareSizes();
  int Profile();
  void RoundTrips();
  void Codec();
  void IdleUpdate();
  void Flood();
  void FramesUnderFlood();
  void StartupInFreshProcess();
  void Instances();
  bool Call(VelmarSDK* sdk, const SizeCase& size, std::vector<char>& buffer, std::string* error);
  size_t AddRow(const std::string& id, const std::string& figure, const std::string& anchor,
                const std::string& unit, Goal goal);
  Row& row(size_t index) { return report.rows[index]; }
  void Fail(size_t index, const std::string& why) {
    if (row(index).failure.empty()) row(index).failure = why;
  }
  std::string Service(int32_t facility) const { return scenario.services[facility]; }
  // The raw round trip of the SetPresence frames pinned on two CPUs: median of n, in µs.
  double RawSmall(int n);
  // n raw round trips of size's frames placed so, appended to samples in µs; the calling
  // thread is unpinned again after. False when the connection failed.
  bool RawSamples(const SizeCase& size, Placement placement, int n, std::vector<double>& samples);

  Settings s;
  fs::path out;
  Report report;
  std::unique_ptr<Testing::ClientRecord> record;
  Client::Scenario scenario;
  std::unique_ptr<Client::DesktopClient> client;
  std::unique_ptr<LeanPeer> peer;
  std::unique_ptr<RawPingPong> raw = std::make_unique<RawPingPong>();
  VelmarSDK* lean = nullptr;        // the instance connected to the lean peer (the current one)
  VelmarSDK* substitute = nullptr;  // the instance connected to the substitute client
  size_t leanSession = 0;           // the lean peer's connection of lean
  uint32_t seed = 0;                // the message seed of lean's connection
  std::vector<SizeCase> sizes;
  std::vector<char> buffer;  // GetGameInfoSync's output
  std::string setupFailure;
};

size_t Bench::AddRow(const std::string& id, const std::string& figure, const std::string& anchor,
                     const std::string& unit, Goal goal) {
  Row r;
  r.id = id;
  r.figure = figure;
  r.anchorName = anchor;
  r.unit = unit;
  r.goalKind = goal.kind;
  r.goal = goal.value;
  r.goalText = goal.text;
  report.Add(std::move(r));
  return report.rows.size() - 1;
}

bool Bench::Prepare() {
  // The running check looks for the client's file name: this program is the running client.
  record = std::make_unique<Testing::ClientRecord>();
  record->Set(fs::path("/nowhere") / Testing::CurrentProgramName());

  scenario = Client::DefaultScenario();
  scenario.timeline.clear();
  PrepareSizes();

  Client::ClientOptions options;
  options.log = [](const std::string&) {};
  options.record = false;
  client = std::make_unique<Client::DesktopClient>(scenario, options);
  std::string error;
  if (!client->Start(&error)) {
    setupFailure = "the substitute client did not start: " + error;
    return false;
  }
  PeerScript script;
  for (size_t i = 0; i < script.services.size(); ++i) script.services[i] = scenario.services[i];
  script.profile = scenario.profile;
  script.gameInfo = scenario.gameInfo;
  script.clientVersion = scenario.clientVersion;
  peer = std::make_unique<LeanPeer>(script);
  if (!peer->Start()) {
    setupFailure = "the lean peer did not start";
    return false;
  }
  if (!raw->Start()) {
    setupFailure = "the raw ping-pong did not connect";
    return false;
  }

  // The substitute client's instance first, so that the lean peer's is the current one that
  // the entry points (Update, event subscriptions) use.
  VelmarStartupResultT result{};
  VelmarErrorT code = VelmarStartup(kStartFlags, client->Port(), &kParams, &result);
  substitute = static_cast<VelmarSDK*>(result.Instance);
  if (code != VELMAR_SUCCESS || substitute == nullptr) {
    setupFailure = "VelmarStartup against the substitute client gave " + std::to_string(code);
    return false;
  }
  leanSession = peer->SessionCount();
  result = VelmarStartupResultT{};
  code = VelmarStartup(kStartFlags, peer->Port(), &kParams, &result);
  lean = static_cast<VelmarSDK*>(result.Instance);
  if (code != VELMAR_SUCCESS || lean == nullptr || VelmarSDK::Current() != lean) {
    setupFailure = "VelmarStartup against the lean peer gave " + std::to_string(code);
    return false;
  }
  seed = lean->Connection().GetSeed();
  if (seed != peer->Seed(leanSession)) {
    setupFailure = "the SDK and the lean peer derived different message seeds";
    return false;
  }
  return true;
}

void Bench::PrepareSizes() {
  const std::string sdkService = Service(kFacilitySdk);
  const std::string presenceService = Service(kFacilityPresence);
  const LSXCipher cipher(0x3132);  // frame sizes do not depend on the key
  const auto frame = [&cipher](const std::string& text) { return cipher.Encrypt(text).size() + 1; };

  SizeCase small;
  {
    lsx::SetPresenceT request;
    request.UserId = scenario.profile.UserId;
    request.Presence = kInGame;
    request.RichPresence = kRichPresence;
    small.requestFrame = frame(lsx::BuildRequestXml(request, presenceService, kTypicalId));
    lsx::ErrorSuccessT answer;
    small.answerFrame = frame(lsx::BuildResponseXml(answer, presenceService, kTypicalId));
    small.iterations = s.rtt[0];
  }
  small.name = KiB(small.answerFrame);
  sizes.push_back(small);

  // GetGameInfo answers whose frames come to 4 KiB and 64 KiB.
  const std::pair<int32_t, size_t> large[] = {{8, 4096}, {7, 65536}};
  for (size_t i = 0; i < std::size(large); ++i) {
    SizeCase size;
    size.gameInfoId = large[i].first;
    lsx::GetGameInfoResponseT empty;
    const size_t overhead = lsx::BuildResponseXml(empty, sdkService, kTypicalId).size();
    size.expected = Filler(large[i].second / 2 - 16 - overhead);
    scenario.gameInfo[size.gameInfoId] = size.expected;
    lsx::GetGameInfoT request;
    request.GameInfoId = size.gameInfoId;
    size.requestFrame = frame(lsx::BuildRequestXml(request, sdkService, kTypicalId));
    lsx::GetGameInfoResponseT answer;
    answer.GameInfo = size.expected;
    size.answerFrame = frame(lsx::BuildResponseXml(answer, sdkService, kTypicalId));
    size.iterations = s.rtt[i + 1];
    size.name = KiB(size.answerFrame);
    sizes.push_back(size);
  }
  buffer.resize(sizes.back().expected.size() + 16);
}

bool Bench::Call(VelmarSDK* sdk, const SizeCase& size, std::vector<char>& answer,
                 std::string* error) {
  if (size.gameInfoId < 0) {
    const VelmarErrorT code =
        sdk->SetPresence(sdk->GetDefaultUser(), kInGame, kRichPresence, "", "");
    if (code != VELMAR_SUCCESS && error != nullptr) {
      *error = "SetPresence gave " + std::to_string(code);
    }
    return code == VELMAR_SUCCESS;
  }
  // A buffer just larger than the answer: the call clears what the answer leaves free.
  uint32_t length = static_cast<uint32_t>(size.expected.size() + 1);
  const VelmarErrorT code =
      sdk->GetGameInfoSync(static_cast<uint32_t>(size.gameInfoId), answer.data(), &length);
  if (code != VELMAR_SUCCESS) {
    if (error != nullptr) *error = "GetGameInfoSync gave " + std::to_string(code);
    return false;
  }
  return true;
}

bool Bench::RawSamples(const SizeCase& size, Placement placement, int n,
                       std::vector<double>& samples) {
  raw->SetFrames(size.requestFrame, size.answerFrame);
  bool ok = raw->Place(placement);
  for (int i = 0; i < n && ok; ++i) {
    const int64_t took = raw->RoundTrip();
    ok = took >= 0;
    if (ok) samples.push_back(static_cast<double>(took) / 1000);
  }
  return raw->Place(Placement::kUnpinned) && ok;
}

double Bench::RawSmall(int n) {
  std::vector<double> samples;
  raw->ChooseCpus();
  if (!RawSamples(sizes[0], Placement::kTwoCpus, n, samples)) return kNoValue;
  return Median(samples);
}

void Bench::RoundTrips() {
  // Goals by frame size and peer: natively the small answer against each peer, none for
  // 4 KiB, and 3× for 64 KiB against either; the Windows DLL's small one against the lean peer.
  // The anchor is raw ping-pong pinned on two CPUs: the SDK's threads run where the scheduler
  // puts them, and a game's process cannot pin them.
  constexpr Goal kRatio3{GoalKind::kRatioAtMost, 3.0, "≤ 3×"};
  const Goal kGoals[][2] = {
      {PlatformGoal({GoalKind::kRatioAtMost, 1.8, "≤ 1.8×"}, {GoalKind::kRatioAtMost, 2.0, "≤ 2×"}),
       PlatformGoal({GoalKind::kRatioAtMost, 2.2, "≤ 2.2×"}, kNoGoal)},
      {kNoGoal, kNoGoal},
      {PlatformGoal(kRatio3, kNoGoal), PlatformGoal(kRatio3, kNoGoal)}};
  static constexpr const char* kIds[] = {"small", "4k", "64k"};
  const std::string anchorName = std::string("raw ping-pong ") + PlacementName(Placement::kTwoCpus);
  for (size_t i = 0; i < sizes.size(); ++i) {
    SizeCase& size = sizes[i];
    const std::string request = i == 0 ? "`SetPresence`" : "`GetGameInfoSync`";
    const std::string figure = "sync round trip " + request + ", answer " + size.name;
    size.leanRow = AddRow(std::string("rtt_") + kIds[i] + "_lean", figure + ", lean peer",
                          anchorName, "µs", kGoals[i][0]);
    size.clientRow = AddRow(std::string("rtt_") + kIds[i] + "_client",
                            figure + ", substitute client", anchorName, "µs", kGoals[i][1]);
  }
  // The raw ping-pong of the small frames in its other placements, against the pinned pair.
  const size_t floorRow = AddRow("raw_one_cpu",
                                 "raw ping-pong, answer " + sizes[0].name + ", " +
                                     PlacementName(Placement::kOneCpu) + " (the floor)",
                                 anchorName, "µs", kNoGoal);
  const size_t unpinnedRow =
      AddRow("raw_unpinned",
             "raw ping-pong, answer " + sizes[0].name + ", " + PlacementName(Placement::kUnpinned),
             anchorName, "µs", kNoGoal);
  const size_t cpuRow = AddRow("cpu_per_rtt", "CPU per round trip, all SDK threads (lean peer)",
                               anchorName + ", both threads", "µs", kNoGoal);
  const size_t wakeRow = AddRow("wakeups_per_rtt",
                                "threads woken per round trip (voluntary context switches, "
                                "peer included)",
                                anchorName, "", kNoGoal);

  // Where the CPU clock advances in coarse steps (Windows counts in scheduler ticks), a block
  // must be long enough for its figure to mean something.
  const double cpuStep = CpuClockStep();
  std::vector<std::vector<double>> all(sizes.size() * 3);
  const auto sample = [&](size_t index, std::vector<double>& samples, VelmarSDK* sdk, int n) {
    std::string error;
    for (int k = 0; k < n; ++k) {
      const int64_t start = NowNs();
      const bool ok = Call(sdk, sizes[index], buffer, &error);
      const int64_t took = NowNs() - start;
      if (!ok) return error;
      if (sizes[index].gameInfoId >= 0 && std::memcmp(buffer.data(), sizes[index].expected.data(),
                                                      sizes[index].expected.size()) != 0) {
        return std::string("GetGameInfoSync returned another text");
      }
      samples.push_back(static_cast<double>(took) / 1000);
    }
    return std::string();
  };

  const auto rawFailed = [&] {
    for (const SizeCase& size : sizes) {
      Fail(size.leanRow, "the raw ping-pong failed");
      Fail(size.clientRow, "the raw ping-pong failed");
    }
  };
  Progress("warming up");
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<double> ignored;
    if (!RawSamples(sizes[i], Placement::kTwoCpus, s.warmup, ignored)) rawFailed();
    if (const std::string e = sample(i, ignored, lean, s.warmup); !e.empty())
      Fail(sizes[i].leanRow, e);
    if (const std::string e = sample(i, ignored, substitute, s.warmup); !e.empty()) {
      Fail(sizes[i].clientRow, e);
    }
  }

  nlohmann::json placements = nlohmann::json::array();
  for (int round = 0; round < s.rounds; ++round) {
    Progress("round trips, round " + std::to_string(round + 1) + " of " + std::to_string(s.rounds));
    raw->ChooseCpus();
    nlohmann::json roundPlacements;
    for (size_t i = 0; i < sizes.size(); ++i) {
      SizeCase& size = sizes[i];
      std::vector<double> rawSamples, leanSamples, clientSamples, oneCpuSamples, unpinnedSamples;
      for (int block = 0; block < s.blocks; ++block) {
        if (!RawSamples(size, Placement::kTwoCpus, size.iterations, rawSamples) ||
            !RawSamples(size, Placement::kOneCpu, size.iterations, oneCpuSamples) ||
            !RawSamples(size, Placement::kUnpinned, size.iterations, unpinnedSamples)) {
          rawFailed();
        }
        if (row(size.leanRow).failure.empty()) {
          if (const std::string e = sample(i, leanSamples, lean, size.iterations); !e.empty()) {
            Fail(size.leanRow, e);
          }
        }
        if (row(size.clientRow).failure.empty()) {
          if (const std::string e = sample(i, clientSamples, substitute, size.iterations);
              !e.empty()) {
            Fail(size.clientRow, e);
          }
        }
      }
      for (auto [index, samples] :
           {std::pair{size.leanRow, &leanSamples}, std::pair{size.clientRow, &clientSamples}}) {
        row(index).values.push_back(Median(*samples));
        row(index).valueP99s.push_back(Quantile(*samples, 0.99));
        row(index).anchors.push_back(Median(rawSamples));
        row(index).anchorP99s.push_back(Quantile(rawSamples, 0.99));
      }
      roundPlacements[size.name] = {{"two_cpus_us", Median(rawSamples)},
                                    {"one_cpu_us", Median(oneCpuSamples)},
                                    {"unpinned_us", Median(unpinnedSamples)}};
      if (i == 0) {
        for (auto [index, samples] :
             {std::pair{floorRow, &oneCpuSamples}, std::pair{unpinnedRow, &unpinnedSamples}}) {
          row(index).values.push_back(Median(*samples));
          row(index).valueP99s.push_back(Quantile(*samples, 0.99));
          row(index).anchors.push_back(Median(rawSamples));
          row(index).anchorP99s.push_back(Quantile(rawSamples, 0.99));
        }
      }
      all[3 * i].insert(all[3 * i].end(), rawSamples.begin(), rawSamples.end());
      all[3 * i + 1].insert(all[3 * i + 1].end(), leanSamples.begin(), leanSamples.end());
      all[3 * i + 2].insert(all[3 * i + 2].end(), clientSamples.begin(), clientSamples.end());
    }

    // CPU and wake-ups of one block of SetPresence round trips against the lean peer, and of
    // the same number of raw ones.
    const int n = sizes[0].iterations * s.blocks;
    peer->SetAccounting(true);
    std::string error;
    // The peer stamps its CPU time after it has answered, so the answer to one call can arrive
    // before that call's stamp. Once a second call has returned, the first one's stamp, taken
    // with accounting on, has been written: the starting figure is at most one answer behind.
    Call(lean, sizes[0], buffer, &error);
    Call(lean, sizes[0], buffer, &error);
    const double peer0 = peer->CpuSeconds(), cpu0 = ProcessCpuSeconds();
    const int64_t woken0 = VoluntaryContextSwitches();
    bool ok = true;
    for (int k = 0; k < n && ok; ++k) ok = Call(lean, sizes[0], buffer, &error);
    const double peer1 = peer->CpuSeconds(), cpu1 = ProcessCpuSeconds();
    const int64_t woken1 = VoluntaryContextSwitches();
    peer->SetAccounting(false);
    raw->SetFrames(sizes[0].requestFrame, sizes[0].answerFrame);
    if (!raw->Place(Placement::kTwoCpus)) rawFailed();
    const double rawCpu0 = ProcessCpuSeconds();
    const int64_t rawWoken0 = VoluntaryContextSwitches();
    for (int k = 0; k < n; ++k) raw->RoundTrip();
    const double rawCpu1 = ProcessCpuSeconds();
    const int64_t rawWoken1 = VoluntaryContextSwitches();
    if (!raw->Place(Placement::kUnpinned)) rawFailed();
    placements.push_back(roundPlacements);
    if (!ok) {
      Fail(cpuRow, error);
      Fail(wakeRow, error);
    }
    if (cpuStep <= 0) {
      row(cpuRow).unavailable = "the process's CPU clock does not advance here";
    } else if (std::min(cpu1 - cpu0, rawCpu1 - rawCpu0) < 50 * cpuStep) {
      row(cpuRow).unavailable =
          "the CPU clock is too coarse for " + std::to_string(n) + " round trips";
    } else {
      row(cpuRow).values.push_back(((cpu1 - cpu0) - (peer1 - peer0)) * 1e6 / n);
      row(cpuRow).anchors.push_back((rawCpu1 - rawCpu0) * 1e6 / n);
    }
    if (woken0 < 0) {
      row(wakeRow).unavailable = "the system does not count context switches";
    } else {
      row(wakeRow).values.push_back(static_cast<double>(woken1 - woken0) / n);
      row(wakeRow).anchors.push_back(static_cast<double>(rawWoken1 - rawWoken0) / n);
    }
  }
  row(cpuRow).note = "the process's CPU time less the lean peer's threads";
  row(floorRow).note = "a receive often finds its data without sleeping";
  row(unpinnedRow).note = "either placement, as the scheduler chooses";
  report.details["raw_placements"] = placements;

  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string panel =
        "answer " + sizes[i].name + " (request " + KiB(sizes[i].requestFrame) + ")";
    report.distributions.push_back({panel, anchorName, all[3 * i]});
    report.distributions.push_back({panel, "SDK, lean peer", all[3 * i + 1]});
    report.distributions.push_back({panel, "SDK, substitute client", all[3 * i + 2]});
  }
}

void Bench::Codec() {
  const size_t index =
      AddRow("codec_cpu",
             "library CPU per round trip (build+print+encrypt, decrypt+parse+read), "
             "one thread, warm",
             "lean codec", "µs", PlatformGoal({GoalKind::kValueAtMost, 1.5, "≤ 1.5 µs"}, kNoGoal));
  const std::string service = Service(kFacilityPresence);
  const uint64_t user = lean->GetDefaultUser();
  lsx::ErrorSuccessT answer;
  const std::string answerHex =
      LSXCipher(seed).Encrypt(lsx::BuildResponseXml(answer, service, kTypicalId));
  LibraryRoundTrip library(lean, seed, service, answerHex);
  LeanCodecRoundTrip leanCodec(seed, service, user, answerHex);

  // The anchor must do the same work: the same request bytes, the same ciphertext, the same
  // answer read.
  if (LibraryRoundTrip::Print(service, user, kTypicalId) != leanCodec.Request(kTypicalId)) {
    Fail(index, "the lean codec prints another request than the library");
    return;
  }
  // Far above the ids the instance gives its own requests.
  uint64_t id = uint64_t{1} << 40;
  if (library.RoundTrip(id++, false) != 0 || library.RoundTrip(id++, true) != 0 ||
      leanCodec.RoundTrip(kTypicalId) != 0) {
    Fail(index, "an answer did not read as success");
    return;
  }
  if (LSXCipher(seed).Encrypt(LibraryRoundTrip::Print(service, user, kTypicalId)) !=
      leanCodec.Body()) {
    Fail(index, "the lean codec enciphers differently from the library");
    return;
  }
  Progress("codec");
  for (int k = 0; k < s.codecOps; ++k) {
    library.RoundTrip(id++, false);
    leanCodec.RoundTrip(id++);
  }
  std::vector<double> codecOnly;
  for (int round = 0; round < s.rounds; ++round) {
    std::vector<double> libraryBlocks, codecBlocks, leanBlocks;
    for (int block = 0; block < s.blocks; ++block) {
      int32_t failures = 0;
      int64_t start = NowNs();
      for (int k = 0; k < s.codecOps; ++k) failures += library.RoundTrip(id++, false) != 0;
      libraryBlocks.push_back(static_cast<double>(NowNs() - start) / 1000 / s.codecOps);
      start = NowNs();
      for (int k = 0; k < s.codecOps; ++k) failures += leanCodec.RoundTrip(id++) != 0;
      leanBlocks.push_back(static_cast<double>(NowNs() - start) / 1000 / s.codecOps);
      start = NowNs();
      for (int k = 0; k < s.codecOps; ++k) failures += library.RoundTrip(id++, true) != 0;
      codecBlocks.push_back(static_cast<double>(NowNs() - start) / 1000 / s.codecOps);
      if (failures != 0) Fail(index, "an answer did not read as success");
    }
    row(index).values.push_back(Median(libraryBlocks));
    row(index).anchors.push_back(Median(leanBlocks));
    codecOnly.push_back(Median(codecBlocks));
  }
  row(index).note =
      "codec alone " + Format(Median(codecOnly)) + " µs; the rest: request handler, table, reports";
  report.details["codec_cpu"]["codec_alone_us"] = codecOnly;
  report.details["codec_cpu"]["sink"] = library.sink + leanCodec.sink;
}

void Bench::IdleUpdate() {
  const size_t index = AddRow("idle_update", "idle `VelmarUpdate`", "idle poll", "ns",
                              {GoalKind::kValueAtMost, 50, "≤ 50 ns"});
  IdlePoll poll;
  Progress("idle Update");
  for (int k = 0; k < s.idleCalls / 10; ++k) {
    VelmarUpdate();
    poll.Poll();
  }
  for (int round = 0; round < s.rounds; ++round) {
    std::vector<double> update, anchor;
    for (int block = 0; block < s.blocks; ++block) {
      VelmarErrorT results = 0;
      int64_t start = NowNs();
      for (int k = 0; k < s.idleCalls; ++k) results |= VelmarUpdate();
      update.push_back(static_cast<double>(NowNs() - start) / s.idleCalls);
      int32_t polled = 0;
      start = NowNs();
      for (int k = 0; k < s.idleCalls; ++k) polled |= poll.Poll();
      anchor.push_back(static_cast<double>(NowNs() - start) / s.idleCalls);
      if (results != VELMAR_SUCCESS || polled != 0) Fail(index, "an Update did not succeed");
    }
    row(index).values.push_back(Median(update));
    row(index).anchors.push_back(Median(anchor));
  }
}

void Bench::Flood() {
  const size_t index = AddRow("event_flood", "event flood delivered into `Update` callbacks",
                              "raw stream with lean decoding", "k events/s",
                              PlatformGoal({GoalKind::kValueAtLeast, 500, "≥ 500 k/s"},
                                           {GoalKind::kRatioAtLeast, 0.5, "≥ 0.5×"}));
  const std::string sender = Service(kFacilityIgoEvent);
  lsx::IGOEventT event;
  event.State = 1;
  const std::string text = lsx::BuildEventXml(event, sender);
  std::string frame = LSXCipher(seed).Encrypt(text);
  frame.push_back('\0');
  constexpr int kChunkFrames = 256;
  std::string chunk;
  for (int k = 0; k < kChunkFrames; ++k) chunk += frame;

  FloodCounter counter;
  if (VelmarRegisterEventCallback(VELMAR_EVENT_IGO, CountEvent, &counter) != VELMAR_SUCCESS) {
    Fail(index, "the event subscription failed");
    return;
  }
  // The anchor decodes each frame as the least work the protocol allows: hexadecimal, AES,
  // padding, the event read by parsing in place; none of the library's code.
  LeanCipher leanCipher(seed);
  LeanReader reader;
  std::string plain;
  const auto leanDecode = [&](std::string_view hex) -> bool {
    uint32_t state = 0;
    return leanCipher.Decrypt(hex, plain) &&
           reader.ReadIgoEvent(plain.data(), sender.c_str(), state) && state == 1;
  };
  const std::string_view hex(frame.data(), frame.size() - 1);

  const int n = s.floodEvents;
  const int chunks = std::max(1, n / kChunkFrames);
  const int window = std::min(n, 20000);
  std::vector<double> leanRates;
  for (int round = 0; round < s.rounds; ++round) {
    Progress("event flood, round " + std::to_string(round + 1) + " of " + std::to_string(s.rounds));
    const double anchorRate = RawStreamRate(chunk, chunks, leanDecode) / 1000;
    int64_t start = NowNs();
    bool decoded = true;
    for (int k = 0; k < n; ++k) decoded = leanDecode(hex) && decoded;
    leanRates.push_back(n / (static_cast<double>(NowNs() - start) * 1e-9) / 1000);
    if (!decoded || anchorRate <= 0) {
      Fail(index, "the raw stream failed or an event frame did not decode");
      return;
    }

    counter.delivered = 0;
    counter.wrong = 0;
    std::atomic<bool> writeFailed{false};
    start = NowNs();
    std::thread feeder([&] {
      int sent = 0;
      while (sent < n) {
        if (sent - static_cast<int>(counter.delivered.load()) > window) {
          std::this_thread::sleep_for(std::chrono::microseconds(20));
          continue;
        }
        const int count = std::min(kChunkFrames, n - sent);
        if (!peer->Write(leanSession, chunk.data(), frame.size() * count)) {
          writeFailed = true;
          return;
        }
        sent += count;
      }
    });
    const int64_t deadline = start + 120 * 1000000000ll;
    while (counter.delivered.load() < static_cast<uint64_t>(n) && !writeFailed.load() &&
           NowNs() < deadline) {
      VelmarUpdate();
    }
    const int64_t took = NowNs() - start;
    feeder.join();
    if (counter.delivered.load() != static_cast<uint64_t>(n) || counter.wrong.load() != 0) {
      Fail(index, std::to_string(counter.delivered.load()) + " of " + std::to_string(n) +
                      " events delivered, " + std::to_string(counter.wrong.load()) + " wrong");
      break;
    }
    row(index).values.push_back(n / (static_cast<double>(took) * 1e-9) / 1000);
    row(index).anchors.push_back(anchorRate);
  }
  VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, CountEvent, &counter);
  row(index).note = "lean decoding alone, no socket " + Format(Median(leanRates)) + " k/s";
  report.details["event_flood"]["lean_decode_k_per_s"] = leanRates;
  report.details["event_flood"]["frame_bytes"] = frame.size();
}

void Bench::FramesUnderFlood() {
  const uint32_t budgetUs = lean->UpdateBudget();
  const size_t index = AddRow(
      "update_frames", "`Update` at 60 Hz under a full-speed event flood: p99.9 of its duration",
      "the frame budget", "µs",
      PlatformGoal({GoalKind::kValueAtMost, 250, "≤ 250 µs"},
                   {GoalKind::kValueAtMost, 500, "≤ 500 µs"}));
  const std::string sender = Service(kFacilityIgoEvent);
  // Chunks of frames alternating "UP" and "DOWN"; an even number, so every chunk starts with
  // "UP".
  constexpr int kChunkFrames = 256;
  std::string chunk;
  for (int k = 0; k < kChunkFrames; ++k) {
    lsx::IGOEventT event;
    event.State = k % 2 == 0 ? 1 : 0;
    chunk += LSXCipher(seed).Encrypt(lsx::BuildEventXml(event, sender));
    chunk.push_back('\0');
  }
  AlternationCounter counter;
  if (VelmarRegisterEventCallback(VELMAR_EVENT_IGO, CountAlternation, &counter) != VELMAR_SUCCESS) {
    Fail(index, "the event subscription failed");
    return;
  }
  constexpr int64_t kFrameNs = 1000000000 / 60;
  std::vector<double> all;  // every frame's Update, µs
  std::vector<double> rates;
  for (int round = 0; round < s.rounds; ++round) {
    Progress("Update at 60 Hz under a flood, round " + std::to_string(round + 1) + " of " +
             std::to_string(s.rounds));
    counter.delivered = 0;
    counter.outOfOrder = 0;
    std::atomic<bool> stop{false}, writeFailed{false}, fed{false};
    std::atomic<uint64_t> sent{0};
    // As fast as the SDK reads: once its backlog is at the cap it stops reading, and the
    // writes wait for the socket.
    std::thread feeder([&] {
      while (!stop.load()) {
        if (!peer->Write(leanSession, chunk.data(), chunk.size())) {
          writeFailed = true;
          break;
        }
        sent += kChunkFrames;
      }
      fed = true;
    });
    // The flood has filled the backlog before the frames are timed.
    const int64_t filled = NowNs() + 200000000;
    while (NowNs() < filled && !writeFailed.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<double> durations;
    const int frames = 60 * s.frameSeconds;
    const uint64_t before = counter.delivered.load();
    const int64_t start = NowNs();
    for (int frame = 0; frame < frames && !writeFailed.load(); ++frame) {
      std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
          std::chrono::nanoseconds(start + frame * kFrameNs)));
      const int64_t begun = NowNs();
      VelmarUpdate();
      durations.push_back(static_cast<double>(NowNs() - begun) / 1000);
    }
    const double seconds = static_cast<double>(NowNs() - start) * 1e-9;
    const uint64_t during = counter.delivered.load() - before;
    // The rest of the flood is delivered, untimed, and counted.
    stop = true;
    const int64_t deadline = NowNs() + 120 * 1000000000ll;
    while ((!fed.load() || counter.delivered.load() < sent.load()) && NowNs() < deadline) {
      VelmarUpdate();
    }
    if (!fed.load()) writeFailed = true;  // the SDK stopped reading: the feeder ends on close
    feeder.join();
    if (writeFailed.load() || counter.delivered.load() != sent.load() ||
        counter.outOfOrder.load() != 0) {
      Fail(index, std::to_string(counter.delivered.load()) + " of " + std::to_string(sent.load()) +
                      " events delivered, " + std::to_string(counter.outOfOrder.load()) +
                      " out of order" + (writeFailed.load() ? ", a write failed" : ""));
      break;
    }
    row(index).values.push_back(Quantile(durations, 0.999));
    row(index).anchors.push_back(budgetUs);
    rates.push_back(static_cast<double>(during) / seconds / 1000);
    all.insert(all.end(), durations.begin(), durations.end());
  }
  VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, CountAlternation, &counter);
  if (budgetUs == 0) row(index).unavailable = "this build sets no frame budget";
  row(index).note = "all frames: p50 " + Format(Quantile(all, 0.5)) + ", p99 " +
                    Format(Quantile(all, 0.99)) + ", p99.9 " + Format(Quantile(all, 0.999)) +
                    ", max " + Format(Quantile(all, 1.0)) + " µs; " + Format(Median(rates)) +
                    " k events/s delivered, every one in order";
  report.details["update_frames"] = {
      {"budget_us", budgetUs},           {"frames", all.size()},
      {"p50_us", Quantile(all, 0.5)},    {"p99_us", Quantile(all, 0.99)},
      {"p999_us", Quantile(all, 0.999)}, {"max_us", Quantile(all, 1.0)},
      {"k_events_per_s", rates}};
}

void Bench::StartupInFreshProcess() {
  const size_t index = AddRow(
      "startup", "`Startup` to true against a ready client, fresh process",
      std::to_string(kStartupRoundTrips) + " raw round trips " + PlacementName(Placement::kTwoCpus),
      "ms",
      PlatformGoal({GoalKind::kValueAtMost, 3, "≤ 3 ms"}, {GoalKind::kRatioAtMost, 3, "≤ 3×"}));
  const size_t memory =
      AddRow("memory_private",
             "private memory added by loading and starting the library "
             "(anonymous pages, copies on write included)",
             "", "MiB", PlatformGoal({GoalKind::kValueAtMost, 1, "≤ 1 MiB"}, kNoGoal));
  // The bridge always connects to the default port. This program stands for the running
  // client, and announces itself as the client program does.
  Client::ClientOptions options;
  options.port = VelmarSDK::kDefaultPort;
  options.log = [](const std::string&) {};
  options.record = false;
  options.announce = true;
  Client::DesktopClient ready(scenario, options);
  std::string error;
  if (!ready.Start(&error)) {
    Fail(index, "no client on port " + std::to_string(VelmarSDK::kDefaultPort) + ": " + error);
    Fail(memory, row(index).failure);
    return;
  }
  const fs::path folder = ExecutablePath().parent_path();
  const fs::path probe = folder / ("velmar-bench-probe" + ExecutablePath().extension().string());
#if defined(VELMAR_BENCH_SHIPPED_LIBRARY)
  const fs::path library =
      folder / VELMAR_BENCH_SHIPPED_LIBRARY / Platform::SharedLibraryFileName("VelmarBridge");
#else
  const fs::path library = folder / Platform::SharedLibraryFileName("VelmarBridge");
#endif
  const fs::path resultFile = out / "startup-probe.json";
  nlohmann::json sharedAdded;
  for (int round = 0; round < s.rounds; ++round) {
    Progress("start-up in a fresh process, round " + std::to_string(round + 1) + " of " +
             std::to_string(s.rounds));
    const double roundTrip = RawSmall(s.rtt[0] * s.blocks);
    std::error_code ignored;
    fs::remove(resultFile, ignored);
    const int status = RunProgram(probe, {library.string(), resultFile.string()}, kProbeTimeoutMs);
    std::ifstream in(resultFile);
    nlohmann::json result = nlohmann::json::parse(in, nullptr, false);
    if (status != 0 || result.is_discarded() || !result.value("started", false)) {
      Fail(index, "Startup in the fresh process did not return true (status " +
                      std::to_string(status) + ")");
      Fail(memory, row(index).failure);
      break;
    }
    row(index).values.push_back(result["startup_ms"].get<double>());
    row(index).anchors.push_back(kStartupRoundTrips * roundTrip / 1000);
    const nlohmann::json& before = result["memory_before"];
    const nlohmann::json& after = result["memory_after"];
    if (!after.value("available", false)) {
      row(memory).unavailable = "no memory figures on this system";
    } else {
      row(memory).values.push_back(
          (after["private"].get<double>() - before["private"].get<double>()) / (1 << 20));
      sharedAdded = nlohmann::json::object();
      sharedAdded["total"] =
          (after["shared"].get<double>() - before["shared"].get<double>()) / (1 << 20);
      for (const auto& [file, bytes] : after["shared_by_file"].items()) {
        const double added = bytes.get<double>() - before["shared_by_file"].value(file, 0.0);
        if (added >= 64 * 1024) sharedAdded["files"][file] = added / (1 << 20);
      }
      report.details["memory"]["source"] = after.value("source", "");
    }
    report.details["startup"]["load_ms"].push_back(result["load_ms"]);
  }
  ready.Stop();
  if (!sharedAdded.is_null()) {
    report.details["memory"]["shared_added_mib"] = sharedAdded;
    std::vector<std::pair<double, std::string>> files;
    for (const auto& [file, mib] : sharedAdded["files"].items()) {
      files.emplace_back(mib.get<double>(), file);
    }
    std::sort(files.rbegin(), files.rend());
    std::string note =
        "plus " + Format(sharedAdded["total"].get<double>()) + " MiB of shared file pages";
    for (size_t i = 0; i < files.size() && i < 3; ++i) {
      note += (i == 0 ? ": " : ", ") + files[i].second + " " + Format(files[i].first);
    }
    row(memory).note = note;
  }
}

void Bench::Instances() {
  const size_t four = AddRow("instances_4",
                             "4 SDK instances, one caller each: round trip ÷ one "
                             "instance",
                             "one instance", "µs", kNoGoal);
  const size_t sixteen =
      AddRow("instances_16",
             "16 SDK instances, one caller each: round trip "
             "÷ one instance",
             "one instance", "µs", PlatformGoal({GoalKind::kRatioAtMost, 1.3, "≤ 1.3×"}, kNoGoal));
  // The registry holds 16 instances: the two of the earlier measurements go first.
  VelmarShutdown();
  substitute->Release();
  lean = substitute = nullptr;

  std::vector<VelmarSDK*> instances;
  for (size_t i = 0; i < kMaxInstances; ++i) {
    VelmarStartupResultT result{};
    const VelmarErrorT code = VelmarStartup(kStartFlags, peer->Port(), &kParams, &result);
    if (code != VELMAR_SUCCESS || result.Instance == nullptr) {
      Fail(four, "instance " + std::to_string(i + 1) + " did not start: " + std::to_string(code));
      Fail(sixteen, row(four).failure);
      break;
    }
    instances.push_back(static_cast<VelmarSDK*>(result.Instance));
  }
  nlohmann::json perRound = nlohmann::json::array();
  for (int round = 0; round < s.rounds && instances.size() == kMaxInstances; ++round) {
    Progress("instances, round " + std::to_string(round + 1) + " of " + std::to_string(s.rounds));
    const double rawMedian = RawSmall(s.instanceCalls);
    std::map<size_t, std::pair<double, double>> measured;  // callers -> median, p99
    for (const size_t callers : {size_t{1}, size_t{4}, kMaxInstances}) {
      std::vector<std::vector<double>> samples(callers);
      std::vector<std::string> errors(callers);
      std::atomic<size_t> ready{0};
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (size_t t = 0; t < callers; ++t) {
        threads.emplace_back([&, t] {
          std::vector<char> answer(16);
          ready.fetch_add(1);
          while (!go.load()) std::this_thread::yield();
          for (int k = 0; k < s.instanceCalls; ++k) {
            const int64_t start = NowNs();
            if (!Call(instances[t], sizes[0], answer, &errors[t])) return;
            samples[t].push_back(static_cast<double>(NowNs() - start) / 1000);
          }
        });
      }
      while (ready.load() != callers) std::this_thread::yield();
      go = true;
      for (std::thread& thread : threads) thread.join();
      std::vector<double> merged;
      for (size_t t = 0; t < callers; ++t) {
        if (!errors[t].empty()) {
          Fail(four, errors[t]);
          Fail(sixteen, errors[t]);
        }
        merged.insert(merged.end(), samples[t].begin(), samples[t].end());
      }
      measured[callers] = {Median(merged), Quantile(merged, 0.99)};
    }
    for (auto [index, callers] : {std::pair{four, size_t{4}}, std::pair{sixteen, kMaxInstances}}) {
      row(index).values.push_back(measured[callers].first);
      row(index).valueP99s.push_back(measured[callers].second);
      row(index).anchors.push_back(measured[1].first);
      row(index).anchorP99s.push_back(measured[1].second);
    }
    perRound.push_back({{"raw_us", rawMedian},
                        {"one_us", measured[1].first},
                        {"four_us", measured[4].first},
                        {"sixteen_us", measured[kMaxInstances].first}});
  }
  for (VelmarSDK* instance : instances) instance->Release();
  report.details["instances"] = perRound;
  std::vector<double> oneRaw, sixteenRaw;
  for (const auto& entry : perRound) {
    oneRaw.push_back(entry["one_us"].get<double>() / entry["raw_us"].get<double>());
    sixteenRaw.push_back(entry["sixteen_us"].get<double>() / entry["raw_us"].get<double>());
  }
  if (!perRound.empty()) {
    row(sixteen).note = Format(Median(oneRaw)) + "× → " + Format(Median(sixteenRaw)) + "× raw";
  }
}

int Bench::Profile() {
  Progress("profiling " + s.profile + ", " + std::to_string(s.profileCount) + " times");
  std::string error;
  const int64_t start = NowNs();
  for (long long k = 0; k < s.profileCount; ++k) {
    if (s.profile == "rtt" && !Call(lean, sizes[0], buffer, &error)) {
      std::fprintf(stderr, "velmar-bench: %s\n", error.c_str());
      return 1;
    }
    if (s.profile == "idle" && VelmarUpdate() != VELMAR_SUCCESS) {
      std::fprintf(stderr, "velmar-bench: an Update did not succeed\n");
      return 1;
    }
  }
  std::printf("%s: %.1f ns each\n", s.profile.c_str(),
              static_cast<double>(NowNs() - start) / static_cast<double>(s.profileCount));
  return 0;
}

int Bench::Run() {
  report.machine = MachineDescription();
#if defined(NDEBUG)
  report.build = "optimised";
#else
  report.build = "debug";
#endif
  report.settings = s.Json();
  Progress("machine: " + report.machine);
  if (!Prepare()) {
    std::fprintf(stderr, "velmar-bench: %s\n", setupFailure.c_str());
    return 1;
  }
  if (s.updateBudgetUs >= 0) lean->SetUpdateBudget(static_cast<uint32_t>(s.updateBudgetUs));
  if (!s.profile.empty()) return Profile();
  if (s.Runs("roundtrips")) RoundTrips();
  if (s.Runs("codec")) Codec();
  if (s.Runs("idle")) IdleUpdate();
  if (s.Runs("flood")) Flood();
  if (s.Runs("frames")) FramesUnderFlood();
  if (s.Runs("startup")) StartupInFreshProcess();
  if (s.Runs("instances")) Instances();
  raw.reset();
  peer->Stop();
  client->Stop();

  std::printf("\n%s\n", report.Table().c_str());
  std::printf("Rounds: %d, interleaved; ratios are medians of per-round ratios. Machine: %s.%s\n",
              s.rounds, report.machine.c_str(),
              s.tiny ? " Tiny run: the figures mean nothing." : "");
  std::string plotNote;
  if (!report.Write(out, "velmar-bench", &plotNote)) {
    std::fprintf(stderr, "velmar-bench: the results could not be written to %s\n",
                 out.string().c_str());
    return 1;
  }
  std::printf("Results: %s\n%s\n", (out / "velmar-bench.json").string().c_str(), plotNote.c_str());
  bool failed = false;
  for (const Row& r : report.rows) {
    if (!r.failure.empty()) {
      std::fprintf(stderr, "velmar-bench: %s: %s\n", r.id.c_str(), r.failure.c_str());
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool tiny = false;
  int rounds = 0;
  std::vector<std::string> phases;
  std::string profile;
  long long profileCount = 0;
  int64_t updateBudgetUs = -1;
  fs::path out = ExecutablePath().parent_path().parent_path() / "bench-results";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--update-budget" && i + 1 < args.size()) {
      updateBudgetUs = std::max(0LL, std::atoll(args[++i].c_str()));
    } else if (args[i] == "--tiny") {
      tiny = true;
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      rounds = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--only" && i + 1 < args.size()) {
      std::string list = args[++i] + ",";
      for (size_t at = list.find(','); at != std::string::npos; at = list.find(',')) {
        if (at > 0) phases.push_back(list.substr(0, at));
        list.erase(0, at + 1);
      }
    } else if (args[i] == "--profile" && i + 2 < args.size() &&
               (args[i + 1] == "rtt" || args[i + 1] == "idle")) {
      profile = args[i + 1];
      profileCount = std::max(1LL, std::atoll(args[i + 2].c_str()));
      i += 2;
    } else {
      std::fprintf(stderr,
                   "usage: velmar-bench [--tiny] [--rounds N] [--out FOLDER] [--only PHASE,...]\n"
                   "                    [--update-budget MICROSECONDS]\n"
                   "       velmar-bench --profile rtt|idle N\n");
      return 2;
    }
  }
  Settings settings = tiny ? TinySettings() : Settings();
  if (rounds > 0) settings.rounds = rounds;
  for (const std::string& phase : phases) {
    if (!Settings().Runs(phase)) {
      std::fprintf(stderr,
                   "velmar-bench: no phase %s (roundtrips, codec, idle, flood, frames, "
                   "startup, instances)\n",
                   phase.c_str());
      return 2;
    }
  }
  if (!phases.empty()) settings.phases = phases;
  settings.profile = profile;
  settings.profileCount = profileCount;
  settings.updateBudgetUs = updateBudgetUs;
  std::error_code error;
  fs::create_directories(out, error);
  Bench bench(settings, out);
  return bench.Run();
}

}  // namespace
}  // namespace Velmar::Bench

int main(int argc, char** argv) { return Velmar::Bench::Main(argc, argv); }
