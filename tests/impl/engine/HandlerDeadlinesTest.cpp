// The deadlines of the handlers that can expire, on their own: which keys an Update has to look
// at for a given tick, the earliest deadline an idle Update reads, and the check of everything.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "impl/HandlerDeadlines.h"
#include "platform/Clock.h"

namespace Velmar::Testing {
namespace {

using Keys = std::vector<uint64_t>;

// A 64-bit tick whose low half is the 32-bit deadline arithmetic's "now".
constexpr int64_t kNow = 5'000'000'000;
constexpr uint32_t At(int64_t tick) { return static_cast<uint32_t>(tick); }

TEST(HandlerDeadlinesTest, DueReturnsTheKeysWhoseDeadlinePassedInKeyOrder) {
  HandlerDeadlines deadlines;
  // Deadlines in the opposite order of the keys.
  deadlines.File(30, At(kNow + 10), kNow, true);
  deadlines.File(20, At(kNow + 20), kNow, true);
  deadlines.File(10, At(kNow + 30), kNow, true);
  EXPECT_EQ(deadlines.Due(kNow), Keys{});
  // A deadline d has passed at d + 1, not at d.
  EXPECT_EQ(deadlines.Due(kNow + 10), Keys{});
  EXPECT_EQ(deadlines.Due(kNow + 11), Keys{30});
  EXPECT_EQ(deadlines.Due(kNow + 31), (Keys{10, 20, 30}));
  // Due takes nothing out: the caller unfiles what leaves.
  EXPECT_TRUE(deadlines.IsFiled(30));
  deadlines.Unfile(30);
  deadlines.Unfile(30);  // again: nothing there
  EXPECT_FALSE(deadlines.IsFiled(30));
  EXPECT_EQ(deadlines.Due(kNow + 31), (Keys{10, 20}));
}

TEST(HandlerDeadlinesTest, APassedDeadlineIsDueNowWhenArrivingAndNoneAfterwards) {
  struct Case {
    const char* name;
    uint32_t deadline;
    bool arriving;
    bool dueNextTick;  // Due(kNow + 1) returns it
    uint32_t earliest;
  };
  const Case cases[] = {
      {"passed, arriving", At(kNow - 100), true, true, At(kNow - 100)},
      {"passed, filed again", At(kNow - 100), false, false, Platform::kNoDeadline},
      {"reached, filed again", At(kNow), false, true, At(kNow)},
      {"ahead, filed again", At(kNow + 1000), false, false, At(kNow + 1000)},
      {"none, arriving", Platform::kNoDeadline, true, false, Platform::kNoDeadline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerDeadlines deadlines;
    deadlines.File(7, c.deadline, kNow, c.arriving);
    EXPECT_TRUE(deadlines.IsFiled(7));
    EXPECT_EQ(deadlines.Due(kNow + 1), c.dueNextTick ? Keys{7} : Keys{});
    EXPECT_EQ(deadlines.Earliest(), c.earliest);
    // A check of everything finds it whatever its deadline.
    deadlines.RequestCheck();
    EXPECT_EQ(deadlines.Due(kNow + 1), Keys{7});
  }
}

TEST(HandlerDeadlinesTest, TheEarliestDeadlineFollowsFilingReplacingAndUnfiling) {
  HandlerDeadlines deadlines;
  EXPECT_EQ(deadlines.Earliest(), Platform::kNoDeadline);
  deadlines.File(1, At(kNow + 500), kNow, true);
  EXPECT_EQ(deadlines.Earliest(), At(kNow + 500));
  deadlines.File(2, At(kNow + 200), kNow, true);
  EXPECT_EQ(deadlines.Earliest(), At(kNow + 200));
  // Filed again under its key: the new deadline replaces the old one.
  deadlines.File(2, At(kNow + 900), kNow, true);
  EXPECT_EQ(deadlines.Earliest(), At(kNow + 500));
  EXPECT_EQ(deadlines.Due(kNow + 600), Keys{1});
  // One without a deadline that may pass stands behind all others and is never the earliest.
  deadlines.File(3, Platform::kNoDeadline, kNow, true);
  deadlines.Unfile(1);
  EXPECT_EQ(deadlines.Earliest(), At(kNow + 900));
  deadlines.Unfile(2);
  EXPECT_EQ(deadlines.Earliest(), Platform::kNoDeadline);
  deadlines.Clear();
  EXPECT_FALSE(deadlines.IsFiled(3));
}

TEST(HandlerDeadlinesTest, ADeadlineBeyondTheWrapOfTheShortCounterStaysAhead) {
  // Now just below a multiple of 2^32: the deadline's 32 bits are small, yet it lies ahead.
  const int64_t now = (int64_t{3} << 32) - 16;
  HandlerDeadlines deadlines;
  deadlines.File(1, 16u, now, true);
  EXPECT_EQ(deadlines.Earliest(), 16u);
  EXPECT_EQ(deadlines.Due(now + 32), Keys{});
  EXPECT_EQ(deadlines.Due(now + 33), Keys{1});
  // And one just behind it, filed before the wrap, has passed.
  deadlines.File(2, At(now - 16), now + 20, true);
  EXPECT_EQ(deadlines.Due(now + 20), Keys{2});
}

TEST(HandlerDeadlinesTest, ACheckIsAskedForOnceAndMayBeDueTellsAnIdleUpdate) {
  HandlerDeadlines deadlines;
  EXPECT_FALSE(deadlines.MayBeDue());
  deadlines.File(1, Platform::DeadlineAfter(600000), static_cast<int64_t>(Platform::TickCount64()),
                 true);
  EXPECT_FALSE(deadlines.MayBeDue());
  deadlines.RequestCheck();
  EXPECT_TRUE(deadlines.MayBeDue());
  EXPECT_EQ(deadlines.Due(static_cast<int64_t>(Platform::TickCount64())), Keys{1});
  // Taken by that call.
  EXPECT_FALSE(deadlines.MayBeDue());
  EXPECT_EQ(deadlines.Due(static_cast<int64_t>(Platform::TickCount64())), Keys{});
  // A deadline that has passed makes it true by itself.
  deadlines.File(2, Platform::TickCount() - 1000, static_cast<int64_t>(Platform::TickCount64()),
                 true);
  EXPECT_TRUE(deadlines.MayBeDue());
  deadlines.Unfile(2);
  EXPECT_FALSE(deadlines.MayBeDue());
  // Clear drops a pending check too.
  deadlines.RequestCheck();
  deadlines.Clear();
  EXPECT_FALSE(deadlines.MayBeDue());
}

}  // namespace
}  // namespace Velmar::Testing
