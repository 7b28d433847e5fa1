/* The start-up probe: a bare process that loads the bridge library as a game does, times its
 * Startup against a desktop client that is already running, and reads the memory that loading
 * and starting added. It is written in C and linked with the C library only, so that nothing
 * the bridge brings along (the C++ library, the crypto library) is in the process before the
 * bridge is loaded.
 *
 *   velmar-bench-probe LIBRARY RESULT_FILE
 *
 * Writes one JSON object to RESULT_FILE; exits with 0 when Startup returned true. */

#include "StartupProbe.h"

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "velmar/VelmarBridge.h"

typedef bool(VELMAR_BRIDGE_CALL* StartupFunction)(VelmarBridgeLogCallback);
typedef bool(VELMAR_BRIDGE_CALL* ShutdownFunction)(void);
typedef int32_t(VELMAR_BRIDGE_CALL* UpdateFunction)(void);

/* Static, and both touched before the first reading, so that the readings do not count the
 * probe's own pages. */
static struct ProbeMemory before, after;

static void WriteText(FILE* out, const char* text) {
  fputc('"', out);
  for (const unsigned char* c = (const unsigned char*)text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') {
      fprintf(out, "\\%c", *c);
    } else if (*c < 0x20) {
      fprintf(out, "\\u%04x", *c);
    } else {
      fputc(*c, out);
    }
  }
  fputc('"', out);
}

static void WriteMemory(FILE* out, const struct ProbeMemory* memory) {
  fprintf(out, "{\"available\":%s,\"private\":%.0f,\"shared\":%.0f,\"source\":",
          memory->available ? "true" : "false", memory->privateBytes, memory->sharedBytes);
  WriteText(out, memory->source != NULL ? memory->source : "");
  fputs(",\"shared_by_file\":{", out);
  for (int i = 0; i < memory->files; ++i) {
    if (i > 0) fputc(',', out);
    WriteText(out, memory->names[i]);
    fprintf(out, ":%.0f", memory->shared[i]);
  }
  fputs("}}", out);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: velmar-bench-probe LIBRARY RESULT_FILE\n");
    return 2;
  }
  memset(&after, 0, sizeof after);
  ProbeReadMemory(&before); /* the reading's own first allocations come before the figure */
  ProbeReadMemory(&before);

  char error[512] = "";
  const double loadStart = ProbeNowMs();
  void* library = ProbeOpenLibrary(argv[1], error, sizeof error);
  const double loaded = ProbeNowMs();
  StartupFunction startup = NULL;
  ShutdownFunction shutdown = NULL;
  UpdateFunction update = NULL;
  if (library != NULL) {
    startup = (StartupFunction)ProbeFindFunction(library, "Startup");
    shutdown = (ShutdownFunction)ProbeFindFunction(library, "Shutdown");
    update = (UpdateFunction)ProbeFindFunction(library, "Update");
  } else {
    fprintf(stderr, "velmar-bench-probe: %s: %s\n", argv[1], error);
  }

  bool started = false;
  double startupMs = 0;
  if (startup != NULL && shutdown != NULL && update != NULL) {
    const double start = ProbeNowMs();
    started = startup(NULL);
    startupMs = ProbeNowMs() - start;
    ProbeReadMemory(&after);
    update();
    shutdown();
  }

  FILE* out = fopen(argv[2], "w");
  if (out == NULL) {
    fprintf(stderr, "velmar-bench-probe: cannot write %s\n", argv[2]);
    return 2;
  }
  fprintf(out, "{\"started\":%s,\"load_ms\":%.4f,\"startup_ms\":%.4f,\"library\":",
          started ? "true" : "false", loaded - loadStart, startupMs);
  WriteText(out, argv[1]);
  fputs(",\"memory_before\":", out);
  WriteMemory(out, &before);
  fputs(",\"memory_after\":", out);
  WriteMemory(out, &after);
  fputs("}\n", out);
  fclose(out);
  return started ? 0 : 3;
}
