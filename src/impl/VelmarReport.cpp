#include "impl/VelmarReport.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "VelmarBuildSettings.h"
#include "impl/VelmarErrorTable.h"
#include "platform/SystemResult.h"

namespace Velmar {

namespace {

constexpr const char* kNoDescription = "No additional error information available";

// Process-wide; set before the SDK starts and read without a lock by every thread.
std::atomic<VelmarErrorHandlerT> errorHandler{nullptr};
std::atomic<void*> errorHandlerContext{nullptr};
std::atomic<LogSinkT> logSink{nullptr};
std::atomic<void*> logSinkContext{nullptr};
std::atomic<uint32_t> logThreshold{VELMAR_LOG_THRESHOLD};

// Copies the base name of path without its extension into out.
void BaseName(const char* path, char* out, size_t size) {
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') start = p + 1;
  }
  size_t length = std::strlen(start);
  // The search begins after the last separator, so a dot in a directory name has no effect:
  // "src/impl/VelmarReport.cpp" gives "VelmarReport". Only the last extension goes, so "a.b.c"
  // gives "a.b".
  if (const char* dot = std::strrchr(start, '.')) length = static_cast<size_t>(dot - start);
  if (length >= size) length = size - 1;
  std::memcpy(out, start, length);
  out[length] = '\0';
}

// Whether Log would pass a text of this level word to a sink now.
bool WouldLog(uint32_t levelWord) {
  if (logSink.load(std::memory_order_acquire) == nullptr) return false;
  const uint32_t level = static_cast<uint32_t>(static_cast<int32_t>(levelWord) >> 24) & 0xFu;
  return level < logThreshold.load(std::memory_order_relaxed);
}

}  // namespace

const char* ErrorDescription(VelmarErrorT code) {
  for (const ErrorRecord& record : ErrorTable()) {
    if (record.code == code) return record.description;
  }
  return kNoDescription;
}

VelmarErrorT ReportError(VelmarErrorT code, const char* description, const char* file, int line,
                         const char* function) {
  // Read first: nothing below may disturb it.
  const uint32_t osError = Platform::LastOsError();
  const uint32_t levelWord = code != 0 ? static_cast<uint32_t>(code) : kLogLevelTrace;
  VelmarErrorHandlerT handler = code != 0 ? errorHandler.load(std::memory_order_acquire) : nullptr;
  // Most reports are successes that nothing logs: they cost no formatting at all.
  if (handler == nullptr && !WouldLog(levelWord)) return code;

  if (description == nullptr) description = ErrorDescription(code);
  char fileName[260];
  BaseName(file != nullptr ? file : "", fileName, sizeof fileName);
  if (handler != nullptr) {
    // A handler that throws (out of memory, say) loses this report only.
    try {
      handler(errorHandlerContext.load(std::memory_order_acquire), code, description, fileName,
              line);
    } catch (...) {
    }
  }
  // Asked again after the handler, which may have installed or removed the sink.
  if (WouldLog(levelWord)) {
    char text[2048];
    std::snprintf(text, sizeof text, "%s(%d) %s Velmar Error: 0x%08X; Last OS Error: 0x%08x; %s\n",
                  fileName, line, function != nullptr ? function : "", static_cast<unsigned>(code),
                  static_cast<unsigned>(osError), description);
    Log(levelWord, text);
  }
  return code;
}

void Log(uint32_t levelWord, const char* text) {
  LogSinkT sink = logSink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  const uint32_t level = static_cast<uint32_t>(static_cast<int32_t>(levelWord) >> 24) & 0xFu;
  if (level < logThreshold.load(std::memory_order_relaxed)) {
    // A sink that throws (out of memory, say) loses this line only: logging never ends what
    // logs.
    try {
      sink(logSinkContext.load(std::memory_order_acquire), text);
    } catch (...) {
    }
  }
}

void SetLogSink(LogSinkT sink, void* context) {
  // The context is stored before the new sink, so a thread that loads the new sink also sees its
  // context.
  logSink.store(nullptr, std::memory_order_release);
  logSinkContext.store(context, std::memory_order_release);
  logSink.store(sink, std::memory_order_release);
}

void SetLogThreshold(uint32_t threshold) {
  logThreshold.store(threshold, std::memory_order_relaxed);
}

uint32_t LogThreshold() { return logThreshold.load(std::memory_order_relaxed); }

void SetErrorHandler(VelmarErrorHandlerT handler, void* context) {
  errorHandler.store(nullptr, std::memory_order_release);
  errorHandlerContext.store(context, std::memory_order_release);
  errorHandler.store(handler, std::memory_order_release);
}

}  // namespace Velmar
