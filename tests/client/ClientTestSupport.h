#pragma once

// The fixture of the client's tests: a client on an ephemeral port whose log is collected (and
// printed when a test fails), and peers that connect to it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DesktopClient.h"
#include "TestPeer.h"

namespace Velmar::Client::Testing {

// The default scenario without its timeline, so that no event arrives unasked.
inline Scenario QuietScenario() {
  Scenario scenario = DefaultScenario();
  scenario.timeline.clear();
  return scenario;
}

inline std::size_t FacilityIndex(const char* name) {
  return static_cast<std::size_t>(lsx::FacilityByName(name));
}

class ClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) {
      std::lock_guard<std::mutex> guard(logLock);
      for (const std::string& line : logLines) std::printf("client log: %s\n", line.c_str());
    }
    if (client) client->Stop();
  }

  void StartClient(Scenario initial = QuietScenario(), ClientOptions options = {}) {
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(logLock);
      logLines.push_back(line);
    };
    client = std::make_unique<DesktopClient>(std::move(initial), std::move(options));
    std::string error;
    ASSERT_TRUE(client->Start(&error)) << error;
    ASSERT_NE(client->Port(), 0);
  }

  // A peer connected to the client and, when handshake is true, past the handshake.
  std::unique_ptr<TestPeer> Peer(bool handshake = true,
                                 LSXCipher::Settings cipher = LSXCipher::BuildSettings()) {
    auto peer = std::make_unique<TestPeer>(cipher);
    EXPECT_TRUE(peer->Connect(client->Port()));
    if (handshake) {
      std::string failure;
      EXPECT_TRUE(peer->Handshake(&failure)) << failure;
    }
    return peer;
  }

  // Whether some log line contains text.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> guard(logLock);
    for (const std::string& line : logLines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The client's log so far; forgetting it.
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> guard(logLock);
    return logLines;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> guard(logLock);
    logLines.clear();
  }

  const Scenario& Current() {
    scenario = client->GetScenario();
    return scenario;
  }
  std::string Service(const char* facility) { return Current().services[FacilityIndex(facility)]; }

  std::unique_ptr<DesktopClient> client;
  Scenario scenario;  // a copy of the client's scenario, for Current

 private:
  std::mutex logLock;
  std::vector<std::string> logLines;  // the client's log; guarded by logLock
};

// Sends a request and waits for the answer; fails the test when none comes.
template <typename R>
std::string Ask(TestPeer& peer, R request, const std::string& recipient,
                uint64_t* idOut = nullptr) {
  const uint64_t id = peer.SendRequest(request, recipient);
  EXPECT_NE(id, 0u);
  if (idOut) *idOut = id;
  const std::optional<std::string> answer = peer.AwaitResponse(id);
  EXPECT_TRUE(answer.has_value()) << "no answer to " << R::kElementName;
  return answer.value_or(std::string());
}

// The ErrorSuccess of an answer from sender; fails the test when it is none.
inline lsx::ErrorSuccessT ErrorOf(const std::string& answer, const std::string& sender) {
  const std::optional<lsx::ErrorSuccessT> error =
      ReadAs<lsx::ErrorSuccessT>(answer, "Response", sender);
  EXPECT_TRUE(error.has_value()) << "not an ErrorSuccess from " << sender << ": " << answer;
  return error.value_or(lsx::ErrorSuccessT{});
}

}  // namespace Velmar::Client::Testing
