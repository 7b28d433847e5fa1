// The bridge's readers end to end: an in-process substitute client on the bridge's port
// replays the input's documents as its answers to the settings, profile and achievement
// queries of start-up (and sends the input's event after the handshake), and the bridge's
// exports run as a game calls them: Startup, Update, GetLanguage, IsIGOUp, IsAchievementComplete,
// CompleteAchievement, Shutdown.
//
// Besides "no crash, no leak, no undefined behaviour": Startup returns within its waits plus
// a margin, every log line starts with "VelmarContext: ", GetLanguage always gives a readable
// text (the default one again after Shutdown), and the exports keep working after a failed
// start-up.
//
// POSIX only (the installation record is written as a file), on port 3216: run it in a
// network namespace of its own. Input: up to four bodies separated by NUL bytes: the answers
// to GetSettings, GetProfile and QueryAchievements (each a Response's content) and an event
// (an Event's content).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzClient.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarSDK.h"
#include "velmar/VelmarBridge.h"

#ifndef _WIN32
namespace {

using namespace Velmar;
using namespace Velmar::Fuzz;

constexpr uint32_t kQueryMs = 30;
// The bridge's own waits for the profile and the achievements (10 s each), which an answer the
// SDK drops runs into.
constexpr uint32_t kBridgeWaitsMs = 20000;

// Every log line of the bridge starts with its prefix.
void CheckLogLine(const char* line) {
  Check(line != nullptr && std::strncmp(line, "VelmarContext: ", 15) == 0,
        "every log line starts with \"VelmarContext: \"");
}

// A recorded event holding body, sent again after the handshake.
void Event(std::vector<Client::RecordingLine>& lines, std::string_view body) {
  lines.push_back({1, 0, Client::Direction::kSent,
                   "<LSX><Event sender=\"S\">" + std::string(body) + "</Event></LSX>"});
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
  RecordThisProgramAsTheClient("/tmp/velmar-bridge-fuzz-XXXXXX");
  const auto bodies = SplitBodies<4>(data, size);
  std::vector<Client::RecordingLine> lines;
  Exchange(lines, "GetSettings", 1, bodies[0]);
  // Start-up asks for the profile once before the bridge does. The bridge waits 10 s for the
  // profile and the achievements: only answers of their own element (or an error answer) are
  // recorded for them, the rest is left to the scenario.
  const auto answers = [](std::string_view body, std::string_view element) {
    return body.rfind("<" + std::string(element), 0) == 0 || body.rfind("<ErrorSuccess", 0) == 0;
  };
  if (answers(bodies[1], "GetProfileResponse")) {
    Exchange(lines, "GetProfile", 2, bodies[1]);
    Exchange(lines, "GetProfile", 3, bodies[1]);
  }
  if (answers(bodies[2], "AchievementSets")) Exchange(lines, "QueryAchievements", 4, bodies[2]);
  if (!bodies[3].empty()) Event(lines, bodies[3]);
  const auto client = StartReplayingClient(lines, 3216, "the client starts on the bridge's port");

  VelmarSDK::SetClientWaits(ClientWaits{3, 20, kQueryMs});
  const bool started = Timed("Startup ends in time", kBridgeWaitsMs,
                             [] { return Startup(CheckLogLine) ? 1 : 0; }) == 1;
  for (int i = 0; i < 5; ++i) Update();
  Touch(GetLanguage());
  static_cast<void>(IsIGOUp());
  for (int32_t id = 0; id < 3; ++id) {
    static_cast<void>(IsAchievementComplete(id));
    if (started) static_cast<void>(CompleteAchievement(id));
  }
  SetRichPresence("Fuzzing");
  for (int i = 0; i < 5; ++i) Update();
  Shutdown();
  Check(std::strcmp(GetLanguage(), "en-US") == 0, "after Shutdown the language is the default");
  client->Stop();
  return 0;
#endif
}
