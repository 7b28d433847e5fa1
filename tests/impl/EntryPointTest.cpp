// The public entry points with no SDK instance: trace, report under their own name, result.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarReport.h"

namespace {

class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override { VelmarRegisterErrorHandler(&EntryPointTest::Handler, this); }
  void TearDown() override { VelmarRegisterErrorHandler(nullptr, nullptr); }
  static void Handler(void* context, VelmarErrorT code, const char*, const char*, int) {
    static_cast<EntryPointTest*>(context)->handled.push_back(code);
  }

  // Level 4 and below pass, so traces and reports of success are seen too; the threshold is put
  // back at the end.
  Velmar::Testing::LogCapture capture{5};
  std::vector<VelmarErrorT> handled;
};

// NoEvent and NoGrant give the registration and grant calls a valid function pointer to pass.
int32_t NoEvent(uint32_t, void*, void*, uint32_t) { return 0; }
int32_t NoGrant(void*, VelmarAchievementT*, uint32_t, VelmarErrorT) { return 0; }

TEST_F(EntryPointTest, EveryStubReportsNotInitializedUnderItsOwnName) {
  VelmarSettingsT settings{};
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  uint32_t count = 0, total = 0;
  char buffer[64];
  struct Case {
    const char* name;
    std::function<VelmarErrorT()> call;
  };
  const Case cases[] = {
      {"VelmarShutdown", [] { return VelmarShutdown(); }},
      {"VelmarUpdate", [] { return VelmarUpdate(); }},
      {"VelmarSetUpdateBudget", [] { return VelmarSetUpdateBudget(40); }},
      {"VelmarGetSettingsSync", [&] { return VelmarGetSettingsSync(&settings, &handle); }},
      {"VelmarDestroyHandle", [&] { return VelmarDestroyHandle(buffer); }},
      {"VelmarGetProfileSync", [&] { return VelmarGetProfileSync(0, 100, &profile, &handle); }},
      {"VelmarSetPresence", [] { return VelmarSetPresence(1, 3, "a", "b", nullptr); }},
      {"VelmarReadEnumerationSync",
       [&] { return VelmarReadEnumerationSync(buffer, buffer, sizeof buffer, 0, 1, &count); }},
      {"VelmarGetEnumerateStatus",
       [&] { return VelmarGetEnumerateStatus(buffer, &count, &total); }},
      {"VelmarRegisterEventCallback", [] { return VelmarRegisterEventCallback(0, NoEvent, 0); }},
      {"VelmarUnregisterEventCallback",
       [] { return VelmarUnregisterEventCallback(0, NoEvent, nullptr); }},
      {"VelmarGrantAchievement",
       [] { return VelmarGrantAchievement(1, 2, 3, 1, "code", 1000, NoGrant, nullptr); }},
      {"VelmarQueryAchievementsSync",
       [&] { return VelmarQueryAchievementsSync(1, 2, nullptr, 0, 1, &count, 100, &handle); }},
  };
  for (const Case& c : cases) {
    capture.Take();
    handled.clear();
    EXPECT_EQ(c.call(), VELMAR_ERROR_SDK_NOT_INITIALIZED) << c.name;
    ASSERT_EQ(capture.Lines().size(), 2u) << c.name;
    EXPECT_EQ(capture.Lines()[0], std::string(c.name) + " entered");
    EXPECT_NE(capture.Lines()[1].find(std::string(") ") + c.name + " Velmar Error: 0xA0010000;"),
              std::string::npos)
        << capture.Lines()[1];
    EXPECT_EQ(capture.Lines()[1].rfind("VelmarSDKstub(", 0), 0u) << capture.Lines()[1];
    EXPECT_EQ(handled, std::vector<VelmarErrorT>{VELMAR_ERROR_SDK_NOT_INITIALIZED}) << c.name;
  }
}

TEST_F(EntryPointTest, TracesUseLevelThreeExceptUpdate) {
  Velmar::SetLogThreshold(4);
  capture.Take();
  VelmarUpdate();
  VelmarShutdown();
  // The update trace is level 4 and dropped at threshold 4; the shutdown trace is level 3.
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_EQ(capture.Lines()[0].find("VelmarUpdate entered"), std::string::npos);
  bool shutdownTraced = false;
  for (const auto& line : capture.Lines()) shutdownTraced |= line == "VelmarShutdown entered";
  EXPECT_TRUE(shutdownTraced);
}

TEST_F(EntryPointTest, DefaultUserIsZeroWithoutReportAndDescriptionsWork) {
  EXPECT_EQ(VelmarGetDefaultUser(), 0u);
  EXPECT_TRUE(handled.empty());
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "VelmarGetDefaultUser entered");
  EXPECT_STREQ(VelmarGetErrorDescription(VELMAR_ERROR_SDK_NOT_INITIALIZED),
               Velmar::ErrorDescription(VELMAR_ERROR_SDK_NOT_INITIALIZED));
  EXPECT_EQ(capture.Lines().back(), "VelmarGetErrorDescription entered");
}

TEST_F(EntryPointTest, StartupWithoutParametersIsRefusedAndLeavesNoInstance) {
  VelmarStartupResultT result{};
  EXPECT_EQ(VelmarStartup(0, 0, nullptr, &result), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(result.Instance, nullptr);
  // An instance left behind by the refused start-up would keep this call from answering "not
  // initialized".
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

}  // namespace
