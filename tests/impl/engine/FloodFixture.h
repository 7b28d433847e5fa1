#pragma once

// The SDK against a client that floods it with small events: the game's frames go on, its
// synchronous requests must still be answered, nothing may be lost, and the heap counter
// (HeapCounter.cpp, linked into these programs) watches how much the game's process holds.

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HeapCounter.h"
#include "SdkFixture.h"

namespace Velmar::Testing {

// What a flood run saw.
struct FloodRun {
  uint64_t sent = 0;                  // events the client sent in the flood
  uint64_t delivered = 0;             // of them, delivered to the game's callback
  int requestsDuringFlood = 0;        // synchronous requests begun while the flood went on
  std::vector<std::string> failures;  // requests that failed, with their results
  size_t heapGrowth = 0;              // the most the heap held above what it held before
  bool orderKept = true;              // an event sent after the flood arrived after all of it
};

class FloodTest : public SdkTest {
 protected:
  // The answer time-out of the real start-up (15 s): a request made during a flood waits
  // behind what the client has sent before its answer.
  FloodTest() { timings = {3, 20, 15000}; }

  // Starts the SDK against the client (no timeline) and subscribes to the overlay event, the
  // one the flood sends.
  void StartAndSubscribe();

  // The client's next answer to a game-information query is followed by plan's flood.
  void FloodAfterGameInfo(Client::FloodPlan plan) {
    Client::FaultRule rule;
    rule.request = "GetGameInfo";
    rule.times = 1;
    rule.flood = std::move(plan);
    client->AddFault(rule);
  }

  // The client floods for durationMs (after answering a game-information query) while the
  // game runs frames: an Update each, and every few frames a synchronous request, a setting
  // query and a presence update by turns. Returns once every event of the flood has been
  // delivered, then checks that one more event arrives after all of them.
  FloodRun RunFlood(uint32_t durationMs);

  // The most the game's heap may grow during a flood: the receive buffer (128 KiB), the
  // incoming batch (256 KiB), the callback backlog at its waiting cap (65536 overlay events,
  // about 40 bytes each with the queue entries) and the parse of one batch, with room to
  // spare; the substitute client in this process holds only one batch of frames.
  static constexpr size_t kFloodHeapBound = 8 * 1024 * 1024;

  static int32_t OnOverlay(uint32_t, void* context, void* data, uint32_t count);

  // Runs Updates until done says so, or a minute has passed; returns whether done came and
  // the message thread had paused its reading before every one of them.
  bool UpdateWhilePaused(const std::function<bool()>& done);

  std::atomic<uint64_t> ups{0};          // "UP" overlay events delivered
  std::atomic<uint64_t> downs{0};        // "DOWN" overlay events delivered
  std::atomic<bool> upAfterDown{false};  // an "UP" came after a "DOWN"
};

}  // namespace Velmar::Testing
