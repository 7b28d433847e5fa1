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
#include <vector>

#include "FuzzClient.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarSDK.h"

#ifndef _WIN32
namespace {

using namespace Velmar;
using namespace Velmar::Fuzz;

constexpr uint32_t kQueryMs = 30;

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

}  // namespace

#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef _WIN32
  // The installation record is a registry value there; this target runs on POSIX only.
  static_cast<void>(data);
  static_cast<void>(size);
  return 0;
#else
  RecordThisProgramAsTheClient("/tmp/velmar-sync-fuzz-XXXXXX");
  const auto bodies = SplitBodies<3>(data, size);
  std::vector<Client::RecordingLine> lines;
  // Start-up asks for the profile once before the game does.
  Exchange(lines, "GetProfile", 1, bodies[0]);
  Exchange(lines, "GetProfile", 2, bodies[0]);
  Exchange(lines, "GetSettings", 3, bodies[1]);
  Exchange(lines, "QueryAchievements", 4, bodies[2]);
  const auto client = StartReplayingClient(lines, 0, "the client starts");

  VelmarSDK::SetClientWaits(ClientWaits{3, 20, kQueryMs});
  VelmarStartupParamsT params{};
  params.ContentId = "71";
  params.Title = "Fuzz";
  params.MultiplayerId = "71";
  params.Language = "en-US";
  VelmarStartupResultT result{};
  const VelmarErrorT started = Timed("start-up ends in time", kQueryMs, [&] {
    return VelmarStartup(VELMAR_FLAG_NO_LAUNCH | VELMAR_FLAG_IGNORE_ENVIRONMENT, client->Port(),
                         &params, &result);
  });
  if (started == VELMAR_SUCCESS) {
    VelmarHandleT handle = nullptr;
    VelmarProfileT profile{};
    uint64_t persona = 0;
    if (Timed("the profile query ends in time", kQueryMs, [&] {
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
    if (Timed("the settings query ends in time", kQueryMs,
              [&] { return VelmarGetSettingsSync(&settings, &handle); }) == VELMAR_SUCCESS) {
      Touch(settings.Language);
      Touch(settings.Environment);
      VelmarDestroyHandle(handle);
    }
    handle = nullptr;
    uint32_t setCount = 0;
    const VelmarErrorT queried = Timed("the achievement query ends in time", kQueryMs, [&] {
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
  client->Stop();
  return 0;
#endif
}
