// The flood at full length: ten seconds of events as fast as the client can send them.

#include "FloodFixture.h"

namespace Velmar::Testing {
namespace {

TEST_F(FloodTest, TenSecondsOfFloodLeaveRequestsAnsweredMemoryBoundedAndLoseNothing) {
  StartAndSubscribe();
  const FloodRun run = RunFlood(10000);
  EXPECT_GT(run.sent, 0u);
  EXPECT_EQ(run.delivered, run.sent);
  EXPECT_TRUE(run.orderKept);
  // At least one setting query and one presence update.
  EXPECT_GE(run.requestsDuringFlood, 2);
  EXPECT_TRUE(run.failures.empty()) << run.failures.front();
  EXPECT_LE(run.heapGrowth, kFloodHeapBound);
  RecordProperty("FloodEvents", std::to_string(run.sent));
  RecordProperty("HeapGrowth", std::to_string(run.heapGrowth));
}

}  // namespace
}  // namespace Velmar::Testing
