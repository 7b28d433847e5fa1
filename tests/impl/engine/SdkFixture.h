#pragma once

// The fixture of the SDK's end-to-end tests: a substitute desktop client on an ephemeral
// loopback port, an installation record naming this test program (so the client counts as
// running and nothing is launched), shortened start-up waits, and an SDK started against the
// client through the public entry points.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {

// One request the client received, read back from its exact text.
struct ReceivedRequest {
  std::string text;       // the document as the client deciphered it
  std::string recipient;  // the Request's recipient
  std::string message;    // the message element's name
  uint64_t id = 0;
  // The message element's attribute, or "<none>".
  std::string Attribute(const char* name) const;
};

// A misbehaviour rule for request (or "*"), applying times times (-1: always), with the fields
// set sets.
template <typename Set>
Client::FaultRule Fault(const char* request, int32_t times, Set set) {
  Client::FaultRule rule;
  rule.request = request;
  rule.times = times;
  set(rule);
  return rule;
}

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the client with scenario (the default one unless a test changed it) and the SDK
  // against it. Returns VelmarStartup's result.
  VelmarErrorT StartSdk(uint32_t flags = VELMAR_FLAG_IGNORE_ENVIRONMENT);
  // Starts only the client.
  void StartClient();
  // Records the client as installed in folder (under this program's name, so it counts as
  // running), where start-up looks for the overlay libraries.
  void PlaceClientIn(const fs::path& folder);

  // The requests session received so far, in order.
  std::vector<ReceivedRequest> Requests(uint32_t session = 1) const;
  // The names of their message elements.
  std::vector<std::string> RequestNames(uint32_t session = 1) const;
  // Waits until session has received count documents.
  bool WaitForRequests(size_t count, uint32_t session = 1) const;

  // Runs VelmarUpdate until done() holds or timeoutMs passes; returns done().
  template <typename Done>
  bool UpdateUntil(Done done, uint32_t timeoutMs = 5000) {
    const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
    while (!done()) {
      if (Platform::DeadlinePassed(deadline)) return done();
      VelmarUpdate();
      Platform::SleepMs(2);
    }
    return true;
  }

  Client::Scenario scenario = Client::DefaultScenario();
  std::unique_ptr<Client::DesktopClient> client;
  VelmarStartupParamsT params{"730418", "Skyloop", "730418", "en_US"};
  VelmarStartupResultT result{};
  ClientWaits timings{3, 20, 3000};  // attempts, pause, answer time-out

 private:
  std::unique_ptr<ClientRecord> record;
  ClientWaits savedTimings;
};

}  // namespace Velmar::Testing
