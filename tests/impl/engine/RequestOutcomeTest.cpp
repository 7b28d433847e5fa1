// A request whose answer is taken while it is still being queued: the message thread may send
// the document and dispatch the client's answer before SendXml has returned to the caller. The
// outcome of that answer must stand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "platform/Sync.h"

namespace Velmar::Testing {
namespace {

// An instance connected to a listener that never answers; answers are handed to its dispatch
// directly.
class AnsweringSDK : public VelmarSDK {
 public:
  AnsweringSDK() = default;
  using VelmarSDK::QueueIncomingMessage;
};

struct EarlyAnswer {
  AnsweringSDK* sdk;
  std::string answer;  // the reply, with {id} where the request's id goes
  bool sent = false;
};

// The log sink receives every document as it is queued, on the thread that queues it, before
// SendXml returns: the answer is dispatched right there, as a fast message thread would.
void AnswerAtOnce(void* context, const char* text) {
  auto* early = static_cast<EarlyAnswer*>(context);
  const std::string document = text;
  const size_t at = document.find("<Request ");
  if (early->sent || at == std::string::npos) return;
  const size_t idStart = document.find("id=\"", at) + 4;
  const std::string id = document.substr(idStart, document.find('"', idStart) - idStart);
  std::string answer = early->answer;
  answer.replace(answer.find("{id}"), 4, id);
  early->sent = true;
  early->sdk->QueueIncomingMessage(answer);
  early->sdk->DispatchIncomingMessages();
}

// The socket library for the test's own listener, for the test's life.
class SocketLibrary {
 public:
  SocketLibrary() : started(Platform::StartupSocketLibrary()) {}
  ~SocketLibrary() {
    if (started) Platform::CleanupSocketLibrary();
  }
  const bool started;
};

TEST(RequestOutcomeTest, AnAnswerTakenBeforeTheSendReturnsKeepsItsOutcome) {
  const SocketLibrary library;
  ASSERT_TRUE(library.started);
  Platform::Socket listener = Platform::ListenLoopback(0);
  ASSERT_TRUE(listener.IsValid());
  struct Case {
    const char* answer;
    VelmarErrorT expected;
  };
  const Case cases[] = {
      {"<LSX><Response sender=\"P\" id=\"{id}\"><ErrorSuccess Code=\"-1577058292\"/></Response>"
       "</LSX>",
       VELMAR_ERROR_NOT_LOGGED_IN},
      {"<LSX><Response sender=\"Other\" id=\"{id}\"><GetProfileResponse UserId=\"5\"/></Response>"
       "</LSX>",
       VELMAR_ERROR_LSX_INVALID_RESPONSE},
      {"<LSX><Response sender=\"P\" id=\"{id}\"><GetProfileResponse UserId=\"5\"/></Response>"
       "</LSX>",
       VELMAR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    AnsweringSDK sdk;
    Platform::RecursiveMutex mutex;
    Platform::Condition condition;
    ASSERT_TRUE(sdk.Connection().Connect(&condition, &mutex, Platform::LocalPort(listener.Get())));
    EarlyAnswer early{&sdk, c.answer};
    const uint32_t threshold = LogThreshold();
    SetLogThreshold(3);
    SetLogSink(&AnswerAtOnce, &early);
    using Query = LSXRequest<lsx::GetProfileT, lsx::GetProfileResponseT>;
    auto request = HandlerRef<Query>(new Query("P", &sdk));
    const bool answered = request->Send(2000);
    SetLogSink(nullptr, nullptr);
    SetLogThreshold(threshold);
    ASSERT_TRUE(early.sent);
    EXPECT_EQ(answered, c.expected == VELMAR_SUCCESS);
    EXPECT_EQ(request->GetErrorCode(), c.expected);
    EXPECT_EQ(request->response.record.UserId, c.expected == VELMAR_SUCCESS ? 5u : 0u);
    sdk.Shutdown();
  }
}

// Every line the log passes while a request is queued: whether another thread could take the
// instance's queue lock meanwhile. A sink is the embedder's code and may call into the
// instance from any thread; one that waited on the queue lock here would deadlock.
struct QueueLockProbe {
  AnsweringSDK* sdk = nullptr;
  int lines = 0;
  int linesUnderQueueLock = 0;
  bool documentSeen = false;
  // One reader of the queue per line, joined once the sink is gone: a reader kept waiting
  // gets the lock when the line's sender lets it go.
  std::vector<std::thread> readers;
};

void ProbeQueueLock(void* context, const char* text) {
  auto* probe = static_cast<QueueLockProbe*>(context);
  ++probe->lines;
  if (std::string(text).find("<Request ") != std::string::npos) probe->documentSeen = true;
  auto taken = std::make_shared<Platform::Semaphore>();
  // The backlog's size is read under the queue lock.
  probe->readers.emplace_back([sdk = probe->sdk, taken] {
    sdk->CallbackBacklog();
    taken->Release();
  });
  if (!taken->WaitUntil(Platform::DeadlineAfter(10000))) ++probe->linesUnderQueueLock;
}

TEST(RequestOutcomeTest, NoLogLineOfASendIsPassedOnUnderTheQueueLock) {
  const SocketLibrary library;
  ASSERT_TRUE(library.started);
  Platform::Socket listener = Platform::ListenLoopback(0);
  ASSERT_TRUE(listener.IsValid());
  AnsweringSDK sdk;
  Platform::RecursiveMutex mutex;
  Platform::Condition condition;
  ASSERT_TRUE(sdk.Connection().Connect(&condition, &mutex, Platform::LocalPort(listener.Get())));
  QueueLockProbe probe;
  probe.sdk = &sdk;
  const uint32_t threshold = LogThreshold();
  // The sent document and the report of the send's success.
  SetLogThreshold(4);
  SetLogSink(&ProbeQueueLock, &probe);
  using Query = LSXRequest<lsx::GetProfileT, lsx::GetProfileResponseT>;
  auto request = HandlerRef<Query>(new Query("P", &sdk));
  EXPECT_FALSE(request->Send(50));
  SetLogSink(nullptr, nullptr);
  SetLogThreshold(threshold);
  for (std::thread& reader : probe.readers) reader.join();
  EXPECT_TRUE(probe.documentSeen);
  EXPECT_GE(probe.lines, 2);
  EXPECT_EQ(probe.linesUnderQueueLock, 0);
  sdk.Shutdown();
}

}  // namespace
}  // namespace Velmar::Testing
