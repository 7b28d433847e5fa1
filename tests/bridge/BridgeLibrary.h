#pragma once

// Loads the built bridge library the way a game does and binds its nine exports.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "velmar/VelmarBridge.h"

namespace Velmar::Testing {

struct BridgeExports {
  bool(VELMAR_BRIDGE_CALL* Startup)(VelmarBridgeLogCallback) = nullptr;
  bool(VELMAR_BRIDGE_CALL* Shutdown)() = nullptr;
  int32_t(VELMAR_BRIDGE_CALL* Update)() = nullptr;
  const char*(VELMAR_BRIDGE_CALL* GetLanguage)() = nullptr;
  bool(VELMAR_BRIDGE_CALL* IsIGOUp)() = nullptr;
  void(VELMAR_BRIDGE_CALL* SetRichPresence)(const char*) = nullptr;
  bool(VELMAR_BRIDGE_CALL* CompleteAchievement)(int32_t) = nullptr;
  bool(VELMAR_BRIDGE_CALL* IsAchievementComplete)(int32_t) = nullptr;
  bool(VELMAR_BRIDGE_CALL* IsAchievementRequestFinished)() = nullptr;
};

// Lines the bridge sent to the log callback, in order.
inline std::vector<std::string>& BridgeLog() {
  static std::vector<std::string> lines;
  return lines;
}

inline void VELMAR_BRIDGE_CALL CollectLog(const char* text) { BridgeLog().emplace_back(text); }

class BridgeTest : public ::testing::Test {
 protected:
  void TearDown() override { record.reset(); }

  void SetUp() override {
    BridgeLog().clear();
    // No installation record: the client counts as not installed unless a test writes one.
    record = std::make_unique<ClientRecord>();
    const Platform::SystemResult opened = library.Open(libraryPath.native());
    ASSERT_TRUE(opened.Succeeded()) << opened.Describe();
    Bind(bridge.Startup, "Startup");
    Bind(bridge.Shutdown, "Shutdown");
    Bind(bridge.Update, "Update");
    Bind(bridge.GetLanguage, "GetLanguage");
    Bind(bridge.IsIGOUp, "IsIGOUp");
    Bind(bridge.SetRichPresence, "SetRichPresence");
    Bind(bridge.CompleteAchievement, "CompleteAchievement");
    Bind(bridge.IsAchievementComplete, "IsAchievementComplete");
    Bind(bridge.IsAchievementRequestFinished, "IsAchievementRequestFinished");
  }

  template <typename Function>
  void Bind(Function& function, const char* name) {
    function = library.FindFunction<Function>(name);
    ASSERT_NE(function, nullptr) << "missing export " << name;
  }

  // Whether some log line starts with prefix.
  static bool Logged(const std::string& prefix) {
    for (const auto& line : BridgeLog()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  BridgeExports bridge;
  // The library SetUp loads: the built one, unless a test set another copy before.
  fs::path libraryPath = fs::path(VELMAR_BRIDGE_LIBRARY);
  std::unique_ptr<ClientRecord> record;  // the client's installation record while the test runs

 private:
  Platform::DynamicLibrary library;
};

}  // namespace Velmar::Testing
