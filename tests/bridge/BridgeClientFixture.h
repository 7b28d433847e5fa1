#pragma once

// The bridge against the substitute client on the bridge's fixed port 3216: this test program
// counts as the running client, so start-up launches nothing and goes straight to connecting.

#include <memory>
#include <string>

#include "BridgeLibrary.h"
#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "TemporaryDirectory.h"

namespace Velmar::Testing {

class BridgeClientFixture : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The running check looks for the client's file name: this program is the running client.
    record->Set(fs::path(TemporaryDirectory().Path()) / CurrentProgramName());
  }
  void TearDown() override {
    if (bridge.Shutdown != nullptr) {
      for (int i = 0; i < 4 && bridge.Update() != VELMAR_ERROR_SDK_NOT_INITIALIZED; ++i) {
        bridge.Shutdown();
      }
    }
    if (client) client->Stop();
    BridgeTest::TearDown();
  }

  // Starts the substitute client with the scenario on port 3216, its log silenced.
  void StartClient() {
    Client::ClientOptions options;
    options.port = 3216;  // the bridge always uses the default port
    options.log = [](const std::string&) {};
    client = std::make_unique<Client::DesktopClient>(scenario, options);
    std::string error;
    ASSERT_TRUE(client->Start(&error)) << error;
  }

  Client::Scenario scenario = Client::DefaultScenario();
  std::unique_ptr<Client::DesktopClient> client;
};

}  // namespace Velmar::Testing
