#pragma once

// What the end-to-end targets share: an in-process substitute client that replays the input's
// documents as its answers, found by the SDK through an installation record naming this program
// as the client, and the checks on what the SDK copies out and how long it takes. POSIX only
// (the installation record is written as a file).

#ifndef _WIN32

#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ClientRecording.h"
#include "ClientReplay.h"
#include "ClientScenario.h"
#include "DesktopClient.h"
#include "FuzzCheck.h"
#include "impl/VelmarTypes.h"
#include "platform/Clock.h"

namespace Velmar::Fuzz {

// What a query may take beyond its time-out on a loaded machine before it counts as hanging.
inline constexpr uint32_t kMarginMs = 5000;

inline std::size_t Touch(const char* text) {
  Check(text != nullptr, "a copied-out text is never null");
  return std::strlen(text);
}

// The input cut at its NUL bytes into up to Count bodies; the missing ones are empty.
template <std::size_t Count>
std::array<std::string_view, Count> SplitBodies(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, Count> bodies{};
  for (std::size_t i = 0, start = 0; i < Count && start <= input.size(); ++i) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    bodies[i] = input.substr(start, end - start);
    start = end + 1;
  }
  return bodies;
}

// A recorded request of element with id, and its answer holding body.
inline void Exchange(std::vector<Client::RecordingLine>& lines, const char* element, int id,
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

// An installation record, in a folder of its own made from pattern (ending in XXXXXX) on the
// first call, that names this program as the client, so that start-up finds the client running
// and launches nothing.
inline void RecordThisProgramAsTheClient(const char* pattern) {
  static const bool done = [pattern] {
    std::string folderName = pattern;
    const char* folder = mkdtemp(folderName.data());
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

// A started client with no timeline of its own that replays lines (when there are any) and
// logs nothing; on port, or on one of its own when port is 0.
inline std::unique_ptr<Client::DesktopClient> StartReplayingClient(
    const std::vector<Client::RecordingLine>& lines, uint16_t port, const char* what) {
  std::string error;
  Client::ClientOptions options;
  options.port = port;
  if (!lines.empty()) {
    options.replay = Client::Replay::FromRecording(lines, "fuzz", &error);
    Check(options.replay != nullptr, "the answers make a replay");
  }
  options.log = [](const std::string&) {};
  Client::Scenario scenario = Client::DefaultScenario();
  scenario.timeline.clear();
  auto client = std::make_unique<Client::DesktopClient>(scenario, options);
  Check(client->Start(&error), what);
  return client;
}

// query's result, checked to come within limitMs plus the margin.
template <typename Query>
VelmarErrorT Timed(const char* what, uint32_t limitMs, Query query) {
  const uint32_t start = Platform::TickCount();
  const VelmarErrorT error = query();
  Check(Platform::TickCount() - start < limitMs + kMarginMs, what);
  return error;
}

}  // namespace Velmar::Fuzz

#endif
