// Skyloop: a stand-in game. It loads the bridge library the way a game does, starts it, reads
// language and achievements, sets presence, grants an achievement, follows the overlay for a
// while and shuts down. Every line of the bridge's log is printed.
//
//   skyloop [--library PATH] [--achievement ID] [--frames N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Sleep.h"
#include "velmar/VelmarBridge.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  // By default the library in the current directory.
  std::filesystem::path path =
      std::filesystem::path(".") / Velmar::Platform::SharedLibraryFileName("VelmarBridge");
  int32_t achievement = 1;
  int frames = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value fails the i + 1 test and ends in the usage message
    // with exit code 2.
    if (arg == "--library" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--achievement" && i + 1 < argc) {
      achievement = std::atoi(argv[++i]);
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: skyloop [--library PATH] [--achievement ID] [--frames N]\n");
      return 2;
    }
  }

  // The pointers in bridge lead into this library, so it has to stay loaded until Shutdown has
  // returned.
  Velmar::Platform::DynamicLibrary library;
  const Velmar::Platform::SystemResult opened = library.Open(path.native());
  if (!opened.Succeeded()) {
    std::fprintf(stderr, "skyloop: cannot load %s: %s\n", path.string().c_str(),
                 opened.Describe().c_str());
    return 1;
  }
  Bridge bridge{};
  // The chain stops at the first export that is missing, so only that one is named, and nothing
  // has been started yet.
  if (!Bind(library, bridge.Startup, "Startup") || !Bind(library, bridge.Shutdown, "Shutdown") ||
      !Bind(library, bridge.Update, "Update") ||
      !Bind(library, bridge.GetLanguage, "GetLanguage") ||
      !Bind(library, bridge.IsIGOUp, "IsIGOUp") ||
      !Bind(library, bridge.SetRichPresence, "SetRichPresence") ||
      !Bind(library, bridge.CompleteAchievement, "CompleteAchievement") ||
      !Bind(library, bridge.IsAchievementComplete, "IsAchievementComplete") ||
      !Bind(library, bridge.IsAchievementRequestFinished, "IsAchievementRequestFinished")) {
    return 1;
  }

  Say("skyloop: starting the bridge (%s)\n", path.string().c_str());
  if (!bridge.Startup(PrintLog)) {
    Say("skyloop: %s\n", "the bridge did not start");
    return 1;
  }
  Say("skyloop: language %s\n", bridge.GetLanguage());
  std::printf("skyloop: achievement %d complete at start: %s\n", achievement,
              bridge.IsAchievementComplete(achievement) ? "yes" : "no");

  // The two texts take both paths of SetRichPresence: "Menu" becomes a null game presence, the
  // other is passed on.
  for (const char* presence : {"Menu", "Skyloop: Level 1"}) {
    bridge.SetRichPresence(presence);
    Say("skyloop: presence \"%s\" sent\n", presence);
  }
  // True only says the request went out; the outcome arrives through a later Update.
  if (bridge.CompleteAchievement(achievement)) {
    Say("skyloop: %s\n", "grant sent");
  }

  // The game loop: one Update per frame of about 16 ms. The overlay state is printed whenever
  // it changes.
  bool overlay = bridge.IsIGOUp();
  // The default 300 frames of 16 ms keep the loop going for about 4.8 seconds, time for the grant
  // to be answered and the overlay to be toggled.
  for (int frame = 0; frame < frames; ++frame) {
    const int32_t result = bridge.Update();
    // A negative result ends the loop but not the program, so Shutdown still runs.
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
  // Also prints "yes" when no grant was sent, since the flag behind it is only set by a grant.
  std::printf("skyloop: grant finished: %s\n",
              bridge.IsAchievementRequestFinished() ? "yes" : "no");

  const bool stopped = bridge.Shutdown();
  Say("skyloop: shutdown %s\n", stopped ? "clean" : "with errors");
  return stopped ? 0 : 1;
}
