// The SDK under the client's chaos: thousands of requests, a fraction of them delayed, left
// unanswered, answered with errors, split, merged, preceded by noise frames or cut off with
// the connection. Nothing crashes or hangs: every request ends, answered, failed or expired,
// Update keeps returning, and after a lost connection the game starts the SDK again.

#include <atomic>

#include "SdkFixture.h"

namespace Velmar::Testing {
namespace {

int32_t CountEnd(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
  return 0;
}

TEST_F(SdkTest, TheSdkLivesThroughAChaosRunOfThousandsOfRequests) {
  Client::ClientOptions options;
  options.log = [](const std::string&) {};
  options.record = false;
  options.chaos = Client::ChaosSettings{2027, 0.1};
  client = std::make_unique<Client::DesktopClient>(scenario, options);
  std::string error;
  ASSERT_TRUE(client->Start(&error)) << error;

  constexpr int kRequests = 3000;
  constexpr int kBatch = 250;
  int issued = 0;
  int refused = 0;  // calls the SDK refused at once: the connection was gone
  int startups = 0;
  while (issued < kRequests) {
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS) << "start-up " << startups;
    ++startups;
    bool connected = true;
    while (connected && issued < kRequests) {
      std::atomic<int> ended{0};
      int accepted = 0;
      for (int i = 0; i < kBatch && issued < kRequests; ++i) {
        ++issued;
        if (VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1, "c",
                                   1500, CountEnd, &ended) == VELMAR_SUCCESS) {
          ++accepted;
        } else {
          ++refused;
          connected = false;
          break;
        }
      }
      // Every accepted request ends within its time-out; Update returns all along.
      EXPECT_TRUE(UpdateUntil([&] { return ended.load() == accepted; }, 20000))
          << ended.load() << " of " << accepted << " requests ended";
      if (ended.load() != accepted) return;
      // A lost connection shows in the next calls; the game starts again.
      connected = connected && client->EndedSessionCount() < client->SessionCount();
    }
    EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  }
  EXPECT_EQ(issued, kRequests);
  std::printf("chaos run: %d requests over %d start-ups, %d refused at once\n", issued, startups,
              refused);
}

}  // namespace
}  // namespace Velmar::Testing
