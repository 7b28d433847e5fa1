// A request whose answer is taken while it is still being queued: the message thread may send
// the document and dispatch the client's answer before SendXml has returned to the caller. The
// outcome of that answer must stand.

#include <gtest/gtest.h>

#include <string>

#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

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

}  // namespace
}  // namespace Velmar::Testing
