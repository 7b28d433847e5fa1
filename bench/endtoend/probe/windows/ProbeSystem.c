/* The start-up probe's system side on Windows: the committed private regions (VirtualQuery) and
 * the working set, the performance counter, LoadLibraryA. */

#include <windows.h>
/* psapi.h needs windows.h first. */
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "StartupProbe.h"

void ProbeReadMemory(struct ProbeMemory* memory) {
  memset(memory, 0, sizeof *memory);
  memory->source = "VirtualQuery: committed private regions; the working set in the shared column";
  PROCESS_MEMORY_COUNTERS counters;
  memset(&counters, 0, sizeof counters);
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return;
  memory->available = 1;
  memory->sharedBytes = (double)counters.WorkingSetSize;
  /* The private commit, region by region (the counters' PrivateUsage is not filled everywhere,
   * Wine leaves it 0). */
  MEMORY_BASIC_INFORMATION region;
  const char* address = NULL;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      memory->privateBytes += (double)region.RegionSize;
    }
    const char* next = (const char*)region.BaseAddress + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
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
