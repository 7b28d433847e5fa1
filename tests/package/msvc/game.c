/* A game built the way an MSVC project builds it: compiled for i686-pc-windows-msvc, linked
 * against the bundle's VelmarBridge.lib with lld-link, and started next to the bundle's DLL.
 * No C runtime: the entry point calls exports that need no desktop client and returns 0 when
 * they answer as they must. */

#include "velmar/VelmarBridge.h"
#include "velmar/VelmarResultCodes.h"

static int SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

int GameEntry(void) {
  if (Update() != VELMAR_ERROR_SDK_NOT_INITIALIZED) return 2;
  if (!SameText(GetLanguage(), "en-US")) return 3;
  if (IsIGOUp() || !IsAchievementRequestFinished() || IsAchievementComplete(1)) return 4;
  if (CompleteAchievement(1)) return 5;
  if (Shutdown()) return 6;
  return 0;
}
