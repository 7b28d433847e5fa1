// Start-up's overlay decision: the IS_IGO_ENABLED setting as the client writes it, in any letter
// case, and the client's build, which picks the debug variant only when it is exactly "debug".

#include <optional>
#include <string>

#include "SdkFixture.h"
#include "TemporaryDirectory.h"
#include "platform/DynamicLibrary.h"

namespace Velmar::Testing {
namespace {

class OverlayStartupTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    for (bool debug : {false, true}) {
      ASSERT_FALSE(Platform::IsLibraryLoaded(OverlayFileName(debug)));
      fs::copy_file(OverlayLibrary(debug), clientFolder.Path() / OverlayFileName(debug));
    }
    PlaceClientIn(clientFolder.Path());
  }
  void TearDown() override {
    SdkTest::TearDown();
    UnloadOverlays();
  }
  static void UnloadOverlays() {
    for (bool debug : {false, true}) UnloadLibraryCompletely(OverlayFileName(debug));
  }

  TemporaryDirectory clientFolder;  // the client's installation: the overlays lie here
};

TEST_F(OverlayStartupTest, TheSettingInAnyCaseLoadsTheOverlayAndOnlyDebugPicksItsDebugVariant) {
  struct Case {
    const char* setting;         // the text the client answers IS_IGO_ENABLED with; null: an error
    const char* build;           // the client's build text
    std::optional<bool> loaded;  // which overlay loads: the debug variant or not; none
  };
  const Case cases[] = {
      {"true", "release", false}, {"TRUE", "release", false}, {"True", "debug", true},
      {"tRUE", "debug", true},    {"true", "Debug", false},   {"true", "debug ", false},
      {"true", "", false},        {"yes", "debug", {}},       {"false", "release", {}},
      {"true ", "release", {}},   {"", "debug", {}},          {"truetrue", "release", {}},
      {nullptr, "debug", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "<error answer>") + " / " +
                 c.build);
    scenario.clientBuild = c.build;
    scenario.faults.clear();
    scenario.settingTexts.clear();
    if (c.setting != nullptr) {
      scenario.settingTexts[3] = c.setting;  // IS_IGO_ENABLED
    } else {
      scenario.faults.push_back(Fault("GetSetting", -1, [](Client::FaultRule& rule) {
        rule.errorCode = VELMAR_ERROR_NOT_READY;
      }));
    }
    client.reset();
    const int loads = OverlayLoads();
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    // The decision is start-up's last step and the setting its last request.
    const std::vector<std::string> names = RequestNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "GetSetting");
    for (bool debug : {false, true}) {
      EXPECT_EQ(Platform::IsLibraryLoaded(OverlayFileName(debug)), c.loaded == debug)
          << (debug ? "debug variant" : "release variant");
    }
    EXPECT_EQ(OverlayLoads(), loads + (c.loaded ? 1 : 0));
    if (c.loaded) {
      EXPECT_TRUE(
          fs::equivalent(LastOverlayPath(), clientFolder.Path() / OverlayFileName(*c.loaded)))
          << LastOverlayPath();
    }
    EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
    client->Stop();
    UnloadOverlays();
  }
}

}  // namespace
}  // namespace Velmar::Testing
