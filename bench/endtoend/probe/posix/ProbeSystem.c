/* The start-up probe's system side on POSIX: /proc/self/smaps, CLOCK_MONOTONIC, dlopen. */

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "StartupProbe.h"

static void AddShared(struct ProbeMemory* memory, const char* path, double bytes) {
  const char* slash = strrchr(path, '/');
  const char* name = slash != NULL ? slash + 1 : path;
  for (int i = 0; i < memory->files; ++i) {
    if (strcmp(memory->names[i], name) == 0) {
      memory->shared[i] += bytes;
      return;
    }
  }
  if (memory->files < kProbeMaxFiles) {
    /* A longer name is cut; names only label the figures. */
    size_t length = strlen(name);
    if (length >= kProbeNameSize) length = kProbeNameSize - 1;
    memcpy(memory->names[memory->files], name, length);
    memory->names[memory->files][length] = '\0';
    memory->shared[memory->files++] = bytes;
  }
}

/* A file mapping's own pages are its anonymous ones: those the process wrote to (relocations,
 * data), copied from the file. Its Private_Dirty would also count file pages that only this
 * process maps and that are dirty in the page cache, as a library just built and not yet
 * written back is: half a MiB more, from the build and not from the process. */
static void Account(struct ProbeMemory* memory, const char* path, double rss, double privateClean,
                    double privateDirty, double anonymous) {
  /* The kernel's own pages, the same in every process. */
  if (strcmp(path, "[vvar]") == 0 || strcmp(path, "[vdso]") == 0 ||
      strcmp(path, "[vsyscall]") == 0) {
    return;
  }
  if (path[0] == '/') {
    memory->privateBytes += anonymous;
    memory->sharedBytes += rss - anonymous;
    AddShared(memory, path, rss - anonymous);
  } else {
    memory->privateBytes += privateClean + privateDirty;
  }
}

void ProbeReadMemory(struct ProbeMemory* memory) {
  memset(memory, 0, sizeof *memory);
  memory->source = "/proc/self/smaps";
  FILE* smaps = fopen("/proc/self/smaps", "r");
  if (smaps == NULL) return;
  memory->available = 1;
  static char line[4096], path[4096];
  int inMapping = 0;
  double rss = 0, privateClean = 0, privateDirty = 0, anonymous = 0;
  while (fgets(line, sizeof line, smaps) != NULL) {
    if (line[0] >= 'A' && line[0] <= 'Z') { /* "Key:   123 kB" */
      double kib = 0;
      if (sscanf(line, "Rss: %lf", &kib) == 1) rss = kib * 1024;
      if (sscanf(line, "Private_Clean: %lf", &kib) == 1) privateClean = kib * 1024;
      if (sscanf(line, "Private_Dirty: %lf", &kib) == 1) privateDirty = kib * 1024;
      if (sscanf(line, "Anonymous: %lf", &kib) == 1) anonymous = kib * 1024;
      continue;
    }
    /* "start-end perms offset device inode   path" */
    if (inMapping) Account(memory, path, rss, privateClean, privateDirty, anonymous);
    inMapping = 1;
    rss = privateClean = privateDirty = anonymous = 0;
    path[0] = '\0';
    char range[64], perms[16], offset[32], device[32];
    unsigned long inode = 0;
    int consumed = 0;
    if (sscanf(line, "%63s %15s %31s %31s %lu %n", range, perms, offset, device, &inode,
               &consumed) == 5) {
      const size_t length = strcspn(line + consumed, "\n");
      memcpy(path, line + consumed, length);
      path[length] = '\0';
    }
  }
  if (inMapping) Account(memory, path, rss, privateClean, privateDirty, anonymous);
  fclose(smaps);
}

double ProbeNowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

void* ProbeOpenLibrary(const char* path, char* error, size_t errorSize) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) snprintf(error, errorSize, "%s", dlerror());
  return library;
}

void (*ProbeFindFunction(void* library, const char* name))(void) {
  void* address = dlsym(library, name);
  void (*function)(void) = NULL;
  memcpy(&function, &address, sizeof function);
  return function;
}
