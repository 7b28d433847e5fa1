#pragma once

#include <cstdint>
#include <string>

namespace Velmar::Platform {

// The calling thread's last operating-system error number: GetLastError on Windows, errno on
// POSIX. Each platform reads, sets and describes its errors in one place (SystemResult.cpp of
// its folder).
uint32_t LastOsError();

// Makes error the calling thread's last OS error. A report made after clean-up code ran then
// prints the error of the call that failed, not that of the clean-up.
void SetLastOsError(uint32_t error);

// The outcome of a platform operation: success, or the system call that failed with the
// system's error number for it.
struct SystemResult {
  const char* call = nullptr;  // the failing call, for example "CreateProcessW"; null on success
  uint32_t error = 0;          // the system's error number of that call
  std::string detail;  // what the call said beyond the number (dlerror's text); may be empty

  bool Succeeded() const { return call == nullptr; }

  // "CALL failed: MESSAGE (0xERROR)" with the system's message for the error, or "success".
  std::string Describe() const;

  static SystemResult Success() { return {}; }
  // The failing call with the calling thread's last OS error, read at once.
  static SystemResult LastError(const char* call) { return Failure(call, LastOsError()); }
  static SystemResult Failure(const char* call, uint32_t error) { return {call, error, {}}; }
};

}  // namespace Velmar::Platform
