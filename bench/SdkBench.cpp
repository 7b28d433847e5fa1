// End to end: the SDK against the substitute client over loopback, both in this process. Times
// one synchronous request (encrypt, send, answer, decrypt, parse, hand over) and one grant whose
// callback runs in Update.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarSDK.h"

namespace {

using namespace Velmar;

// The client, the installation record and a started SDK, shared by the benchmarks.
struct Session {
  Session() {
    record.Set(Testing::fs::path("/nowhere") / Testing::CurrentProgramName());
    Client::ClientOptions options;
    options.log = [](const std::string&) {};
    options.record = false;
    client = std::make_unique<Client::DesktopClient>(Client::DefaultScenario(), options);
    std::string error;
    if (!client->Start(&error)) std::fprintf(stderr, "client: %s\n", error.c_str());
    VelmarStartupParamsT params{"730418", "Skyloop", "730418", "en_US"};
    VelmarStartupResultT result{};
    started = VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, client->Port(), &params, &result) ==
              VELMAR_SUCCESS;
  }
  ~Session() {
    VelmarShutdown();
    client->Stop();
  }
  Testing::ClientRecord record;
  std::unique_ptr<Client::DesktopClient> client;
  bool started = false;
};

Session& Shared() {
  static Session session;
  return session;
}

void BM_SynchronousSettingRequest(benchmark::State& state) {
  if (!Shared().started) {
    state.SkipWithError("the SDK did not start");
    return;
  }
  char buffer[64];
  for (auto _ : state) {
    uint32_t size = sizeof buffer;
    if (VelmarSDK::Current()->GetSettingSync(0, buffer, &size) != VELMAR_SUCCESS) {
      state.SkipWithError("request failed");
      break;
    }
  }
}
BENCHMARK(BM_SynchronousSettingRequest)->UseRealTime();

void BM_GrantAnsweredThroughUpdate(benchmark::State& state) {
  if (!Shared().started) {
    state.SkipWithError("the SDK did not start");
    return;
  }
  static bool done = false;
  auto callback = [](void*, VelmarAchievementT*, uint32_t, VelmarErrorT) -> int32_t {
    done = true;
    return 0;
  };
  const uint64_t user = VelmarGetDefaultUser();
  const uint64_t persona = Client::DefaultScenario().profile.PersonaId;
  for (auto _ : state) {
    done = false;
    VelmarGrantAchievement(user, persona, 1, 1, "code", 5000, callback, nullptr);
    while (!done) VelmarUpdate();
  }
}
BENCHMARK(BM_GrantAnsweredThroughUpdate)->UseRealTime();

}  // namespace
