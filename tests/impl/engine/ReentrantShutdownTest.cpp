// VelmarShutdown called by a callback that Update runs: a grant's callback, an event callback,
// and one reached from a callback inside a nested Update. The dispatch in progress must end
// without touching the instance the shutdown took away (the sanitizer build sees any use of
// freed memory), later callbacks are not run, and the instance is gone once Update returns.

#include <memory>
#include <string>

#include "LogCapture.h"
#include "SdkFixture.h"
#include "impl/VelmarReport.h"

namespace Velmar::Testing {
namespace {

// Collects the log while a test runs, reports of success included.
LogCapture* shutdownLog = nullptr;

// How many times the instance's Shutdown has reported so far: once it has run to its end.
size_t ShutdownReports() {
  size_t count = 0;
  for (const std::string& line : shutdownLog->Lines()) {
    if (line.find(" Velmar::VelmarSDK::Shutdown Velmar Error: ") != std::string::npos) ++count;
  }
  return count;
}

// What a callback that shuts the SDK down saw. One per test; callbacks reach it through their
// context.
struct ShutdownProbe {
  int calls = 0;                               // callbacks run, the shutting one included
  VelmarErrorT shutdown = VELMAR_PENDING;      // what VelmarShutdown returned
  VelmarErrorT updateAfter = VELMAR_PENDING;   // VelmarUpdate right after, inside the callback
  VelmarErrorT grantAfter = VELMAR_PENDING;    // a grant right after, inside the callback
  bool nestedUpdate = false;                   // the event callback runs VelmarUpdate itself
  VelmarErrorT nestedResult = VELMAR_PENDING;  // what that VelmarUpdate returned
  size_t nestedReports = 99;                   // ShutdownReports after it
  uint64_t user = 0, persona = 0;              // for the grant made after the shutdown
  Client::DesktopClient* client = nullptr;     // when set: the client sees the session end at once
  bool endedInside = false;                    // ... and it did, before the callback returned
  size_t reportsInside = 99;                   // ShutdownReports at the end of the callback

  void ShutDown() {
    shutdown = VelmarShutdown();
    if (client != nullptr) endedInside = client->WaitForEndedSessions(1, 5000);
    updateAfter = VelmarUpdate();
    grantAfter = VelmarGrantAchievement(user, persona, 1, 1, "code", 1000, &Grant, this);
    reportsInside = ShutdownReports();
  }

  // A grant's callback: the first call shuts down.
  static int32_t Grant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT) {
    auto* probe = static_cast<ShutdownProbe*>(context);
    if (++probe->calls == 1) probe->ShutDown();
    return 0;
  }

  // An event callback: the first call shuts down, or runs a nested VelmarUpdate (whose
  // callbacks may shut down) when nestedUpdate is set.
  static int32_t Event(uint32_t, void* context, void*, uint32_t) {
    auto* probe = static_cast<ShutdownProbe*>(context);
    if (++probe->calls != 1) return 0;
    if (probe->nestedUpdate) {
      probe->nestedResult = VelmarUpdate();
      probe->nestedReports = ShutdownReports();
    } else {
      probe->ShutDown();
    }
    return 0;
  }

  // An event callback that only counts.
  static int32_t Count(uint32_t, void* context, void*, uint32_t) {
    ++static_cast<ShutdownProbe*>(context)->calls;
    return 0;
  }
};

class ReentrantShutdownTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    scenario.timeline.clear();  // no overlay events of the scenario's own
    savedThreshold = LogThreshold();
    SetLogThreshold(4);  // reports of success too
    log = std::make_unique<LogCapture>();
    shutdownLog = log.get();
  }
  void TearDown() override {
    SdkTest::TearDown();  // no thread of the SDK logs any more
    shutdownLog = nullptr;
    log.reset();
    SetLogThreshold(savedThreshold);
  }

  void Start() {
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    ASSERT_TRUE(WaitForRequests(4));
    probe.user = scenario.profile.UserId;
    probe.persona = scenario.profile.PersonaId;
  }

  // Returns once everything the client sent before has been dispatched: the answer to a
  // synchronous request follows it on the connection.
  void Barrier() {
    char buffer[64] = {};
    uint32_t size = sizeof buffer;
    ASSERT_EQ(VelmarSDK::Current()->GetSettingSync(0, buffer, &size), VELMAR_SUCCESS);
  }

  void Grant(ShutdownProbe& context, int32_t id = 1) {
    ASSERT_EQ(VelmarGrantAchievement(probe.user, probe.persona, id, 1, "code", 5000,
                                     &ShutdownProbe::Grant, &context),
              VELMAR_SUCCESS);
  }

  void SendOverlayEvent() { ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "UP"}})); }

  // The instance is gone, its shutdown ran to the end once, and the client saw the connection
  // end.
  void ExpectStopped() {
    EXPECT_EQ(ShutdownReports(), 1u);
    EXPECT_EQ(VelmarSDK::Current(), nullptr);
    EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
    EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
    EXPECT_TRUE(client->WaitForEndedSessions(1, 5000));
  }

  ShutdownProbe probe;
  std::unique_ptr<LogCapture> log;
  uint32_t savedThreshold = 0;
};

TEST_F(ReentrantShutdownTest, AGrantCallbackShutsDownAndTheRestOfTheDispatchIsAbandoned) {
  struct Case {
    const char* name;
    bool extraReference;    // a second VelmarStartup before, so one shutdown leaves it running
    bool handleLeftOpen;    // a profile handle is still open at the shutdown
    VelmarErrorT shutdown;  // what VelmarShutdown returns inside the callback
  };
  const Case cases[] = {
      {"last reference", false, false, VELMAR_SUCCESS},
      {"last reference, a handle left open", false, true,
       VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED},
      {"a reference left", true, false, VELMAR_WARNING_SDK_STILL_RUNNING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.reset();
    probe = ShutdownProbe{};
    Start();
    if (c.extraReference) {
      VelmarStartupResultT second{};
      ASSERT_EQ(VelmarStartup(0, client->Port(), &params, &second),
                VELMAR_WARNING_SDK_ALREADY_INITIALIZED);
    }
    VelmarHandleT handle = nullptr;
    if (c.handleLeftOpen) {
      VelmarProfileT profile{};
      ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
    }
    if (!c.extraReference) probe.client = client.get();
    // Two answered grants wait for the same Update.
    Grant(probe, 1);
    Grant(probe, 2);
    Barrier();

    const VelmarErrorT update = VelmarUpdate();
    EXPECT_EQ(probe.shutdown, c.shutdown);
    if (c.extraReference) {
      // Nothing stopped: the second grant ran in the same Update, the SDK goes on.
      EXPECT_EQ(update, VELMAR_SUCCESS);
      EXPECT_EQ(probe.updateAfter, VELMAR_SUCCESS);
      EXPECT_EQ(probe.grantAfter, VELMAR_SUCCESS);
      EXPECT_EQ(probe.calls, 2);
      EXPECT_EQ(ShutdownReports(), 0u);
      EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
    } else {
      // The connection is gone at once; the entry points no longer find an instance.
      EXPECT_EQ(update, VELMAR_ERROR_CORE_NOTLOADED);
      EXPECT_EQ(probe.updateAfter, VELMAR_ERROR_SDK_NOT_INITIALIZED);
      EXPECT_EQ(probe.grantAfter, VELMAR_ERROR_SDK_NOT_INITIALIZED);
      EXPECT_EQ(probe.calls, 1);  // the second grant's callback was abandoned
      EXPECT_TRUE(probe.endedInside);
      // The rest of the shutdown waited for the end of the Update.
      EXPECT_EQ(probe.reportsInside, 0u);
      EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_ERROR_SDK_NOT_INITIALIZED);
    }
    ExpectStopped();
    client->Stop();
    log.reset();  // the next case counts its own reports
    log = std::make_unique<LogCapture>();
    shutdownLog = log.get();
  }
}

TEST_F(ReentrantShutdownTest, AnEventCallbackShutsDownWhileMoreEventsWait) {
  Start();
  ShutdownProbe later;  // a second subscriber to the same event
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &ShutdownProbe::Event, &probe),
            VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &ShutdownProbe::Count, &later),
            VELMAR_SUCCESS);
  ShutdownProbe grant;
  SendOverlayEvent();
  SendOverlayEvent();
  Grant(grant);
  Barrier();

  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(probe.shutdown, VELMAR_SUCCESS);
  EXPECT_EQ(probe.updateAfter, VELMAR_ERROR_SDK_NOT_INITIALIZED);
  EXPECT_EQ(probe.calls, 1);
  // The event being delivered still reached the rest of its subscribers; the second event and
  // the grant's callback were abandoned.
  EXPECT_EQ(later.calls, 1);
  EXPECT_EQ(grant.calls, 0);
  ExpectStopped();
}

TEST_F(ReentrantShutdownTest, AShutdownWhileTheMessageThreadWaitsForTheCallbacksHandler) {
  Start();
  // The callback holds its event handler while it runs. It has the client send the same event
  // again and waits until the message thread has taken that document for dispatch: the thread
  // then waits for the handler, and a shutdown that waited for the thread would never end.
  struct Blocked {
    Client::DesktopClient* client;
    LogCapture* log;
    int calls = 0;
    bool taken = false;
    VelmarErrorT shutdown = VELMAR_PENDING;
    static int32_t Event(uint32_t, void* context, void*, uint32_t) {
      auto* blocked = static_cast<Blocked*>(context);
      if (++blocked->calls != 1) return 0;
      blocked->client->SendEvent(1, "IGOEvent", {{"State", "DOWN"}});
      const uint32_t deadline = Platform::DeadlineAfter(5000);
      while (!blocked->taken && !Platform::DeadlinePassed(deadline)) {
        for (const std::string& line : blocked->log->Lines()) {
          if (line.find("<IGOEvent State=\"DOWN\"") != std::string::npos) blocked->taken = true;
        }
        Platform::SleepMs(1);
      }
      blocked->shutdown = VelmarShutdown();
      return 0;
    }
  };
  // Received documents are logged as the message thread takes them.
  Blocked blocked{client.get(), shutdownLog};
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &Blocked::Event, &blocked),
            VELMAR_SUCCESS);
  SendOverlayEvent();
  Barrier();
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_TRUE(blocked.taken);
  EXPECT_EQ(blocked.shutdown, VELMAR_SUCCESS);
  EXPECT_EQ(blocked.calls, 1);
  ExpectStopped();
}

TEST_F(ReentrantShutdownTest, AShutdownInsideANestedUpdateEndsWithTheOutermostUpdate) {
  Start();
  // The event callback runs VelmarUpdate, which runs the grant's callback, which shuts down.
  ShutdownProbe event;
  event.nestedUpdate = true;
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &ShutdownProbe::Event, &event),
            VELMAR_SUCCESS);
  SendOverlayEvent();
  Barrier();  // the event is queued before the grant's answer
  ShutdownProbe grant;
  grant.user = probe.user;
  grant.persona = probe.persona;
  Grant(grant);
  Grant(grant, 2);
  Barrier();

  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(event.calls, 1);
  EXPECT_EQ(event.nestedResult, VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(grant.calls, 1);
  EXPECT_EQ(grant.shutdown, VELMAR_SUCCESS);
  EXPECT_EQ(grant.updateAfter, VELMAR_ERROR_SDK_NOT_INITIALIZED);
  // Neither the callback nor the nested Update completed the shutdown: the outermost did.
  EXPECT_EQ(grant.reportsInside, 0u);
  EXPECT_EQ(event.nestedReports, 0u);
  ExpectStopped();
}

TEST_F(ReentrantShutdownTest, AStartupInsideTheCallbackGetsAFreshInstance) {
  Start();
  struct Restart {
    uint16_t port;
    VelmarStartupParamsT* params;
    VelmarErrorT shutdown = VELMAR_PENDING;
    VelmarErrorT startup = VELMAR_PENDING;
    void* instance = nullptr;
    static int32_t Grant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT) {
      auto* restart = static_cast<Restart*>(context);
      restart->shutdown = VelmarShutdown();
      VelmarStartupResultT result{};
      restart->startup =
          VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, restart->port, restart->params, &result);
      restart->instance = result.Instance;
      return 0;
    }
  } restart{client->Port(), &params};
  ASSERT_EQ(VelmarGrantAchievement(probe.user, probe.persona, 1, 1, "code", 5000, &Restart::Grant,
                                   &restart),
            VELMAR_SUCCESS);
  Barrier();
  // The old instance's connection went with the shutdown; the Update that ran the callback
  // reports that, then leaves the new instance running.
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(restart.shutdown, VELMAR_SUCCESS);
  ASSERT_EQ(restart.startup, VELMAR_SUCCESS);
  EXPECT_EQ(VelmarSDK::Current(), restart.instance);
  EXPECT_EQ(VelmarSDK::InstanceCount(), 1u);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_TRUE(client->WaitForEndedSessions(1, 5000));
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  EXPECT_TRUE(client->WaitForEndedSessions(2, 5000));
}

}  // namespace
}  // namespace Velmar::Testing
