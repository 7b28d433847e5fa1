/* A minimal game on the Velmar bridge: it starts the link to the desktop client, prints the
 * user's language, publishes its presence, grants an achievement, runs a few frames and shuts
 * down. Plain C99; it includes only the bridge's public header.
 *
 *   game [ACHIEVEMENT_ID]   the achievement to grant (default 1)
 *
 * Exit status: 0 after a session, 2 when Startup failed (no desktop client, or a bad identity
 * file: the log says which), 1 when the grant was refused. */

#if !defined(_WIN32)
#define _POSIX_C_SOURCE 199309L /* nanosleep */
#endif

#include <stdio.h>
#include <stdlib.h>

#include "velmar/VelmarBridge.h"

#if defined(_WIN32)
#include <windows.h>
static void SleepOneFrame(void) { Sleep(16); }
#else
#include <time.h>
static void SleepOneFrame(void) {
  struct timespec frame = {0, 16 * 1000 * 1000};
  nanosleep(&frame, NULL);
}
#endif

static void VELMAR_BRIDGE_CALL PrintLog(const char* text) {
  printf("log: %s\n", text);
  fflush(stdout);
}

int main(int argc, char** argv) {
  int32_t achievement = argc > 1 ? (int32_t)atoi(argv[1]) : 1;
  int frames;

  if (!Startup(PrintLog)) {
    printf("game: Startup failed\n");
    return 2;
  }
  printf("game: language %s\n", GetLanguage());

  SetRichPresence("In the hangar");
  if (!CompleteAchievement(achievement)) {
    printf("game: achievement %d refused\n", (int)achievement);
    Shutdown();
    return 1;
  }
  /* The grant's result arrives in one of the next Update calls; two seconds of frames at most. */
  for (frames = 0; frames < 125 && !IsAchievementRequestFinished(); ++frames) {
    Update();
    SleepOneFrame();
  }
  printf("game: achievement %d %s\n", (int)achievement,
         IsAchievementRequestFinished() ? "answered" : "unanswered");
  printf("game: overlay %s\n", IsIGOUp() ? "up" : "down");

  printf("game: shutdown %s\n", Shutdown() ? "clean" : "with a warning");
  return 0;
}
