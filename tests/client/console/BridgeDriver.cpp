// A game reduced to what the console's browser test needs: it loads the bridge library, starts
// it, and calls Update every 10 ms, printing the overlay state after the first Update and after
// every Update that changed it. It shuts the bridge down when standard input says "quit" or
// ends, or when its time is up.
//
//   console_bridge_driver LIBRARY [SECONDS]
//
// Output lines: "started", "update N: IsIGOUp true|false", "shutdown clean|with errors"; the
// bridge's log goes to standard error.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Sleep.h"
#include "velmar/VelmarBridge.h"

namespace {

void VELMAR_BRIDGE_CALL PrintLog(const char* text) {
  std::fprintf(stderr, "[bridge] %s\n", text);
  std::fflush(stderr);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: console_bridge_driver LIBRARY [SECONDS]\n");
    return 2;
  }
  const uint32_t seconds = argc == 3 ? static_cast<uint32_t>(std::atoi(argv[2])) : 120;
  Velmar::Platform::DynamicLibrary library;
  const Velmar::Platform::SystemResult opened =
      library.Open(std::filesystem::path(argv[1]).native());
  if (!opened.Succeeded()) {
    std::fprintf(stderr, "console_bridge_driver: cannot load %s: %s\n", argv[1],
                 opened.Describe().c_str());
    return 1;
  }
  auto startup =
      library.FindFunction<bool(VELMAR_BRIDGE_CALL*)(VelmarBridgeLogCallback)>("Startup");
  auto shutdown = library.FindFunction<bool(VELMAR_BRIDGE_CALL*)()>("Shutdown");
  auto update = library.FindFunction<int32_t(VELMAR_BRIDGE_CALL*)()>("Update");
  auto isIgoUp = library.FindFunction<bool(VELMAR_BRIDGE_CALL*)()>("IsIGOUp");
  if (!startup || !shutdown || !update || !isIgoUp) {
    std::fprintf(stderr, "console_bridge_driver: the library lacks an export\n");
    return 1;
  }
  if (!startup(PrintLog)) {
    Say("startup failed");
    return 1;
  }
  Say("started");

  std::atomic<bool> quit{false};
  std::thread input([&quit] {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    quit = true;
  });
  input.detach();  // it may stay blocked on standard input; the process ends anyway

  const uint32_t deadline = Velmar::Platform::DeadlineAfter(seconds * 1000);
  bool shown = false;
  bool overlay = false;
  for (uint64_t frame = 1; !quit.load() && !Velmar::Platform::DeadlinePassed(deadline); ++frame) {
    const int32_t result = update();
    const bool now = isIgoUp();
    if (!shown || now != overlay) {
      Say("update " + std::to_string(frame) + ": IsIGOUp " + (now ? "true" : "false"));
      shown = true;
      overlay = now;
    }
    if (result < 0) {
      Say("update " + std::to_string(frame) + ": result " + std::to_string(result));
      break;
    }
    Velmar::Platform::SleepMs(10);
  }
  const bool clean = shutdown();
  Say(std::string("shutdown ") + (clean ? "clean" : "with errors"));
  std::fflush(stdout);
  std::_Exit(clean ? 0 : 1);
}
