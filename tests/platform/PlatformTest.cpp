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
  EXPECT_TRUE(DeadlinePassed(now - 10));
  EXPECT_EQ(RemainingMs(now - 10), 0u);
  EXPECT_FALSE(DeadlinePassed(now + 60000));
  EXPECT_GT(RemainingMs(now + 60000), 50000u);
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
    taken = mutex.LockUntil(TickCount() - 1) ? 1 : 0;
    EXPECT_LT(TickCount() - start, 1000u);
    taken = taken + (mutex.LockUntil(DeadlineAfter(50)) ? 10 : 0);
  });
  other.join();
  EXPECT_EQ(taken.load(), 0);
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
  EXPECT_TRUE(condition.WaitUntil(lock, kNoDeadline, [&] { return flag; }));
  flag = false;
  EXPECT_FALSE(condition.WaitUntil(lock, DeadlineAfter(20), [&] { return flag; }));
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
  go = true;
  thread.Join();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStarted());
  // A body that ends by itself is still joined, so the thread can be started again.
  ASSERT_TRUE(thread.Start("again", [] {}));
  while (thread.IsRunning()) SleepMs(1);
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
