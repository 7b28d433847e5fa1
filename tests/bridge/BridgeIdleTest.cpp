// The exports while the SDK does not run.

#include <cstring>

#include "BridgeLibrary.h"
#include "impl/VelmarAPI.h"

namespace Velmar::Testing {
namespace {

// Calls the exports with no client installed, so Startup fails in every test and the SDK never
// runs. Tests that check log lines call Startup first, because it stores the callback even when it
// fails, and then clear the shared log to drop the failure line.
class BridgeIdleTest : public BridgeTest {};

TEST_F(BridgeIdleTest, AnswersFromTheEmptyStateBlock) {
  // The result is a signed 32-bit value with its top bit set, so it is cast to compare the bits.
  EXPECT_EQ(static_cast<uint32_t>(bridge.Update()), 0xA0010000u);
  EXPECT_STREQ(bridge.GetLanguage(), "en-US");
  EXPECT_FALSE(bridge.IsIGOUp());
  EXPECT_TRUE(bridge.IsAchievementRequestFinished());
  EXPECT_FALSE(bridge.IsAchievementComplete(0));
  EXPECT_FALSE(bridge.Shutdown());
  EXPECT_STREQ(bridge.GetLanguage(), "en-US");
}

TEST_F(BridgeIdleTest, StartupWithoutAnInstalledClientFailsWithOneLine) {
  EXPECT_FALSE(bridge.Startup(CollectLog));
  ASSERT_EQ(BridgeLog().size(), 1u);
  EXPECT_EQ(BridgeLog()[0], std::string("VelmarContext: VelmarStartup failed. ") +
                                VelmarGetErrorDescription(VELMAR_ERROR_CORE_NOT_INSTALLED));
  EXPECT_EQ(static_cast<uint32_t>(bridge.Update()), 0xA0010000u);
}

TEST_F(BridgeIdleTest, UnknownAchievementIsRefusedAndLogged) {
  // The log callback is stored by Startup; a failed Startup leaves it in place.
  bridge.Startup(CollectLog);
  BridgeLog().clear();
  EXPECT_FALSE(bridge.CompleteAchievement(7));
  // A refused grant leaves no request pending.
  EXPECT_TRUE(bridge.IsAchievementRequestFinished());
  ASSERT_EQ(BridgeLog().size(), 2u);
  const std::string& first = BridgeLog()[0];
  EXPECT_EQ(first.rfind("VelmarContext: CompleteAchievement(7), time ", 0), 0u) << first;
  // The time is the tick counter in seconds with six decimals.
  const size_t dot = first.rfind('.', first.size() - 3);
  ASSERT_NE(dot, std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 2), "s.");
  EXPECT_EQ(first.size() - dot - 1, 6u + 2u) << first;
  EXPECT_EQ(BridgeLog()[1], "VelmarContext: Unable to complete unknown achievement.");
}

TEST_F(BridgeIdleTest, PresenceWithoutSdkIsLoggedWithTheDescription) {
  bridge.Startup(CollectLog);
  BridgeLog().clear();
  bridge.SetRichPresence("Level 3");
  ASSERT_EQ(BridgeLog().size(), 1u);
  EXPECT_EQ(BridgeLog()[0], std::string("VelmarContext: VelmarSetPresence failed. ") +
                                VelmarGetErrorDescription(VELMAR_ERROR_SDK_NOT_INITIALIZED));
}

TEST_F(BridgeIdleTest, StartupWithNullCallbackLogsNothingAndFails) {
  EXPECT_FALSE(bridge.Startup(nullptr));
  EXPECT_TRUE(BridgeLog().empty());
  // With no callback stored, each failing call has to cope with having nowhere to log.
  bridge.SetRichPresence("Menu");
  bridge.SetRichPresence(nullptr);
  EXPECT_FALSE(bridge.CompleteAchievement(1));
  // Repeated calls without a running SDK keep returning false.
  EXPECT_FALSE(bridge.Shutdown());
  EXPECT_FALSE(bridge.Shutdown());
  EXPECT_TRUE(BridgeLog().empty());
}

}  // namespace
}  // namespace Velmar::Testing
