// The log capture: it is never written once it is gone, even while a thread is in the middle of
// a line, and a newer capture keeps the log when an older one ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "impl/VelmarReport.h"
#include "platform/Clock.h"

namespace Velmar::Testing {
namespace {

constexpr uint32_t kWaitMs = 10000;
constexpr unsigned char kGone = 0xA5;  // what a capture's storage holds once it is gone

// Yields until done() holds; false after kWaitMs.
template <typename Done>
bool AwaitWithin(Done done) {
  const uint32_t deadline = Platform::DeadlineAfter(kWaitMs);
  while (!done()) {
    if (Platform::DeadlinePassed(deadline)) return false;
    std::this_thread::yield();
  }
  return true;
}

// The SDK's threads log until their shutdown has ended; here a thread logs without pause while
// captures come and go. Each capture lives in storage of the test's own, which is overwritten
// as soon as the capture is gone: a line written into it afterwards (one that was being written
// when the capture ended, or a later one because the capture did not detach) changes that
// storage, or crashes on the overwritten members. Under ASan the same fault also shows as a
// use of a destroyed object's memory.
TEST(LogCaptureTest, NoLineIsWrittenIntoACaptureThatIsGone) {
  const uint32_t threshold = LogThreshold();
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> written{0};
  std::thread writer([&] {
    while (!stop.load()) {
      Log(kLogLevelTrace, "a line from a thread of the SDK");
      written.fetch_add(1);
    }
  });

  alignas(LogCapture) unsigned char storage[sizeof(LogCapture)];
  for (int round = 0; round < 500; ++round) {
    LogCapture* capture = new (storage) LogCapture(4);
    // The thread is delivering into this capture.
    ASSERT_TRUE(AwaitWithin([&] { return !capture->Lines().empty(); })) << "round " << round;
    capture->~LogCapture();
    std::fill(std::begin(storage), std::end(storage), kGone);
    // Two whole lines more: whatever was under way when the capture ended has ended too.
    const uint64_t gone = written.load();
    ASSERT_TRUE(AwaitWithin([&] { return written.load() >= gone + 2; })) << "round " << round;
    ASSERT_TRUE(std::all_of(std::begin(storage), std::end(storage),
                            [](unsigned char byte) { return byte == kGone; }))
        << "a line was written into the capture of round " << round << " after it was gone";
  }
  stop = true;
  writer.join();
  EXPECT_EQ(LogThreshold(), threshold);
}

// A fixture may make a new capture while its last one still lives; the old one's end must not
// take the log away from the new one.
TEST(LogCaptureTest, ANewerCaptureKeepsTheLogWhenAnOlderOneEnds) {
  auto older = std::make_unique<LogCapture>();
  Log(kLogLevelDocument, "for the older");
  LogCapture newer;
  Log(kLogLevelDocument, "for the newer");
  older.reset();
  Log(kLogLevelDocument, "still for the newer");
  EXPECT_EQ(newer.Take(), (std::vector<std::string>{"for the newer", "still for the newer"}));
  EXPECT_TRUE(newer.Lines().empty());
}

}  // namespace
}  // namespace Velmar::Testing
