/* A game that uses the bridge through its public headers.
 *
 *   game            checks the exports that need no desktop client and that Startup fails
 *                   when the client is not installed
 *   game session    starts the bridge against a running client, sets presence, grants
 *                   achievement 1 and shuts down */

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "velmar/VelmarBridge.h"
#include "velmar/VelmarResultCodes.h"
#include "velmar/VelmarVersion.h"

static void VELMAR_BRIDGE_CALL PrintLog(const char* text) { printf("log: %s\n", text); }

static int Fail(const char* what) {
  printf("game: FAILED: %s\n", what);
  return 1;
}

static int Session(void) {
  const time_t deadline = time(NULL) + 10;
  if (!Startup(PrintLog)) return Fail("Startup against the running client");
  SetRichPresence("Level 1");
  if (!CompleteAchievement(1)) return Fail("CompleteAchievement(1)");
  while (!IsAchievementRequestFinished() && time(NULL) < deadline) {
    int32_t result = Update();
    if (result != VELMAR_SUCCESS) {
      printf("game: Update returned %s\n", VelmarResultCodeName(result));
      return Fail("Update while connected");
    }
  }
  if (!IsAchievementRequestFinished()) return Fail("the grant's callback");
  if (!Shutdown()) return Fail("Shutdown");
  printf("game: session done\n");
  return 0;
}

int main(int argc, char** argv) {
  int32_t result;
  printf("game: bridge %s (%d)\n", VELMAR_BRIDGE_VERSION_STRING, VELMAR_BRIDGE_VERSION);
  if (VELMAR_BRIDGE_VERSION != VELMAR_BRIDGE_VERSION_MAJOR * 10000 +
                                   VELMAR_BRIDGE_VERSION_MINOR * 100 +
                                   VELMAR_BRIDGE_VERSION_PATCH) {
    return Fail("VELMAR_BRIDGE_VERSION");
  }
  if (argc > 1 && strcmp(argv[1], "session") == 0) return Session();

  result = Update();
  printf("game: Update before Startup: %s: %s\n", VelmarResultCodeName(result),
         VelmarResultCodeDescription(result));
  if (result != VELMAR_ERROR_SDK_NOT_INITIALIZED) return Fail("Update before Startup");
  if (strcmp(GetLanguage(), "en-US") != 0) return Fail("GetLanguage before Startup");
  if (IsIGOUp() || !IsAchievementRequestFinished() || IsAchievementComplete(1)) {
    return Fail("the flags before Startup");
  }
  if (CompleteAchievement(1)) return Fail("CompleteAchievement before Startup");
  if (Startup(PrintLog)) return Fail("Startup without an installed client");
  if (Update() != VELMAR_ERROR_SDK_NOT_INITIALIZED)
    return Fail("the SDK runs after a failed Startup");
  printf("game: done\n");
  return 0;
}
