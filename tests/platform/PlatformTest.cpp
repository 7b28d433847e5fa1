#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Sleep.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace Velmar::Platform {
namespace {

TEST(ClockTest, DeadlinesCompareAcrossTheWrap) {
  EXPECT_EQ(DeadlineAfter(kNoDeadline), kNoDeadline);
  EXPECT_EQ(RemainingMs(kNoDeadline), kNoDeadline);
  EXPECT_FALSE(DeadlinePassed(kNoDeadline));
  const uint32_t now = TickCount();
  // The arithmetic is unsigned: if now were 5, now - 10 would be 4294967291, which must still
  // count as ten ticks ago and not as far ahead.
  EXPECT_TRUE(DeadlinePassed(now - 10));
  EXPECT_EQ(RemainingMs(now - 10), 0u);
  EXPECT_FALSE(DeadlinePassed(now + 60000));
  EXPECT_GT(RemainingMs(now + 60000), 50000u);
}

// The 64-bit count is the same counter: its low half is the tick count of the same moment.
TEST(ClockTest, TheWideCountsLowHalfIsTheTickCount) {
  for (int i = 0; i < 1000; ++i) {
    const uint32_t before = TickCount();
    const uint64_t wide = TickCount64();
    const uint32_t after = TickCount();
    ASSERT_LE(static_cast<uint32_t>(wide) - before, after - before);
  }
}

// Deadlines computed at chosen tick counts: the sum wraps, time-outs too long for a signed
// comparison are cut to the longest one, and a sum that would read as "no deadline" is moved a
// millisecond earlier.
TEST(ClockTest, DeadlinesFromAGivenTickCount) {
  struct Case {
    uint32_t now;
    uint32_t timeout;
    uint32_t deadline;
  } const cases[] = {
      {1000, 0, 1000},
      {1000, 500, 1500},
      {0xFFFFFF00u, 0x200, 0x100},              // wraps
      {5, kNoDeadline, kNoDeadline},            // no deadline at all
      {5, 0x7FFFFFFFu, 0x80000004u},            // the longest time-out
      {5, 0x80000000u, 0x80000004u},            // 2^31: cut to the longest
      {0x90000000u, 0xFFFFFFFEu, 0x0FFFFFFFu},  // just below kNoDeadline: cut
      {0xFFFFFFFFu - 1000, 1000, 0xFFFFFFFEu},  // lands on kNoDeadline
      {0xFFFFFFFFu, 0, 0xFFFFFFFEu},            // lands on it with no time-out
      {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFEu},  // and with the longest
      {0x80000000u, 0xF0000000u, 0xFFFFFFFEu},  // cut, then lands on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "now 0x" << c.now << " timeout 0x" << c.timeout);
    const uint32_t deadline = DeadlineFrom(c.now, c.timeout);
    EXPECT_EQ(deadline, c.deadline);
    if (c.timeout == kNoDeadline) {
      EXPECT_EQ(RemainingFrom(c.now, deadline), kNoDeadline);
      EXPECT_EQ(RemainingFrom(c.now + 0x80000000u, deadline), kNoDeadline);
      continue;
    }
    // Every deadline with a time-out lies no further ahead than the time-out, and passes.
    const uint32_t left = RemainingFrom(c.now, deadline);
    EXPECT_LE(left, c.timeout);
    EXPECT_GE(left + 1, c.timeout > kMaxTimeoutMs ? kMaxTimeoutMs : c.timeout);
    EXPECT_EQ(RemainingFrom(deadline, deadline), 0u);
    EXPECT_EQ(RemainingFrom(deadline + 1, deadline), 0u);
    if (left > 0) {
      EXPECT_EQ(RemainingFrom(deadline - 1, deadline), 1u);
    }
  }
}

TEST(ClockTest, RemainingFromAGivenTickCount) {
  struct Case {
    uint32_t now;
    uint32_t deadline;
    uint32_t remaining;
  } const cases[] = {
      {100, 150, 50},
      {150, 150, 0},
      {151, 150, 0},
      {0xFFFFFFF0u, 0x10, 0x20},      // ahead across the wrap
      {0x10, 0xFFFFFFF0u, 0},         // behind across the wrap
      {0, 0x7FFFFFFFu, 0x7FFFFFFFu},  // the furthest ahead
      {0, 0x80000000u, 0},            // further reads as the past
      {0x12345678u, kNoDeadline, kNoDeadline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << "now 0x" << c.now << " deadline 0x" << c.deadline);
    EXPECT_EQ(RemainingFrom(c.now, c.deadline), c.remaining);
  }
}

TEST(ClockTest, LongTimeOutsDoNotExpireAtOnce) {
  for (const uint32_t timeout : {0x7FFFFFFFu, 0x80000000u, 0xC0000000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(timeout);
    const uint32_t deadline = DeadlineAfter(timeout);
    EXPECT_NE(deadline, kNoDeadline);
    EXPECT_FALSE(DeadlinePassed(deadline));
    EXPECT_GT(RemainingMs(deadline), 0x7FFF0000u);
  }
  // A wait with such a time-out waits for what it waits for.
  Semaphore semaphore(0);
  std::thread releaser([&] { semaphore.Release(); });
  EXPECT_TRUE(semaphore.WaitUntil(DeadlineAfter(0x80000000u)));
  releaser.join();
  RecursiveMutex mutex;
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    mutex.Lock();
    locked = true;
    while (locked) SleepMs(1);
    mutex.Unlock();
  });
  while (!locked) SleepMs(1);
  std::thread unlocker([&] {
    SleepMs(20);
    locked = false;
  });
  EXPECT_TRUE(mutex.LockUntil(DeadlineAfter(0xF0000000u)));
  mutex.Unlock();
  unlocker.join();
  holder.join();
}

TEST(ClockTest, SleepAdvancesTheCounter) {
  const uint32_t start = TickCount();
  SleepMs(30);
  SleepAlertable(20);
  EXPECT_GE(TickCount() - start, 45u);
}

TEST(SyncTest, RecursiveMutexWithPastDeadlineIsATryLock) {
  RecursiveMutex mutex;
  ASSERT_TRUE(mutex.LockUntil(kNoDeadline));
  ASSERT_TRUE(mutex.LockUntil(TickCount() - 1));  // recursive on the owning thread
  std::atomic<int> taken{-1};
  std::thread other([&] {
    const uint32_t start = TickCount();
    // This thread does not own the mutex, so both attempts have to fail. Success would add 1 for
    // the first and 10 for the second, so 11 would mean both got in; the initial -1 shows whether
    // the thread ran at all.
    taken = mutex.LockUntil(TickCount() - 1) ? 1 : 0;
    EXPECT_LT(TickCount() - start, 1000u);
    taken = taken + (mutex.LockUntil(DeadlineAfter(50)) ? 10 : 0);
  });
  other.join();
  EXPECT_EQ(taken.load(), 0);
  // The mutex was locked twice, so it takes two unlocks before another thread can have it.
  mutex.Unlock();
  mutex.Unlock();
  std::thread later([&] {
    EXPECT_TRUE(mutex.LockUntil(DeadlineAfter(1000)));
    mutex.Unlock();
  });
  later.join();
}

TEST(SyncTest, SemaphoreCountsAndTimesOut) {
  Semaphore semaphore(0);
  EXPECT_FALSE(semaphore.WaitUntil(TickCount() - 1));
  const uint32_t start = TickCount();
  EXPECT_FALSE(semaphore.WaitUntil(DeadlineAfter(40)));
  EXPECT_GE(TickCount() - start, 30u);
  semaphore.Release(2);
  EXPECT_TRUE(semaphore.WaitUntil(kNoDeadline));
  // Takes the second of the two released units without waiting, which leaves zero for the next
  // attempt to fail on.
  EXPECT_TRUE(semaphore.WaitUntil(TickCount() - 1));
  EXPECT_FALSE(semaphore.WaitUntil(TickCount() - 1));
  std::thread releaser([&] { semaphore.Release(); });
  EXPECT_TRUE(semaphore.WaitUntil(DeadlineAfter(5000)));
  releaser.join();
}

TEST(SyncTest, ConditionSeesANotificationSentBeforeTheWait) {
  RecursiveMutex mutex;
  Condition condition;
  bool flag = false;
  {
    std::lock_guard<RecursiveMutex> guard(mutex);
    flag = true;
    condition.NotifyAll();
  }
  std::unique_lock<RecursiveMutex> lock(mutex);
  // The predicate has to be tested before sleeping. The notification went out while nobody was
  // waiting, so a wait relying on it alone would never return.
  EXPECT_TRUE(condition.WaitUntil(lock, kNoDeadline, [&] { return flag; }));
  flag = false;
  EXPECT_FALSE(condition.WaitUntil(lock, DeadlineAfter(20), [&] { return flag; }));
  // The setter cannot take the mutex until the wait below gives it up, so the flag changes only
  // once that wait has begun.
  std::thread setter([&] {
    std::lock_guard<RecursiveMutex> guard(mutex);
    flag = true;
    condition.NotifyAll();
  });
  EXPECT_TRUE(condition.WaitUntil(lock, DeadlineAfter(5000), [&] { return flag; }));
  lock.unlock();
  setter.join();
}

TEST(ThreadTest, ThreadEndsAndIsJoinedOnce) {
  Thread thread;
  std::atomic<bool> go{false};
  ASSERT_TRUE(thread.Start("velmar test thread", [&] {
    while (!go) SleepMs(1);
  }));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.Start("second", [] {}));
  // Must come before Join, since the body loops until it sees the flag.
  go = true;
  thread.Join();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStarted());
  // A body that ends by itself is still joined, so the thread can be started again.
  ASSERT_TRUE(thread.Start("again", [] {}));
  while (thread.IsRunning()) SleepMs(1);
  // IsRunning turns false when the body returns, but IsStarted stays true until Join.
  EXPECT_TRUE(thread.IsStarted());
  thread.Join();
  EXPECT_FALSE(thread.IsStarted());
}

TEST(ThreadTest, ARefusedStartRunsNothingAndLeavesTheThreadStartable) {
  SetThreadStartRefusal([](const std::string& name) { return name == "refused"; });
  Thread thread;
  std::atomic<int> runs{0};
  EXPECT_FALSE(thread.Start("refused", [&] { ++runs; }));
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_FALSE(thread.IsRunning());
  // Other names are not refused.
  ASSERT_TRUE(thread.Start("accepted", [&] { ++runs; }));
  thread.Join();
  EXPECT_EQ(runs.load(), 1);
  SetThreadStartRefusal(nullptr);
  ASSERT_TRUE(thread.Start("refused", [&] { ++runs; }));
  thread.Join();
  EXPECT_EQ(runs.load(), 2);
}

TEST(EnvironmentTest, ReadsSetAndUnsetVariables) {
  EXPECT_FALSE(ReadEnvironment("VELMAR_SURELY_NOT_SET_ANYWHERE").has_value());
  const auto path = ReadEnvironment("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
}

}  // namespace
}  // namespace Velmar::Platform
