// The synchronous queries end to end, with their answers from the input: an in-process
// substitute client replays the input's documents as its answers to the profile, settings and
// achievement queries (start-up's own profile query included), over a real loopback connection
// to an SDK started through the entry points. The game's thread then makes each synchronous
// query and reads what it copies out: the profile and the settings behind their handles, the
// achievement sets through the enumeration, into a buffer too small and one large enough.
//
// Besides "no crash, no leak, no undefined behaviour", every query returns within its time-out
// plus a margin, a success leaves records whose texts can be read to their end and whose
// counts match their arrays, and the handle of a query, failed or not, reads and is destroyed.
//
// POSIX only (the installation record is written as a file). Input: up to three answer bodies
// separated by NUL bytes (GetProfileResponse, GetSettingsResponse, AchievementSets, each the
// content of a Response: its message element).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "DesktopClient.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarSDK.h"
#include "platform/Clock.h"

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#ifndef _WIN32
namespace {

using namespace Velmar;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

constexpr uint32_t kQueryMs = 30;
// What a query may take beyond its time-out on a loaded machine before it counts as hanging.
constexpr uint32_t kMarginMs = 5000;

std::size_t Touch(const char* text) {
  Check(text != nullptr, "a copied-out text is never null");
  return std::strlen(text);
}

void TouchSet(const VelmarAchievementSetT& set) {
  Touch(set.Name);
  Touch(set.GameName);
  Check((set.AchievementCount == 0) == (set.Achievements == nullptr),
        "a set has an achievements array exactly when it has achievements");
  for (uint32_t i = 0; i < set.AchievementCount; ++i) {
    Touch(set.Achievements[i].Name);
    Touch(set.Achievements[i].Description);
    Touch(set.Achievements[i].HowTo);
    Touch(set.Achievements[i].ImageId);
  }
}

// A recorded request of element with id, and its answer holding body.
void Exchange(std::vector<Client::RecordingLine>& lines, const char* element, int id,
              std::string_view body) {
  const std::string idText = std::to_string(id);
  const std::string answer = "<LSX><Response sender=\"S\" id=\"" + idText + "\">" +
                             std::string(body) + "</Response></LSX>";
  // A body that is no element is left to the scenario: a recorded answer that cannot be sent
  // again would only make the query wait for its time-out.
  if (!Client::ReplyFromDocument(answer)) return;
  lines.push_back(
      {1, 0, Client::Direction::kReceived,
       "<LSX><Request recipient=\"S\" id=\"" + idText + "\"><" + element + "/></Request></LSX>"});
  lines.push_back({1, 0, Client::Direction::kSent, answer});
}

// An installation record, in a folder of its own, that names this program as the client, so
// that start-up finds the client running and launches nothing.
void RecordThisProgramAsTheClient() {
  static const bool done = [] {
    char pattern[] = "/tmp/velmar-sync-fuzz-XXXXXX";
    const char* folder = mkdtemp(pattern);
    Check(folder != nullptr, "a temporary folder");
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::filesystem::create_directories(std::filesystem::path(folder) / "velmar");
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::ofstream(std::filesystem::path(folder) / "velmar" / "registry")
        << "ClientPath=" << (std::filesystem::path(folder) / self.filename()).string() << "\n";
    return true;
  }();
  static_cast<void>(done);
}

template <typename Query>
VelmarErrorT Timed(const char* what, Query query) {
  const uint32_t start = Platform::TickCount();
  const VelmarErrorT error = query();
  Check(Platform::TickCount() - start < kQueryMs + kMarginMs, what);
  return error;
}

}  // namespace

#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef _WIN32
  // The installation record is a registry value there; this target runs on POSIX only.
  static_cast<void>(data);
  static_cast<void>(size);
  return 0;
#else
  RecordThisProgramAsTheClient();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view bodies[3];
  for (std::size_t i = 0, start = 0; i < 3 && start <= input.size(); ++i) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    bodies[i] = input.substr(start, end - start);
    start = end + 1;
  }
  std::vector<Client::RecordingLine> lines;
  // Start-up asks for the profile once before the game does.
  Exchange(lines, "GetProfile", 1, bodies[0]);
  Exchange(lines, "GetProfile", 2, bodies[0]);
  Exchange(lines, "GetSettings", 3, bodies[1]);
  Exchange(lines, "QueryAchievements", 4, bodies[2]);
  std::string error;
  Client::ClientOptions options;
  if (!lines.empty()) {
    options.replay = Client::Replay::FromRecording(lines, "fuzz", &error);
    Check(options.replay != nullptr, "the answers make a replay");
  }
  options.log = [](const std::string&) {};
  Client::Scenario scenario = Client::DefaultScenario();
  scenario.timeline.clear();
  Client::DesktopClient client(scenario, options);
  Check(client.Start(&error), "the client starts");

  VelmarSDK::SetClientWaits(ClientWaits{3, 20, kQueryMs});
  VelmarStartupParamsT params{};
  params.ContentId = "71";
  params.Title = "Fuzz";
  params.MultiplayerId = "71";
  params.Language = "en-US";
  VelmarStartupResultT result{};
  const VelmarErrorT started = Timed("start-up ends in time", [&] {
    return VelmarStartup(VELMAR_FLAG_NO_LAUNCH | VELMAR_FLAG_IGNORE_ENVIRONMENT, client.Port(),
                         &params, &result);
  });
  if (started == VELMAR_SUCCESS) {
    VelmarHandleT handle = nullptr;
    VelmarProfileT profile{};
    uint64_t persona = 0;
    if (Timed("the profile query ends in time", [&] {
          return VelmarGetProfileSync(0, kQueryMs, &profile, &handle);
        }) == VELMAR_SUCCESS) {
      Touch(profile.Persona);
      persona = profile.PersonaId;
      Touch(profile.AvatarId);
      Touch(profile.Country);
      Touch(profile.GeoCountry);
      Touch(profile.CommerceCountry);
      Touch(profile.CommerceCurrency);
      VelmarDestroyHandle(handle);
    }
    handle = nullptr;
    VelmarSettingsT settings{};
    if (Timed("the settings query ends in time",
              [&] { return VelmarGetSettingsSync(&settings, &handle); }) == VELMAR_SUCCESS) {
      Touch(settings.Language);
      Touch(settings.Environment);
      VelmarDestroyHandle(handle);
    }
    handle = nullptr;
    uint32_t setCount = 0;
    const VelmarErrorT queried = Timed("the achievement query ends in time", [&] {
      return VelmarQueryAchievementsSync(VelmarGetDefaultUser(), persona, nullptr, 0, 1, &setCount,
                                         kQueryMs, &handle);
    });
    // A failed query still hands its handle over (its status tells the failure): either way
    // the handle reads and goes.
    if (handle != nullptr) {
      uint32_t count = 0, total = 0;
      VelmarGetEnumerateStatus(handle, &count, &total);
      // Too small for one set, then room for every set.
      uint32_t read = 0;
      VelmarAchievementSetT one{};
      VelmarReadEnumerationSync(handle, &one, sizeof one - 1, 0, 1, &read);
      std::vector<VelmarAchievementSetT> sets(setCount + 1);
      read = 0;
      if (VelmarReadEnumerationSync(handle, sets.data(),
                                    static_cast<uint32_t>(sets.size() * sizeof sets[0]), 0,
                                    static_cast<uint32_t>(sets.size()), &read) == VELMAR_SUCCESS) {
        Check(queried == VELMAR_SUCCESS || read == 0, "a failed query reads no sets");
        Check(read <= sets.size(), "no more sets are read than there is room for");
        for (uint32_t i = 0; i < read; ++i) TouchSet(sets[i]);
      }
      Check(VelmarDestroyHandle(handle) == VELMAR_SUCCESS, "the query's handle goes");
    } else {
      Check(queried != VELMAR_SUCCESS, "a query that succeeded hands a handle over");
    }
  }
  for (int i = 0; i < 32 && VelmarShutdown() != VELMAR_ERROR_SDK_NOT_INITIALIZED; ++i) {
  }
  client.Stop();
  return 0;
#endif
}
