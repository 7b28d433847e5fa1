/* The start-up probe's system side on Windows: GetProcessMemoryInfo, the performance counter,
 * LoadLibraryA. */

#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "StartupProbe.h"

void ProbeReadMemory(struct ProbeMemory* memory) {
  memset(memory, 0, sizeof *memory);
  memory->source = "GetProcessMemoryInfo: private commit; working set in the shared column";
  PROCESS_MEMORY_COUNTERS_EX counters;
  memset(&counters, 0, sizeof counters);
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&counters,
                            sizeof counters)) {
    return;
  }
  memory->available = 1;
  memory->privateBytes = (double)counters.PrivateUsage;
  memory->sharedBytes = (double)counters.WorkingSetSize;
}

double ProbeNowMs(void) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart * 1e3 / (double)frequency.QuadPart;
}

void* ProbeOpenLibrary(const char* path, char* error, size_t errorSize) {
  HMODULE library = LoadLibraryA(path);
  if (library == NULL) snprintf(error, errorSize, "LoadLibrary error %lu", GetLastError());
  return (void*)library;
}

void (*ProbeFindFunction(void* library, const char* name))(void) {
  FARPROC address = GetProcAddress((HMODULE)library, name);
  void (*function)(void) = NULL;
  memcpy(&function, &address, sizeof function);
  return function;
}
