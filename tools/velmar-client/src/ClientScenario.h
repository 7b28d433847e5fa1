#pragma once

// What the substitute client answers and does: a scenario. The built-in default (the file
// scenarios/default.json, compiled in) serves the Skyloop demo; a scenario file changes any
// part of it. Its JSON form is described in the README.

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientEvents.h"
#include "ClientFaults.h"
#include "ClientJson.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

// One step of a session's timeline.
struct TimelineEntry {
  std::string after = "handshake";  // "handshake", or the request element whose answer it follows
  uint32_t delayMs = 0;             // how long after that moment
  bool every = false;               // after every such request, not only the first

  std::optional<EventPlan> event;  // an event to send,
  std::string document;            // or a document to send as it is written,
  bool close = false;              // or closing the connection
};

// How the client answers the ChallengeResponse.
enum class Acceptance {
  kCorrect,     // the SDK's nonce enciphered under the default key
  kWrongNonce,  // the nonce with its last character changed, enciphered under the default key
};

struct Scenario {
  // The client itself, as its Challenge tells the SDK.
  std::string clientVersion;  // four comma-separated numbers
  std::string clientBuild;    // "debug" for a debug build of the client

  // The handshake.
  bool sendChallenge = true;      // whether a Challenge goes out on connection
  std::string challengeSender;    // the Challenge's sender, normally "KZLS"
  uint32_t challengeDelayMs = 0;  // how long after the connection the Challenge leaves
  uint32_t challengeCopies = 1;   // how many identical Challenges leave, one after the other
  Acceptance acceptance = Acceptance::kCorrect;

  // The service name that answers for each facility (GetConfig lists the non-empty ones).
  std::array<std::string, lsx::kFacilityCount> services;

  lsx::GetProfileResponseT profile;                   // the signed-in user
  lsx::GetSettingsResponseT settings;                 // language, environment and the three flags
  std::map<int32_t, std::string> settingTexts;        // SettingId value -> the exact text a
                                                      // GetSetting answers, instead of settings'
  std::map<int32_t, std::string> gameInfo;            // GameInfoId value -> its text
  std::vector<lsx::AchievementSetT> achievementSets;  // what QueryAchievements answers

  std::vector<FaultRule> faults;        // misbehaviour in force from the start
  std::vector<TimelineEntry> timeline;  // what every session does by itself

  uint32_t maxSessions = 16;       // connections served at once; more are closed at once
  uint32_t exitAfterSessions = 0;  // the program ends once this many sessions ended; 0: never
};

// The built-in default scenario (scenarios/default.json).
const Scenario& DefaultScenario();
// The text of the built-in default scenario.
std::string_view DefaultScenarioText();

// Reads a scenario in JSON form over the default: sections left out keep the default; a
// section given replaces it, except that objects (client, handshake, services, profile,
// settings, settingTexts, gameInfo) replace only the members they name. Throws ScenarioError.
Scenario ParseScenario(std::string_view text);
Scenario ParseScenarioJson(const nlohmann::json& value);

// The longest scenario file LoadScenarioFile reads (ReadJsonFile's limit).
inline constexpr std::size_t kMaxScenarioFileBytes = kMaxJsonFileBytes;

// Reads a scenario file. Returns nothing and sets error to "FILE: PROBLEM" when the file cannot
// be read, is no regular file (a directory, a device, a FIFO), is longer than
// kMaxScenarioFileBytes, or holds a broken scenario ("FILE: PLACE: PROBLEM").
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

// The facility names, by value ("SDK", "PROFILE", ...).
std::string_view FacilityName(int32_t facility);

}  // namespace Velmar::Client
