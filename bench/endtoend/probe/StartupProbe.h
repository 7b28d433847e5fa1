#pragma once

/* The system side of the start-up probe, one implementation per platform (posix/, windows/). */

#include <stddef.h>

enum { kProbeMaxFiles = 128, kProbeNameSize = 128 };

/* The memory of this process, by kind. */
struct ProbeMemory {
  int available;       /* 0 where the system gives no such breakdown */
  double privateBytes; /* POSIX: anonymous pages, those a file mapping copied when the
                          process wrote to it included; Windows: the private commit */
  double sharedBytes;  /* POSIX: resident pages of mapped files that were not so copied;
                          Windows: the working set */
  int files;           /* entries of names and shared */
  char names[kProbeMaxFiles][kProbeNameSize]; /* mapped files by base name (POSIX) */
  double shared[kProbeMaxFiles];              /* sharedBytes by file */
  const char* source;                         /* where the figures come from */
};

void ProbeReadMemory(struct ProbeMemory* memory);

/* Milliseconds on the monotonic clock. */
double ProbeNowMs(void);

/* Loads the library at path; null on failure, with the reason in error. */
void* ProbeOpenLibrary(const char* path, char* error, size_t errorSize);

/* The address of an exported function, or null. */
void (*ProbeFindFunction(void* library, const char* name))(void);
