// The receive backlog on its own: when the message thread may read, the pause at the callback
// caps and its end once Update has run everything, the synchronous waits that read on past the
// caps, and the counts of what Update has taken and not run yet.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "impl/ReceiveBacklog.h"
#include "impl/VelmarMessageHandler.h"

namespace Velmar::Testing {
namespace {

// Counts its releases; the backlog only moves and releases handlers.
class CountedHandler : public IMessageHandler {
 public:
  explicit CountedHandler(int* releaseCount) : releases(releaseCount) {}
  int32_t Release() override {
    ++*releases;
    return IMessageHandler::Release();
  }
  uint32_t GetKey() override { return 0; }
  VelmarErrorT HandleMessage(LSXDocument&) override { return VELMAR_SUCCESS; }
  bool IsComplete() override { return false; }
  bool IsExpired() override { return false; }
  bool HasCallback() override { return true; }
  VelmarErrorT GetErrorCode() override { return VELMAR_SUCCESS; }
  VelmarErrorT DoCallback() override { return VELMAR_SUCCESS; }

 private:
  int* const releases;
};

// count callbacks waiting for Update, each for a document of length bytes; name is the case's.
struct QueuedCallbacks {
  const char* name;
  size_t count;
  uint32_t length;
};

// The instance's two queues with a backlog over them, and handlers to queue.
struct Queues {
  std::deque<std::string> incoming;
  CallbackQueue callbacks;
  ReceiveBacklog backlog{incoming, callbacks};
  int releases = 0;

  Queues() = default;
  explicit Queues(const QueuedCallbacks& queued) { QueueCallbacks(queued.count, queued.length); }

  IMessageHandler* NewHandler() {
    auto* handler = new CountedHandler(&releases);
    handler->AddRef();
    return handler;
  }
  void QueueCallbacks(size_t count, uint32_t length) {
    for (size_t i = 0; i < count; ++i) callbacks.push_back(NewHandler(), length);
  }
  void Receive(size_t count, size_t length) {
    for (size_t i = 0; i < count; ++i) {
      incoming.emplace_back(length, 'x');
      backlog.Received(length);
    }
  }
  // Runs every callback Update has taken, as Update does; returns whether the pause ended.
  bool RunTaken() {
    bool resumed = false;
    bool drained = false;
    while (IMessageHandler* handler = backlog.TakeCallback(drained)) {
      if (drained) resumed = backlog.ResumeIfDrained();
      handler->Release();
    }
    return resumed;
  }
  ~Queues() { backlog.ReleaseAll(callbacks); }
};

TEST(ReceiveBacklogTest, TheIncomingCapsStopReadingUntilTheQueueIsTaken) {
  struct Case {
    const char* name;
    size_t documents;
    size_t length;
    bool mayReceive;
  };
  // A document counts at the most it may hold once read: four times its length, plus its
  // entry.
  constexpr size_t kAtTheCost =
      (ReceiveBacklog::kIncomingQueueCost - ReceiveBacklog::kQueuedEntryBytes) / 4;
  const Case cases[] = {
      {"empty", 0, 0, true},
      {"one short of the count", ReceiveBacklog::kIncomingQueueDocuments - 1, 10, true},
      {"at the count", ReceiveBacklog::kIncomingQueueDocuments, 10, false},
      {"a little short of the cost", 1, kAtTheCost - 1, true},
      {"at the cost", 1, kAtTheCost, false},
      {"short documents, each counted at the least a document may take", 40, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queues q;
    q.Receive(c.documents, c.length);
    EXPECT_EQ(q.backlog.MayReceive(), c.mayReceive);
    q.incoming.clear();
    q.backlog.IncomingTaken();
    EXPECT_TRUE(q.backlog.MayReceive());
  }
}

TEST(ReceiveBacklogTest, ReadingPausesAtACallbackCapUntilUpdateHasRunEverything) {
  struct Case {
    QueuedCallbacks queued;
    bool pauses;
  };
  constexpr auto kDocuments = ReceiveBacklog::kCallbackBacklogDocuments;
  constexpr auto kBytes = static_cast<uint32_t>(ReceiveBacklog::kCallbackBacklogBytes);
  const Case cases[] = {
      {{"one short of the count", kDocuments - 1, 1}, false},
      {{"at the count", kDocuments, 1}, true},
      {{"one byte short", 1, kBytes - 1}, false},
      {{"at the bytes", 2, kBytes / 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued.name);
    const size_t count = c.queued.count;
    const uint64_t bytes = uint64_t{count} * c.queued.length;
    Queues q(c.queued);
    EXPECT_EQ(q.backlog.Documents(), count);
    EXPECT_EQ(q.backlog.Bytes(), bytes);
    q.backlog.PauseIfFull();
    EXPECT_EQ(q.backlog.IsPaused(), c.pauses);
    EXPECT_EQ(q.backlog.MayReceive(), !c.pauses);
    if (!c.pauses) continue;

    // Taken by Update, not yet run: still waiting, still paused.
    EXPECT_EQ(q.backlog.TakeForUpdate(q.callbacks), count);
    EXPECT_TRUE(q.callbacks.empty());
    EXPECT_EQ(q.backlog.Documents(), count);
    EXPECT_EQ(q.backlog.Bytes(), bytes);
    EXPECT_FALSE(q.backlog.MayReceive());
    EXPECT_TRUE(q.RunTaken());
    EXPECT_EQ(q.releases, static_cast<int>(count));
    EXPECT_EQ(q.backlog.Documents(), 0u);
    EXPECT_EQ(q.backlog.Bytes(), 0u);
    EXPECT_FALSE(q.backlog.IsPaused());
    EXPECT_TRUE(q.backlog.MayReceive());
  }
}

TEST(ReceiveBacklogTest, APauseLastsWhileAnythingWaitsForUpdate) {
  Queues q;
  q.QueueCallbacks(ReceiveBacklog::kCallbackBacklogDocuments, 1);
  q.backlog.PauseIfFull();
  q.backlog.TakeForUpdate(q.callbacks);
  // One more came in while Update runs what it took: the pause stays.
  q.QueueCallbacks(1, 1);
  EXPECT_FALSE(q.RunTaken());
  EXPECT_TRUE(q.backlog.IsPaused());
  EXPECT_FALSE(q.backlog.MayReceive());
  EXPECT_FALSE(q.backlog.ResumeIfDrained());
  // The next Update runs it and ends the pause; below the cap, a pause does not come back.
  q.backlog.TakeForUpdate(q.callbacks);
  EXPECT_TRUE(q.RunTaken());
  EXPECT_TRUE(q.backlog.MayReceive());
  q.QueueCallbacks(1, 1);
  q.backlog.PauseIfFull();
  EXPECT_FALSE(q.backlog.IsPaused());
}

TEST(ReceiveBacklogTest, ASynchronousWaitReadsOnUpToTheWaitingCaps) {
  struct Case {
    QueuedCallbacks queued;
    bool mayReceive;  // paused, with one caller waiting
    bool beyondCaps;  // more waits than the callback caps let reading go on for
  };
  constexpr auto kDocuments = ReceiveBacklog::kWaitingBacklogDocuments;
  constexpr auto kBytes = ReceiveBacklog::kWaitingBacklogBytes;
  constexpr auto kCap = ReceiveBacklog::kCallbackBacklogDocuments;
  const Case cases[] = {
      {{"at the callback cap", kCap, 1}, true, false},
      {{"one past the callback cap", kCap + 1, 1}, true, true},
      {{"one short of the waiting count", kDocuments - 1, 1}, true, true},
      {{"at the waiting count", kDocuments, 1}, false, true},
      {{"at the callback bytes", 4,
        static_cast<uint32_t>(ReceiveBacklog::kCallbackBacklogBytes / 4)},
       true,
       false},
      {{"one byte short of the waiting bytes", 4, static_cast<uint32_t>((kBytes - 1) / 4)},
       true,
       true},
      {{"at the waiting bytes", 4, static_cast<uint32_t>(kBytes / 4)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued.name);
    Queues q(c.queued);
    EXPECT_EQ(q.backlog.BeyondCaps(), c.beyondCaps);
    q.backlog.PauseIfFull();
    ASSERT_TRUE(q.backlog.IsPaused());
    ASSERT_FALSE(q.backlog.MayReceive());
    q.backlog.BeginSynchronousWait();
    q.backlog.BeginSynchronousWait();
    EXPECT_EQ(q.backlog.MayReceive(), c.mayReceive);
    q.backlog.EndSynchronousWait();
    EXPECT_EQ(q.backlog.MayReceive(), c.mayReceive);  // one caller still waits
    q.backlog.EndSynchronousWait();
    EXPECT_FALSE(q.backlog.MayReceive());
    // The incoming caps hold during a wait too.
    if (!c.mayReceive) continue;
    q.backlog.BeginSynchronousWait();
    q.Receive(ReceiveBacklog::kIncomingQueueDocuments, 1);
    EXPECT_FALSE(q.backlog.MayReceive());
    q.backlog.EndSynchronousWait();
  }
}

TEST(ReceiveBacklogTest, DocumentsTakenDuringAWaitCountAtTheMostTheyMayHold) {
  // The last document taken may add the most any document may hold: that is the bound.
  EXPECT_EQ(ReceiveBacklog::kWaitingBacklogBytes + ReceiveBacklog::kMostPerDocument,
            ReceiveBacklog::kBacklogMemoryBound);
  EXPECT_EQ(ReceiveBacklog::kBacklogMemoryBound, 128u * 1024 * 1024);
  EXPECT_EQ(ReceiveBacklog::DocumentCostBound(100000), 400000u + ReceiveBacklog::kQueuedEntryBytes);
  Queues q;
  constexpr size_t kLength = 100000;
  const uint64_t bound = ReceiveBacklog::DocumentCostBound(kLength);
  // Callbacks a little short of the waiting cap less one such document.
  q.QueueCallbacks(4,
                   static_cast<uint32_t>((ReceiveBacklog::kWaitingBacklogBytes - bound + 3) / 4));
  q.backlog.PauseIfFull();
  q.backlog.BeginSynchronousWait();
  EXPECT_TRUE(q.backlog.MayReceive());
  q.Receive(1, kLength);
  EXPECT_FALSE(q.backlog.MayReceive());
  q.incoming.clear();
  q.backlog.IncomingTaken();
  EXPECT_TRUE(q.backlog.MayReceive());
  q.backlog.EndSynchronousWait();
}

TEST(ReceiveBacklogTest, AnUpdateRunInACallbackGoesOnWithWhatTheOuterOneTook) {
  Queues q;
  std::vector<IMessageHandler*> order;
  for (int i = 0; i < 3; ++i) {
    order.push_back(q.NewHandler());
    q.callbacks.push_back(order.back(), 10);
  }
  EXPECT_EQ(q.backlog.TakeForUpdate(q.callbacks), 3u);
  bool drained = true;
  IMessageHandler* first = q.backlog.TakeCallback(drained);
  EXPECT_EQ(first, order[0]);
  EXPECT_FALSE(drained);
  first->Release();
  // Inside the first callback: another arrives, and the nested Update takes it behind the two.
  order.push_back(q.NewHandler());
  q.callbacks.push_back(order.back(), 100);
  EXPECT_EQ(q.backlog.TakeForUpdate(q.callbacks), 3u);
  EXPECT_EQ(q.backlog.Documents(), 3u);
  EXPECT_EQ(q.backlog.Bytes(), 120u);
  for (size_t i = 1; i < order.size(); ++i) {
    IMessageHandler* next = q.backlog.TakeCallback(drained);
    EXPECT_EQ(next, order[i]);
    EXPECT_EQ(drained, i + 1 == order.size());
    next->Release();
  }
  // The outer Update finds nothing left.
  EXPECT_EQ(q.backlog.TakeCallback(drained), nullptr);
  EXPECT_FALSE(drained);
  EXPECT_EQ(q.backlog.Documents(), 0u);
  EXPECT_EQ(q.backlog.Bytes(), 0u);
}

TEST(ReceiveBacklogTest, ReleaseAllDropsTheTakenAndTheQueuedCallbacks) {
  Queues q;
  q.QueueCallbacks(2, 5);
  q.backlog.TakeForUpdate(q.callbacks);
  q.QueueCallbacks(ReceiveBacklog::kCallbackBacklogDocuments, 7);
  q.backlog.PauseIfFull();
  ASSERT_TRUE(q.backlog.IsPaused());
  q.backlog.ReleaseAll(q.callbacks);
  EXPECT_EQ(q.releases, static_cast<int>(2 + ReceiveBacklog::kCallbackBacklogDocuments));
  // With nothing left to wait for, a pause holds nothing back.
  EXPECT_FALSE(q.backlog.IsPaused());
  EXPECT_TRUE(q.backlog.MayReceive());
  EXPECT_TRUE(q.callbacks.empty());
  EXPECT_EQ(q.backlog.Documents(), 0u);
  EXPECT_EQ(q.backlog.Bytes(), 0u);
  bool drained = true;
  EXPECT_EQ(q.backlog.TakeCallback(drained), nullptr);
}

}  // namespace
}  // namespace Velmar::Testing
