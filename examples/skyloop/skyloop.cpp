// Skyloop: a stand-in game. It loads the bridge library the way a game does, starts it, reads
// language and achievements, sets presence, grants an achievement, follows the overlay for a
// while and shuts down. Every line of the bridge's log is printed.
//
//   skyloop [--library PATH] [--achievement ID] [--frames N]
//
// Exit codes: 0 a clean run (and --help, --version); 1 the library cannot be loaded or lacks
// an export, the bridge did not start, or it shut down with errors; 2 a usage error.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Sleep.h"
#include "velmar/VelmarBridge.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Drives the bridge from the outside as a game would: it loads the library at run time, binds each
// export by name into a table of function pointers, and then calls only through that table.
// Startup comes first and receives this function as its log sink. Language, presence and the grant
// follow, then a frame loop calls Update, where the grant's callback and overlay changes arrive.
// Shutdown comes last and decides the exit code. Output is flushed line by line, so it appears at
// once even through a pipe.
void VELMAR_BRIDGE_CALL PrintLog(const char* text) {
  std::printf("[bridge] %s\n", text);
  std::fflush(stdout);
}

// Each pointer repeats the calling convention and signature of its export; a mismatch would not be
// caught when the name is looked up.
struct Bridge {
  bool(VELMAR_BRIDGE_CALL* Startup)(VelmarBridgeLogCallback);
  bool(VELMAR_BRIDGE_CALL* Shutdown)();
  int32_t(VELMAR_BRIDGE_CALL* Update)();
  const char*(VELMAR_BRIDGE_CALL* GetLanguage)();
  bool(VELMAR_BRIDGE_CALL* IsIGOUp)();
  void(VELMAR_BRIDGE_CALL* SetRichPresence)(const char*);
  bool(VELMAR_BRIDGE_CALL* CompleteAchievement)(int32_t);
  bool(VELMAR_BRIDGE_CALL* IsAchievementComplete)(int32_t);
  bool(VELMAR_BRIDGE_CALL* IsAchievementRequestFinished)();
};

// The signature is deduced from the table member passed in, so a call names only the member and
// the export. A missing export leaves null in the member and is reported.
template <typename Function>
bool Bind(const Velmar::Platform::DynamicLibrary& library, Function& function, const char* name) {
  function = library.FindFunction<Function>(name);
  if (function == nullptr) std::fprintf(stderr, "skyloop: the library lacks %s\n", name);
  return function != nullptr;
}

// The format must contain exactly one %s, which is why fixed messages are passed as text with
// "%s\n".
void Say(const char* format, const char* text) {
  std::printf(format, text);
  std::fflush(stdout);
}

// What the system's loader said about a library it could not load: dlerror's text on POSIX,
// the system's message for LoadLibrary's error on Windows.
std::string LoaderMessage(const Velmar::Platform::SystemResult& result) {
  return !result.detail.empty() ? result.detail : result.Describe();
}

}  // namespace

int main(int argc, char** argv) {
  // By default the library in the current directory.
  std::string library =
      (std::filesystem::path(".") / Velmar::Platform::SharedLibraryFileName("VelmarBridge"))
          .string();
  int32_t achievement = 1;
  int frames = 300;

  CLI::App app{
      "skyloop: a stand-in game for the Velmar bridge. It loads the bridge library, starts it, "
      "reads language and achievements, sets presence, grants an achievement, follows the "
      "overlay for a number of frames and shuts down, printing every line of the bridge's log. "
      "Exit codes: 0 a clean run; 1 the library cannot be loaded, the bridge did not start or "
      "shut down with errors; 2 a usage error."};
  app.set_help_flag("-h,--help", "Print this help and exit.");
  app.set_version_flag("--version", std::string("skyloop ") + VELMAR_BRIDGE_VERSION_STRING,
                       "Print the version and exit.");
  app.add_option("--library", library, "The bridge library to load.")
      ->type_name("PATH")
      ->capture_default_str();
  app.add_option("--achievement", achievement, "The id of the achievement to grant.")
      ->type_name("ID")
      ->capture_default_str();
  app.add_option("--frames", frames, "How many frames (about 16 ms each) the game loop runs.")
      ->type_name("N")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& call) {
    return app.exit(call);
  } catch (const CLI::CallForVersion& call) {
    return app.exit(call);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return kExitUsage;
  }

  const std::filesystem::path path = std::filesystem::path(library);
  Velmar::Platform::DynamicLibrary bridgeLibrary;
  const Velmar::Platform::SystemResult opened = bridgeLibrary.Open(path.native());
  if (!opened.Succeeded()) {
    std::fprintf(stderr, "skyloop: cannot load %s: %s\n", library.c_str(),
                 LoaderMessage(opened).c_str());
    return kExitFailure;
  }
  Bridge bridge{};
  if (!Bind(bridgeLibrary, bridge.Startup, "Startup") ||
      !Bind(bridgeLibrary, bridge.Shutdown, "Shutdown") ||
      !Bind(bridgeLibrary, bridge.Update, "Update") ||
      !Bind(bridgeLibrary, bridge.GetLanguage, "GetLanguage") ||
      !Bind(bridgeLibrary, bridge.IsIGOUp, "IsIGOUp") ||
      !Bind(bridgeLibrary, bridge.SetRichPresence, "SetRichPresence") ||
      !Bind(bridgeLibrary, bridge.CompleteAchievement, "CompleteAchievement") ||
      !Bind(bridgeLibrary, bridge.IsAchievementComplete, "IsAchievementComplete") ||
      !Bind(bridgeLibrary, bridge.IsAchievementRequestFinished, "IsAchievementRequestFinished")) {
    return kExitFailure;
  }

  Say("skyloop: starting the bridge (%s)\n", library.c_str());
  if (!bridge.Startup(PrintLog)) {
    Say("skyloop: %s\n", "the bridge did not start");
    return kExitFailure;
  }
  Say("skyloop: language %s\n", bridge.GetLanguage());
  std::printf("skyloop: achievement %d complete at start: %s\n", achievement,
              bridge.IsAchievementComplete(achievement) ? "yes" : "no");

  for (const char* presence : {"Menu", "Skyloop: Level 1"}) {
    bridge.SetRichPresence(presence);
    Say("skyloop: presence \"%s\" sent\n", presence);
  }
  if (bridge.CompleteAchievement(achievement)) {
    Say("skyloop: %s\n", "grant sent");
  }

  // The game loop: one Update per frame of about 16 ms. The overlay state is printed whenever
  // it changes.
  bool overlay = bridge.IsIGOUp();
  for (int frame = 0; frame < frames; ++frame) {
    const int32_t result = bridge.Update();
    if (result < 0) {
      std::printf("skyloop: Update returned 0x%08X\n", static_cast<unsigned>(result));
      break;
    }
    if (bridge.IsIGOUp() != overlay) {
      overlay = !overlay;
      Say("skyloop: overlay %s\n", overlay ? "up" : "down");
    }
    Velmar::Platform::SleepMs(16);
  }
  std::printf("skyloop: grant finished: %s\n",
              bridge.IsAchievementRequestFinished() ? "yes" : "no");

  const bool stopped = bridge.Shutdown();
  Say("skyloop: shutdown %s\n", stopped ? "clean" : "with errors");
  return stopped ? 0 : kExitFailure;
}
