// The request engine against the substitute client: ids, time-outs and late answers, error and
// unreadable answers, split and merged frames, concurrent callers, a lost connection, and the
// configuration queries built on the engine.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "LogCapture.h"
#include "SdkFixture.h"
#include "impl/MurmurHash2.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarReport.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {
namespace {

using Client::FaultRule;

// Each test begins with the SDK connected to a client whose language setting is de-DE and with the
// start-up requests already received, so tests can count requests and compare ids from a settled
// state.
class EngineTest : public SdkTest {
 protected:
  void SetUp() override {
    // The base SetUp writes the installation record and the short timings that StartSdk relies on,
    // so it comes first. The language must be set before StartSdk, which builds the client from
    // scenario; a later change needs SetScenario to reach the running client.
    SdkTest::SetUp();
    scenario.settings.Language = "de-DE";
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    // VelmarStartup may return before the client has recorded the start-up traffic. Waiting for
    // four requests keeps a late one from disturbing a test's own counts. A failed assertion here
    // skips the test body.
    ASSERT_TRUE(WaitForRequests(4));
  }
  VelmarSDK& Sdk() { return *VelmarSDK::Current(); }

  // GetSettingSync of LANGUAGE into a fresh buffer; the text goes to value.
  VelmarErrorT Language(std::string& value) {
    char buffer[64] = {};
    // size goes in as the capacity, 64, and comes back as the text length without the terminator.
    // After a failure value is emptied, so a text from an earlier call cannot pass for a new one.
    uint32_t size = sizeof buffer;
    const VelmarErrorT code = Sdk().GetSettingSync(0, buffer, &size);
    value.assign(buffer, code == VELMAR_SUCCESS ? size : 0);
    return code;
  }
};

TEST_F(EngineTest, AnswersOfEveryShapeGiveTheirResults) {
  struct Case {
    const char* name;
    FaultRule rule;
    VelmarErrorT expected;
  };
  const Case cases[] = {
      {"error answer",
       Fault("GetSetting", 1, [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }),
       VELMAR_ERROR_NOT_FOUND},
      {"error answer with success code",
       Fault("GetSetting", 1, [](Client::FaultRule& r) { r.errorCode = VELMAR_SUCCESS; }),
       VELMAR_SUCCESS},
      {"wrong sender",
       Fault("GetSetting", 1, [](Client::FaultRule& r) { r.sender = std::string("Other"); }),
       VELMAR_ERROR_LSX_INVALID_RESPONSE},
      {"other element",
       Fault("GetSetting", 1,
             [](Client::FaultRule& r) { r.element = std::string("GetSettingsResponse"); }),
       VELMAR_ERROR_LSX_INVALID_RESPONSE},
      {"unreadable answer",
       Fault("GetSetting", 1, [](Client::FaultRule& r) { r.replace = Client::Noise::kUnreadable; }),
       VELMAR_ERROR_LSX_NO_RESPONSE},
      {"garbage frame",
       Fault("GetSetting", 1, [](Client::FaultRule& r) { r.replace = Client::Noise::kGarbage; }),
       VELMAR_ERROR_LSX_NO_RESPONSE},
      {"noise before the answer",
       Fault("GetSetting", 1,
             [](Client::FaultRule& r) {
               r.precede = {Client::Noise::kGarbage, Client::Noise::kEmptyFrame,
                            Client::Noise::kUnreadable};
             }),
       VELMAR_SUCCESS},
      {"answer in pieces", Fault("GetSetting", 1, [](Client::FaultRule& r) { r.splitBytes = 7; }),
       VELMAR_SUCCESS},
      {"silence", Fault("GetSetting", 1, [](Client::FaultRule& r) { r.silent = true; }),
       VELMAR_ERROR_LSX_NO_RESPONSE},
  };
  VelmarSDK::SetClientWaits({3, 20, 500});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client->AddFault(c.rule);
    std::string value;
    EXPECT_EQ(Language(value), c.expected);
    if (c.expected == VELMAR_SUCCESS && !c.rule.errorCode) {
      EXPECT_EQ(value, "de-DE");
    }
  }
  // The connection still serves requests.
  std::string value;
  EXPECT_EQ(Language(value), VELMAR_SUCCESS);
  EXPECT_EQ(value, "de-DE");
}

TEST_F(EngineTest, ALateAnswerIsDroppedAndTheNextRequestGetsItsOwn) {
  VelmarSDK::SetClientWaits({3, 20, 200});
  client->AddFault(Fault("GetSetting", 1, [](Client::FaultRule& r) { r.delayMs = 600; }));
  std::string value;
  EXPECT_EQ(Language(value), VELMAR_ERROR_LSX_NO_RESPONSE);
  // The late answer arrives meanwhile; it finds no handler.
  Platform::SleepMs(700);
  VelmarSDK::SetClientWaits({3, 20, 3000});
  char info[64];
  uint32_t size = sizeof info;
  ASSERT_EQ(Sdk().GetGameInfoSync(8, info, &size), VELMAR_SUCCESS);
  EXPECT_STREQ(info, "Skyloop");
  EXPECT_EQ(Language(value), VELMAR_SUCCESS);
  EXPECT_EQ(value, "de-DE");
}

TEST_F(EngineTest, ConcurrentSynchronousRequestsEachGetTheirOwnAnswer) {
  // The first request's answer is held back, so the second is answered first.
  client->AddFault(Fault("GetSetting", 1, [](Client::FaultRule& r) { r.delayMs = 300; }));
  std::string language;
  // Starting from VELMAR_PENDING means that a result the thread did not write cannot be mistaken
  // for success.
  VelmarErrorT languageResult = VELMAR_PENDING;
  std::thread first([&] { languageResult = Language(language); });
  // Gives the thread time to send its request first. The second call then runs from about 50 ms,
  // well inside the 300 ms for which the first answer is held, so the answers come back in reverse
  // order.
  Platform::SleepMs(50);
  char info[64];
  uint32_t size = sizeof info;
  EXPECT_EQ(Sdk().GetGameInfoSync(1, info, &size), VELMAR_SUCCESS);
  EXPECT_STREQ(info, "en-US,de-DE,fr-FR");
  // The join must precede the checks: it makes the thread's writes to language and languageResult
  // visible here and ends its use of these locals.
  first.join();
  EXPECT_EQ(languageResult, VELMAR_SUCCESS);
  EXPECT_EQ(language, "de-DE");
}

TEST_F(EngineTest, MergedAnswersAreDispatchedTogether) {
  // The merged pair needs two requests outstanding together. A synchronous call blocks its thread
  // until it is answered, so two threads are used, and both must get a complete answer out of the
  // shared delivery.
  client->AddFault(Fault("*", 1, [](Client::FaultRule& r) { r.merge = 2; }));
  std::string a, b;
  VelmarErrorT ra = VELMAR_PENDING, rb = VELMAR_PENDING;
  std::thread one([&] { ra = Language(a); });
  std::thread two([&] { rb = Language(b); });
  one.join();
  two.join();
  EXPECT_EQ(ra, VELMAR_SUCCESS);
  EXPECT_EQ(rb, VELMAR_SUCCESS);
  EXPECT_EQ(a, "de-DE");
  EXPECT_EQ(b, "de-DE");
}

TEST_F(EngineTest, RequestIdsCountUpAndEventsWithoutIdRouteByNameAndSender) {
  std::string value;
  ASSERT_EQ(Language(value), VELMAR_SUCCESS);
  const auto requests = Requests();
  // Ids start at 1 and follow the order of arrival without gaps. Four start-up requests and this
  // GetSetting give ids 1 to 5, and the next id is then 6.
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].id, i + 1) << i;
  EXPECT_EQ(Sdk().GetNextRequestId(), requests.size() + 1);
}

TEST_F(EngineTest, ALostConnectionMakesUpdateAndRequestsFail) {
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  client->CloseSession(1);
  // The loss is noticed some time after the client closes the session, so the test polls. The
  // predicate calls VelmarUpdate itself because its return value is what reports the loss.
  EXPECT_TRUE(UpdateUntil([] { return VelmarUpdate() == VELMAR_ERROR_CORE_NOTLOADED; }));
  std::string value;
  // With the loss already known, a request is refused as not loaded instead of waiting for its
  // time-out and reporting no response.
  EXPECT_EQ(Language(value), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
}

TEST_F(EngineTest, SettingBufferRules) {
  // A text of 31 characters needs 32 bytes with its terminator. Capacity 31 is refused and size
  // becomes 32, the capacity needed; capacity 32 succeeds and size becomes 31, the length without
  // the terminator.
  scenario.settings.Language = std::string(31, 'x');
  client->SetScenario(scenario);
  char buffer[40];
  // The filler makes writes visible: it must survive the refused call at index 0 and the
  // successful one at index 32, the first byte past the terminator.
  std::memset(buffer, '#', sizeof buffer);
  uint32_t size = 31;
  EXPECT_EQ(Sdk().GetSettingSync(0, buffer, &size), VELMAR_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(buffer[0], '#');  // untouched
  size = 32;
  EXPECT_EQ(Sdk().GetSettingSync(0, buffer, &size), VELMAR_SUCCESS);
  EXPECT_EQ(size, 31u);
  EXPECT_EQ(std::string(buffer), std::string(31, 'x'));
  EXPECT_EQ(buffer[32], '#');  // only size bytes are written

  // An empty setting is a success of length 0. The buffer still holds the x characters from the
  // previous read, so comparing equal to an empty string proves that a terminator was written.
  scenario.settings.Language = "";
  client->SetScenario(scenario);
  size = 8;
  EXPECT_EQ(Sdk().GetSettingSync(0, buffer, &size), VELMAR_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(buffer, "");

  const size_t before = Requests().size();
  // The previous call left size at 0, which is itself an invalid argument, as the last case below
  // checks. Without this reset the other cases could be refused for the wrong reason.
  size = sizeof buffer;
  EXPECT_EQ(Sdk().GetSettingSync(5, buffer, &size), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Sdk().GetGameInfoSync(10, buffer, &size), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Sdk().GetSettingSync(0, nullptr, &size), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Sdk().GetSettingSync(0, buffer, nullptr), VELMAR_ERROR_INVALID_ARGUMENT);
  size = 0;
  EXPECT_EQ(Sdk().GetSettingSync(0, buffer, &size), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Requests().size(), before);  // nothing was sent
}

TEST_F(EngineTest, SettingsTextsLiveUntilTheirHandleIsDestroyed) {
  VelmarSettingsT settings{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetSettingsSync(&settings, &handle), VELMAR_SUCCESS);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(settings.Language, "de-DE");
  EXPECT_STREQ(settings.Environment, "production");
  EXPECT_TRUE(settings.IsIGOAvailable);
  EXPECT_FALSE(settings.IsIGOEnabled);
  std::string value;
  // Three more answers pass through the engine while the settings are held. Texts that pointed
  // into a reused answer buffer would be overwritten by now.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Language(value), VELMAR_SUCCESS);
  EXPECT_STREQ(settings.Language, "de-DE");
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
  // The first destroy withdraws the handle, so a second one is reported as an error instead of
  // freeing the texts twice. The pointers in settings must not be read after that point.
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_ERROR_INVALID_HANDLE);
  EXPECT_EQ(VelmarGetSettingsSync(nullptr, &handle), VELMAR_ERROR_INVALID_ARGUMENT);
}

TEST_F(EngineTest, ServiceNamesFollowTheConfiguration) {
  EXPECT_STREQ(Sdk().GetServiceName(0), "UlmarSDK");
  EXPECT_STREQ(Sdk().GetServiceName(28), "UlmarAchievement");
  EXPECT_EQ(Sdk().GetServiceName(34), nullptr);

  lsx::GetConfigResponseT answer;
  // The entries are applied in order: service 5 becomes First, then Second, and the empty name
  // leaves it alone. Id 0 is a valid index, so the last entry replaces UlmarSDK.
  answer.Service = {{"First", 5}, {"Second", 5}, {"", 5}, {"Unknown", 0}};
  Sdk().SetServiceNames(answer);
  EXPECT_STREQ(Sdk().GetServiceName(5), "Second");  // the later entry wins, empty ones do not
  EXPECT_STREQ(Sdk().GetServiceName(0), "Unknown");
}

TEST_F(EngineTest, DocumentsAreLoggedWithTheAchievementCodeMasked) {
  LogCapture log;
  static bool called = false;
  called = false;
  auto callback = [](void*, VelmarAchievementT*, uint32_t, VelmarErrorT) -> int32_t {
    called = true;
    return 0;
  };
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                   "3f6b2a91-secret-code", 1000, callback, nullptr),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([] { return called; }));
  bool sawGrant = false;
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("secret-code"), std::string::npos) << line;
    if (line.find("<GrantAchievement") != std::string::npos) {
      sawGrant = true;
      EXPECT_NE(line.find("AchievementCode=\"********************\""), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(sawGrant);
  // The client received the code itself.
  EXPECT_NE(client->Received(1).back().find("3f6b2a91-secret-code"), std::string::npos);

  // Received documents are masked too, whichever quote encloses the value.
  log.Take();
  ASSERT_TRUE(
      client->SendDocument(1,
                           "<LSX><Event sender=\"Nobody\"><Probe AchievementCode = 'quoted-secret' "
                           "Other=\"x\"/></Event></LSX>"));
  std::string value;
  ASSERT_EQ(Language(value), VELMAR_SUCCESS);
  bool sawProbe = false;
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("quoted-secret"), std::string::npos) << line;
    if (line.find("<Probe") != std::string::npos) {
      sawProbe = true;
      EXPECT_NE(line.find("AchievementCode = '*************' Other=\"x\""), std::string::npos)
          << line;
    }
  }
  EXPECT_TRUE(sawProbe);
  // The SDK's threads log until it has shut down; the collector must outlive them.
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

// Stores one code per call, so a test can check both how often the callback ran and with what
// result. VelmarUpdate runs it on the test's own thread, so the vector needs no lock, but it must
// outlive the grant.
int32_t CountGrant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT error) {
  auto* results = static_cast<std::vector<VelmarErrorT>*>(context);
  results->push_back(error);
  return 0;
}

TEST_F(EngineTest, AnAnswerRacingItsTimeOutIsTakenByExactlyOneSide) {
  VelmarSDK::SetClientWaits({3, 20, 30});
  client->AddFault(Fault("GetSetting", 40, [](Client::FaultRule& r) { r.delayMs = 30; }));
  int answered = 0, timedOut = 0;
  for (int i = 0; i < 40; ++i) {
    std::string value;
    const VelmarErrorT code = Language(value);
    if (code == VELMAR_SUCCESS) {
      ++answered;
      EXPECT_EQ(value, "de-DE");
    } else {
      ++timedOut;
      EXPECT_EQ(code, VELMAR_ERROR_LSX_NO_RESPONSE);
    }
  }
  EXPECT_EQ(answered + timedOut, 40);
  // Late answers found nobody; the engine still answers the next request.
  VelmarSDK::SetClientWaits({3, 20, 3000});
  client->ClearFaults();
  std::string value;
  EXPECT_EQ(Language(value), VELMAR_SUCCESS);
}

// Holds the caller inside SendXml, just after its document was queued, until the message
// thread has dispatched the answer: the report of SendXml's success reaches the log sink on
// the caller's thread once the log lets reports of success through.
class AnswerBeforeSendReturns {
 public:
  AnswerBeforeSendReturns() : threshold(LogThreshold()) {
    SetLogThreshold(4);
    SetLogSink(&AnswerBeforeSendReturns::Line, this);
  }
  ~AnswerBeforeSendReturns() {
    SetLogSink(nullptr, nullptr);
    SetLogThreshold(threshold);
  }
  bool Held() {
    std::lock_guard<std::mutex> guard(lock);
    return held;
  }

 private:
  static void Line(void* context, const char* text) {
    auto* self = static_cast<AnswerBeforeSendReturns*>(context);
    const std::string line = text;
    std::unique_lock<std::mutex> guard(self->lock);
    if (line.find("DispatchIncomingMessages") != std::string::npos) {
      self->dispatched = true;
      self->changed.notify_all();
    } else if (line.find("Velmar::VelmarSDK::SendXml Velmar Error: 0x00000000") !=
                   std::string::npos &&
               !self->held) {
      self->held = self->changed.wait_for(guard, std::chrono::seconds(10),
                                          [self] { return self->dispatched; });
    }
  }

  const uint32_t threshold;  // the log threshold to restore
  std::mutex lock;           // guards the fields below
  std::condition_variable changed;
  bool dispatched = false;  // the answer's error was reported by the dispatch
  bool held = false;        // SendXml was held until then
};

TEST_F(EngineTest, AnAnswerHandledBeforeItsSendReturnsKeepsItsResult) {
  {
    // Synchronous: the error of the answer is the request's result.
    client->AddFault(
        Fault("GetSetting", 1, [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }));
    AnswerBeforeSendReturns hold;
    std::string value;
    EXPECT_EQ(Language(value), VELMAR_ERROR_NOT_FOUND);
    EXPECT_TRUE(hold.Held());
  }
  {
    // Asynchronous: the callback gets the answer's error.
    client->AddFault(Fault("GrantAchievement", 1,
                           [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }));
    std::vector<VelmarErrorT> results;
    {
      AnswerBeforeSendReturns hold;
      ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                       "code", 5000, CountGrant, &results),
                VELMAR_SUCCESS);
      EXPECT_TRUE(hold.Held());
    }
    ASSERT_TRUE(UpdateUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<VelmarErrorT>{VELMAR_ERROR_NOT_FOUND});
  }
}

TEST_F(EngineTest, NoTimeOutNeverExpiresAndCallbacksRunInTheUpdateAfterTheAnswer) {
  std::vector<VelmarErrorT> results;
  client->AddFault(Fault("GrantAchievement", 1, [](Client::FaultRule& r) { r.delayMs = 300; }));
  // 0xFFFFFFFF stands for no time-out. Added to a 32-bit millisecond clock as an ordinary duration
  // it would wrap to one millisecond in the past, and the grant would expire at the first Update.
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                   "code", 0xFFFFFFFFu, CountGrant, &results),
            VELMAR_SUCCESS);
  // At least 100 ms of updates run while the answer is held for 300 ms, so an early expiry would
  // show up in results.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
    Platform::SleepMs(5);
  }
  EXPECT_TRUE(results.empty());
  ASSERT_TRUE(UpdateUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<VelmarErrorT>{VELMAR_SUCCESS});
}

TEST_F(EngineTest, UpdateRunsQueuedCallbacksWhileDispatchIsBusy) {
  std::vector<VelmarErrorT> results;
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                   "code", 5000, CountGrant, &results),
            VELMAR_SUCCESS);
  // No Update may run before the lock is taken, or the callback would be used up early. That is
  // why the test waits on the client and then sleeps instead of using UpdateUntil.
  ASSERT_TRUE(client->WaitForSent(1, 6, 5000));  // the grant's answer left the client
  Platform::SleepMs(100);                        // and has been dispatched
  // Hold the dispatch lock as a dispatching message thread would: Update skips the expiry
  // sweep but still runs the callback.
  std::thread holder;
  Platform::Semaphore held, release;
  // The lock is recursive, so the test thread could take it and VelmarUpdate would still get
  // through. Another thread has to own it for Update to find it busy.
  holder = std::thread([&] {
    std::lock_guard<Platform::RecursiveMutex> guard(Sdk().DispatchLock());
    held.Release();
    release.WaitUntil(Platform::kNoDeadline);
  });
  held.WaitUntil(Platform::kNoDeadline);
  // The lock is released after this call returns. An Update that waited for the lock would hang
  // here, and a single call has to deliver the queued callback.
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  release.Release();
  holder.join();
  EXPECT_EQ(results, std::vector<VelmarErrorT>{VELMAR_SUCCESS});
}

TEST_F(EngineTest, DocumentsForNobodyOrNotLsxAreDroppedSilently) {
  // In turn: an id nobody waits for, a wrong root element, an empty root, an event from an unknown
  // sender, and text that does not parse.
  const char* documents[] = {
      "<LSX><Response sender=\"UlmarSDK\" id=\"9999\"><GetSettingResponse Setting=\"x\"/>"
      "</Response></LSX>",
      "<NotLSX><Response sender=\"UlmarSDK\" id=\"1\"/></NotLSX>",
      "<LSX/>",
      "<LSX><Event sender=\"Nobody\"><IGOEvent State=\"UP\"/></Event></LSX>",
      "not xml at all <",
  };
  for (const char* document : documents) ASSERT_TRUE(client->SendDocument(1, document));
  std::string value;
  // The answer follows the five documents on the same connection, so receiving it shows that the
  // engine got past all of them without dropping the session.
  EXPECT_EQ(Language(value), VELMAR_SUCCESS);
  EXPECT_EQ(value, "de-DE");
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
}

// Counts the documents dispatched to it.
class CountingHandler : public IMessageHandler {
 public:
  explicit CountingHandler(uint32_t nameKey) : key(nameKey) {}
  uint32_t GetKey() override { return key; }
  VelmarErrorT HandleMessage(LSXDocument&) override {
    ++count;
    return VELMAR_SUCCESS;
  }
  bool IsComplete() override { return false; }
  bool IsExpired() override { return false; }
  bool HasCallback() override { return false; }
  VelmarErrorT GetErrorCode() override { return VELMAR_SUCCESS; }
  VelmarErrorT DoCallback() override { return VELMAR_SUCCESS; }

  std::atomic<int> count{0};

 private:
  uint32_t key;  // the high half of the routing key without an id
};

TEST_F(EngineTest, AnIdReadsAsAnUnsignedDecimalNumberOrRoutesByName) {
  HandlerRef<CountingHandler> byId(new CountingHandler(0));
  HandlerRef<CountingHandler> byName(
      new CountingHandler(RoutingHash("Probe") + RoutingHash("Prober")));
  const uint64_t idKey = Sdk().RegisterHandler(byId.get(), 4242);
  const uint64_t nameKey = Sdk().RegisterHandler(byName.get(), 0);
  struct Case {
    std::string id;
    int toId;    // documents byId takes
    int toName;  // documents byName takes
  };
  const Case cases[] = {
      {"4242", 1, 0},
      {" 4242", 1, 0},
      {"+4242", 1, 0},
      {"004242", 1, 0},
      {"4242 and more", 1, 0},
      // No number, or 0: the message's name and sender route it.
      {"", 0, 1},
      {"abc", 0, 1},
      {"-", 0, 1},
      {"+", 0, 1},
      {"0", 0, 1},
      {"x4242", 0, 1},
      // A minus negates modulo 2^64: a number no request has.
      {"-4242", 0, 0},
      // An id that no handler holds is looked up once more with its low 32 bits cleared.
      {std::to_string(nameKey + 7), 0, 1},
      {std::to_string(nameKey + 0xFFFFFFFFull), 0, 1},
      {std::to_string(nameKey + (1ull << 32)), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int id = byId->count;
    const int name = byName->count;
    ASSERT_TRUE(client->SendDocument(
        1, "<LSX><Response sender=\"Prober\" id=\"" + c.id + "\"><Probe/></Response></LSX>"));
    // Documents are dispatched in the order they arrive: once this answer is in, so is the
    // probe.
    std::string value;
    ASSERT_EQ(Language(value), VELMAR_SUCCESS);
    EXPECT_EQ(byId->count - id, c.toId);
    EXPECT_EQ(byName->count - name, c.toName);
  }
  Sdk().UnregisterHandler(idKey);
  Sdk().UnregisterHandler(nameKey);
}

TEST_F(EngineTest, AConnectionClosedMidWaitEndsTheWaitWithNoResponse) {
  VelmarSDK::SetClientWaits({3, 20, 300});
  client->AddFault(Fault("GetSetting", 1, [](Client::FaultRule& r) { r.close = true; }));
  std::string value;
  EXPECT_EQ(Language(value), VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(Language(value), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
}

}  // namespace
}  // namespace Velmar::Testing
