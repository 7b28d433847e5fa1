// Thread names on POSIX systems: pthread_setname_np, which takes at most 15 characters.

#include "platform/Thread.h"

#include <pthread.h>

#include <cstring>

namespace Velmar::Platform {

void SetCurrentThreadName(const char* name) {
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace Velmar::Platform
