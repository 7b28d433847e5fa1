// The session's write queue against a target that records what it is given: the order in which
// items leave, the merged, split and cut-short writes, floods, the close, and the frames that
// leave from the thread that delivers them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientWriteQueue.h"
#include "platform/Clock.h"

namespace Velmar::Client {
namespace {

constexpr uint32_t kWaitMs = 10000;

// Records every call in order as one line: "send BYTES" (or "send! BYTES" for a write that is
// not counted), "document TEXT", "frame NOTE", "log LINE", "flood EVENT", "flood written N",
// "flood over EVENT N"; and "returned BYTES" when a held send returns.
class RecordingTarget : public WriteTarget {
 public:
  bool Send(const char* data, std::size_t size, bool counted) override {
    const std::string bytes(data, size);
    std::unique_lock<std::mutex> guard(lock);
    calls.push_back(std::string(counted ? "send " : "send! ") + bytes);
    sendThreads.push_back(std::this_thread::get_id());
    grown.notify_all();
    // A held send returns only when released, as a write the peer does not take.
    if (!hold.empty() && bytes.find(hold) != std::string::npos) {
      grown.wait(guard, [&] { return hold.empty(); });
      calls.push_back("returned " + bytes);
      grown.notify_all();
    }
    return --sendsLeft != 0;
  }
  void DocumentSent(const std::string& document) override { Add("document " + document); }
  void FrameSent(const std::string& note) override { Add("frame " + note); }
  void Log(const std::string& line) override { Add("log " + line); }
  std::optional<std::string> BeginFlood(const FloodPlan& plan) override {
    Add("flood " + plan.event);
    if (plan.event == "Unknown") return std::nullopt;
    return plan.event + ";";
  }
  void FloodWritten(uint64_t count) override { Add("flood written " + std::to_string(count)); }
  void FloodEnded(const std::string& event, uint64_t sent, uint32_t) override {
    Add("flood over " + event + " " + std::to_string(sent));
  }

  // Sends fail from the nth on (0: never).
  void FailSendNumber(int n) {
    std::lock_guard<std::mutex> guard(lock);
    sendsLeft = n;
  }
  // Sends of bytes that contain text block until Release.
  void Hold(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    hold = text;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(lock);
      hold.clear();
    }
    grown.notify_all();
  }

  // Waits until count calls have been recorded; returns them.
  std::vector<std::string> WaitForCalls(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    grown.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                   [&] { return calls.size() >= count; });
    return calls;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  std::vector<std::thread::id> SendThreads() {
    std::lock_guard<std::mutex> guard(lock);
    return sendThreads;
  }

 private:
  void Add(std::string call) {
    {
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back(std::move(call));
    }
    grown.notify_all();
  }

  std::mutex lock;  // guards everything below
  std::condition_variable grown;
  std::vector<std::string> calls;
  std::vector<std::thread::id> sendThreads;  // the thread of each Send
  int sendsLeft = 0;
  std::string hold;  // what a held send contains; empty: none
};

// The last call of a record, or nothing.
std::string Last(const std::vector<std::string>& calls) {
  return calls.empty() ? std::string() : calls.back();
}

Outgoing Frame(const std::string& document, uint32_t due = Platform::TickCount()) {
  Outgoing item;
  item.due = due;
  item.frame = document + "|";
  item.document = document;
  return item;
}

Outgoing Noise(const std::string& bytes, const std::string& note) {
  Outgoing item;
  item.due = Platform::TickCount();
  item.frame = bytes;
  item.note = note;
  return item;
}

class WriteQueueTest : public ::testing::Test {
 protected:
  void TearDown() override { StopWriter(); }

  void StartWriter() {
    writer = std::thread([this] {
      queue.Run();
      std::lock_guard<std::mutex> guard(lock);
      runReturned = true;
      returned.notify_all();
    });
  }
  // Waits until Run has returned by itself.
  bool WaitForRunToReturn() {
    std::unique_lock<std::mutex> guard(lock);
    return returned.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                             [&] { return runReturned; });
  }
  void StopWriter() {
    queue.Close();
    if (writer.joinable()) writer.join();
  }

  RecordingTarget target;
  WriteQueue queue{target};
  std::thread writer;
  std::mutex lock;  // guards runReturned
  std::condition_variable returned;
  bool runReturned = false;
};

TEST_F(WriteQueueTest, ItemsLeaveInOrderOfDueTimeAndEqualTimesInQueueingOrder) {
  const uint32_t now = Platform::TickCount();
  // Queued before the writer runs, so that it finds them all at once.
  ASSERT_TRUE(queue.Queue(Frame("late", now + 40)));
  ASSERT_TRUE(queue.Queue(Frame("first", now)));
  ASSERT_TRUE(queue.Queue(Frame("second", now)));
  ASSERT_TRUE(queue.Queue(Frame("past", now - 5)));
  ASSERT_TRUE(queue.Queue(Noise("~~", "(noise)")));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(10),
            (std::vector<std::string>{"document past", "send past|", "document first",
                                      "send first|", "document second", "send second|",
                                      "frame (noise)", "send ~~", "document late", "send late|"}));
}

TEST_F(WriteQueueTest, AMergedWriteTakesTheNextFramesWhateverTheyAsk) {
  Outgoing first = Frame("a");
  first.merge = 3;
  first.mergeWaitMs = kWaitMs;
  ASSERT_TRUE(queue.Queue(first));
  // A frame that is no document joins without a note; the third frame's split is not applied.
  ASSERT_TRUE(queue.Queue(Noise("~~", "(noise)")));
  Outgoing third = Frame("c");
  third.splitBytes = 1;
  ASSERT_TRUE(queue.Queue(third));
  ASSERT_TRUE(queue.Queue(Frame("d")));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(5),
            (std::vector<std::string>{"document a", "document c", "send a|~~c|", "document d",
                                      "send d|"}));
}

TEST_F(WriteQueueTest, AMergedWriteLeavesWithWhatItHasWhenItsTimeIsUp) {
  Outgoing first = Frame("a");
  first.merge = 5;
  first.mergeWaitMs = 20;
  ASSERT_TRUE(queue.Queue(first));
  ASSERT_TRUE(queue.Queue(Frame("b")));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(3),
            (std::vector<std::string>{"document a", "document b", "send a|b|"}));
  // The merge is over: the next frame leaves alone.
  ASSERT_TRUE(queue.Queue(Frame("c")));
  EXPECT_EQ(Last(target.WaitForCalls(5)), "send c|");
}

TEST_F(WriteQueueTest, ASplitFrameLeavesInPiecesNotedOnce) {
  Outgoing item = Frame("abcdefghi");  // ten bytes with the terminator
  item.splitBytes = 4;
  item.splitPauseMs = 1;
  ASSERT_TRUE(queue.Queue(item));
  Outgoing whole = Frame("xyz");  // no longer than its pieces: written whole
  whole.splitBytes = 4;
  ASSERT_TRUE(queue.Queue(whole));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(6),
            (std::vector<std::string>{"document abcdefghi", "send abcd", "send efgh", "send i|",
                                      "document xyz", "send xyz|"}));
}

TEST_F(WriteQueueTest, ACloseWritesWhatWasGatheredThenPartOfItsFrameAndEndsTheQueue) {
  Outgoing gathered = Frame("a");
  gathered.merge = 4;
  gathered.mergeWaitMs = kWaitMs;
  ASSERT_TRUE(queue.Queue(gathered));
  Outgoing close = Frame("ignored");
  close.document.clear();
  close.close = true;
  close.closeAfterBytes = 3;
  ASSERT_TRUE(queue.Queue(close));
  ASSERT_TRUE(queue.Queue(Frame("never")));
  StartWriter();
  ASSERT_TRUE(WaitForRunToReturn());
  EXPECT_EQ(target.Calls(), (std::vector<std::string>{
                                "document a", "send a|", "frame (the first 3 bytes of a frame)",
                                "send ign", "log closes the connection in the middle of a frame"}));
  EXPECT_TRUE(queue.IsClosed());
  EXPECT_FALSE(queue.Queue(Frame("after")));
  Outgoing after = Frame("after");
  EXPECT_FALSE(queue.Deliver(after));
}

TEST_F(WriteQueueTest, APlainCloseWritesNothingOfItsOwn) {
  Outgoing close;
  close.due = Platform::TickCount();
  close.close = true;
  ASSERT_TRUE(queue.Queue(close));
  StartWriter();
  ASSERT_TRUE(WaitForRunToReturn());
  EXPECT_EQ(target.Calls(), (std::vector<std::string>{"log closes the connection"}));
}

TEST_F(WriteQueueTest, AFloodBeginsAfterTheItemsBeforeItAndSendsExactlyItsCount) {
  ASSERT_TRUE(queue.Queue(Frame("answer")));
  Outgoing flood;
  flood.due = Platform::TickCount();
  flood.flood = FloodPlan{"Ev", nlohmann::json::object(), 0, 3};
  ASSERT_TRUE(queue.Queue(flood));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(6),
            (std::vector<std::string>{"document answer", "send answer|", "flood Ev",
                                      "send! Ev;Ev;Ev;", "flood written 3", "flood over Ev 3"}));
  // What comes after the flood leaves as usual.
  ASSERT_TRUE(queue.Queue(Frame("after")));
  EXPECT_EQ(Last(target.WaitForCalls(8)), "send after|");
}

TEST_F(WriteQueueTest, AFloodThatCannotBeginSendsNothing) {
  Outgoing flood;
  flood.due = Platform::TickCount();
  flood.flood = FloodPlan{"Unknown", nlohmann::json::object(), 0, 3};
  ASSERT_TRUE(queue.Queue(flood));
  ASSERT_TRUE(queue.Queue(Frame("after")));
  StartWriter();
  EXPECT_EQ(target.WaitForCalls(3),
            (std::vector<std::string>{"flood Unknown", "document after", "send after|"}));
}

TEST_F(WriteQueueTest, AFailedWriteEndsTheQueue) {
  target.FailSendNumber(2);
  ASSERT_TRUE(queue.Queue(Frame("a")));
  ASSERT_TRUE(queue.Queue(Frame("b")));
  ASSERT_TRUE(queue.Queue(Frame("c")));
  StartWriter();
  ASSERT_TRUE(WaitForRunToReturn());
  EXPECT_EQ(target.Calls(),
            (std::vector<std::string>{"document a", "send a|", "document b", "send b|"}));
  EXPECT_TRUE(queue.IsClosed());
}

TEST_F(WriteQueueTest, CloseEndsAWaitingWriterAndDropsWhatIsQueued) {
  ASSERT_TRUE(queue.Queue(Frame("later", Platform::TickCount() + 60000)));
  StartWriter();
  queue.Close();
  ASSERT_TRUE(WaitForRunToReturn());
  EXPECT_TRUE(target.Calls().empty());
  EXPECT_FALSE(queue.Queue(Frame("after")));
}

TEST_F(WriteQueueTest, APlainFrameDeliveredToAnIdleQueueLeavesFromTheCallersThread) {
  // No writer runs: whatever leaves is written by the caller.
  Outgoing now = Frame("now");
  ASSERT_TRUE(queue.Deliver(now));
  EXPECT_EQ(target.Calls(), (std::vector<std::string>{"document now", "send now|"}));
  EXPECT_EQ(target.SendThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
  // Written at once, the item stays with the caller as it was.
  EXPECT_EQ(now.frame, "now|");
  EXPECT_EQ(now.document, "now");
  // A frame due later does not hold back one due now.
  ASSERT_TRUE(queue.Queue(Frame("later", Platform::TickCount() + 60000)));
  Outgoing alsoNow = Frame("also now");
  ASSERT_TRUE(queue.Deliver(alsoNow));
  EXPECT_EQ(Last(target.Calls()), "send also now|");
}

TEST_F(WriteQueueTest, ADeliveredFrameWaitsForTheWriterWhenItWouldJumpAheadOrAsksForMore) {
  struct Case {
    const char* name;
    std::optional<Outgoing> queued;  // queued first, due at once
    Outgoing delivered;              // then delivered, due after delayMs
    uint32_t delayMs;
    std::vector<std::string> calls;  // once the writer has run
  };
  Outgoing split = Frame("split");
  split.splitBytes = 3;
  Outgoing merge = Frame("merge");
  merge.merge = 2;
  merge.mergeWaitMs = kWaitMs;
  Outgoing close;
  close.close = true;
  Outgoing flood;
  flood.flood = FloodPlan{"Ev", nlohmann::json::object(), 0, 1};
  Outgoing gathering = Frame("alone");
  gathering.merge = 2;
  gathering.mergeWaitMs = 10;
  const Case cases[] = {
      {"a queued frame is due",
       Frame("queued"),
       Frame("delivered"),
       0,
       {"document queued", "send queued|", "document delivered", "send delivered|"}},
      {"a merged write gathers",
       merge,
       Frame("delivered"),
       0,
       {"document merge", "document delivered", "send merge|delivered|"}},
      {"due later", std::nullopt, Frame("late"), 20, {"document late", "send late|"}},
      {"split", std::nullopt, split, 0, {"document split", "send spl", "send it|"}},
      {"merge", std::nullopt, gathering, 0, {"document alone", "send alone|"}},
      {"close", std::nullopt, close, 0, {"log closes the connection"}},
      {"flood",
       std::nullopt,
       flood,
       0,
       {"flood Ev", "send! Ev;", "flood written 1", "flood over Ev 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget recorder;
    WriteQueue local(recorder);
    if (c.queued) {
      Outgoing queued = *c.queued;
      queued.due = Platform::TickCount();
      ASSERT_TRUE(local.Queue(queued));
    }
    Outgoing delivered = c.delivered;
    delivered.due = Platform::TickCount() + c.delayMs;
    ASSERT_TRUE(local.Deliver(delivered));
    EXPECT_TRUE(recorder.Calls().empty());
    std::thread run([&] { local.Run(); });
    EXPECT_EQ(recorder.WaitForCalls(c.calls.size()), c.calls);
    local.Close();
    run.join();
    for (const std::thread::id sender : recorder.SendThreads()) {
      EXPECT_NE(sender, std::this_thread::get_id());
    }
  }
}

TEST_F(WriteQueueTest, ADeliveredFrameWaitsWhileTheWriterWritesOrFloods) {
  struct Case {
    const char* name;
    Outgoing queued;
    std::string held;  // the send the writer is held in when the frame is delivered
    std::vector<std::string> calls;
  };
  Outgoing flood;
  flood.due = Platform::TickCount();
  flood.flood = FloodPlan{"Ev", nlohmann::json::object(), 0, 2};
  const Case cases[] = {
      {"writing",
       Frame("slow"),
       "send slow|",
       {"document slow", "send slow|", "returned slow|", "document delivered", "send delivered|"}},
      {"flooding",
       flood,
       "send! Ev;Ev;",
       {"flood Ev", "send! Ev;Ev;", "returned Ev;Ev;", "flood written 2", "flood over Ev 2",
        "document delivered", "send delivered|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget recorder;
    WriteQueue local(recorder);
    recorder.Hold(c.held.substr(c.held.find(' ') + 1));
    ASSERT_TRUE(local.Queue(c.queued));
    std::thread run([&] { local.Run(); });
    const std::vector<std::string> before = recorder.WaitForCalls(2);
    ASSERT_EQ(Last(before), c.held);
    Outgoing delivered = Frame("delivered");
    ASSERT_TRUE(local.Deliver(delivered));
    recorder.Release();
    EXPECT_EQ(recorder.WaitForCalls(c.calls.size()), c.calls);
    local.Close();
    run.join();
    for (const std::thread::id sender : recorder.SendThreads()) {
      EXPECT_NE(sender, std::this_thread::get_id());
    }
  }
}

TEST_F(WriteQueueTest, WhileOneCallerWritesOthersQueueAndTheWriterWaits) {
  target.Hold("first|");
  std::thread::id writerId;
  writer = std::thread([&] {
    writerId = std::this_thread::get_id();
    queue.Run();
  });
  std::thread::id callerId;
  std::thread caller([&] {
    callerId = std::this_thread::get_id();
    Outgoing first = Frame("first");
    queue.Deliver(first);
  });
  ASSERT_EQ(Last(target.WaitForCalls(2)), "send first|");
  // Nothing is queued: only the write in progress keeps this one from leaving at once.
  Outgoing second = Frame("second");
  ASSERT_TRUE(queue.Deliver(second));
  ASSERT_TRUE(queue.Queue(Frame("third")));
  target.Release();
  EXPECT_EQ(target.WaitForCalls(7),
            (std::vector<std::string>{"document first", "send first|", "returned first|",
                                      "document second", "send second|", "document third",
                                      "send third|"}));
  caller.join();
  StopWriter();
  EXPECT_EQ(target.SendThreads(), (std::vector<std::thread::id>{callerId, writerId, writerId}));
}

TEST_F(WriteQueueTest, ADeliveredFrameWhoseWriteFailsClosesTheQueue) {
  target.FailSendNumber(1);
  Outgoing item = Frame("lost");
  EXPECT_FALSE(queue.Deliver(item));
  EXPECT_TRUE(queue.IsClosed());
  EXPECT_FALSE(queue.Queue(Frame("after")));
}

TEST_F(WriteQueueTest, AFloodGoingOnWhenTheQueueClosesIsReportedOver) {
  target.Hold("Ev;");
  Outgoing flood;
  flood.due = Platform::TickCount();
  flood.flood = FloodPlan{"Ev", nlohmann::json::object(), 60000, 0};
  ASSERT_TRUE(queue.Queue(flood));
  StartWriter();
  ASSERT_EQ(Last(target.WaitForCalls(2)).rfind("send! Ev;", 0), 0u);
  queue.Close();
  target.Release();
  ASSERT_TRUE(WaitForRunToReturn());
  EXPECT_EQ(Last(target.Calls()).rfind("flood over Ev ", 0), 0u) << Last(target.Calls());
}

}  // namespace
}  // namespace Velmar::Client
