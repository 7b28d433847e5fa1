#include "FloodFixture.h"

#include <algorithm>

namespace Velmar::Testing {

namespace {

constexpr uint32_t kFramesBetweenRequests = 20;
// Bound of the wait for the flood's events after it ended; reached only when events are lost.
constexpr uint32_t kDrainPatienceMs = 120000;

}  // namespace

int32_t FloodTest::OnOverlay(uint32_t, void* context, void* data, uint32_t count) {
  auto* self = static_cast<FloodTest*>(context);
  if (count != 1) return 0;
  if (*static_cast<uint32_t*>(data) == 1) {
    if (self->downs.load() > 0) self->upAfterDown = true;
    ++self->ups;
  } else {
    ++self->downs;
  }
  return 0;
}

bool FloodTest::UpdateWhilePaused(const std::function<bool()>& done) {
  VelmarSDK& sdk = *VelmarSDK::Current();
  bool paused = true;
  const uint32_t deadline = Platform::DeadlineAfter(60000);
  while (!done() && !Platform::DeadlinePassed(deadline)) {
    paused = sdk.IsReceivePaused() && paused;
    VelmarUpdate();
  }
  return done() && paused;
}

void FloodTest::StartAndSubscribe() {
  scenario.timeline.clear();
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &FloodTest::OnOverlay, this),
            VELMAR_SUCCESS);
}

FloodRun FloodTest::RunFlood(uint32_t durationMs) {
  FloodRun run;
  VelmarSDK& sdk = *VelmarSDK::Current();
  FloodAfterGameInfo(Client::FloodPlan{"IGOEvent", {{"State", "UP"}}, durationMs, 0});

  const size_t before = HeapInUse();
  ResetHeapPeak();
  char text[64];
  uint32_t size = sizeof text;
  // The answer leaves before the flood begins.
  if (sdk.GetGameInfoSync(5, text, &size) != VELMAR_SUCCESS) {
    run.failures.push_back("the query that starts the flood failed");
    return run;
  }

  const uint64_t user = VelmarGetDefaultUser();
  uint32_t frame = 0;
  uint32_t drainDeadline = 0;
  for (;;) {
    VelmarUpdate();
    const auto info = client->Info(1);
    if (!info) break;
    // The flood begins once the answer has left; until then the game's frames go on.
    if (info->flooding || info->floodEvents == 0) {
      if (++frame % kFramesBetweenRequests == 0) {
        ++run.requestsDuringFlood;
        VelmarErrorT code;
        if (run.requestsDuringFlood % 2 == 1) {
          size = sizeof text;
          code = sdk.GetSettingSync(0, text, &size);
          if (code == VELMAR_SUCCESS && std::string(text, size) != scenario.settings.Language) {
            run.failures.push_back("the language came back as " + std::string(text, size));
          }
        } else {
          code = VelmarSetPresence(user, 3, "Flying through a flood", "", "");
        }
        if (code != VELMAR_SUCCESS) {
          run.failures.push_back("request " + std::to_string(run.requestsDuringFlood) + " gave " +
                                 VelmarGetErrorDescription(code));
        }
      }
    } else {
      run.sent = info->floodEvents;
      if (ups.load() >= run.sent) break;
      if (drainDeadline == 0) drainDeadline = Platform::DeadlineAfter(kDrainPatienceMs);
      if (Platform::DeadlinePassed(drainDeadline)) break;
    }
    Platform::SleepMs(1);  // the rest of the game's frame
  }
  run.delivered = ups.load();
  run.heapGrowth = HeapPeak() - before;

  // One more event after the flood comes after all of it.
  std::string error;
  if (!client->SendEvent(1, "IGOEvent", {{"State", "DOWN"}}, &error)) {
    run.failures.push_back("the closing event could not be sent: " + error);
  } else if (!UpdateUntil([this] { return downs.load() == 1; }, 10000)) {
    run.failures.push_back("the closing event did not arrive");
  }
  run.orderKept = !upAfterDown.load() && ups.load() == run.delivered;
  return run;
}

}  // namespace Velmar::Testing
