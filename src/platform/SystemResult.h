#pragma once

#include <cstdint>
#include <string>

namespace Velmar::Platform {

// The outcome of a platform operation: success, or the system call that failed with the
// system's error number for it (GetLastError on Windows, errno on POSIX). Each platform turns
// its errors into this record in one place (SystemResult.cpp of its folder).
struct SystemResult {
  const char* call = nullptr;  // the failing call, for example "CreateProcessW"; null on success
  uint32_t error = 0;          // the system's error number of that call
  std::string detail;  // what the call said beyond the number (dlerror's text); may be empty

  bool Succeeded() const { return call == nullptr; }

  // "CALL failed: MESSAGE (0xERROR)" with the system's message for the error, or "success".
  std::string Describe() const;

  static SystemResult Success() { return {}; }
  // The failing call with the calling thread's last OS error, read at once.
  static SystemResult LastError(const char* call);
  static SystemResult Failure(const char* call, uint32_t error) { return {call, error, {}}; }
};

// Makes the failed call's error the calling thread's last OS error again. A report made after
// clean-up code ran then prints the error of the call that failed, not that of the clean-up.
void RestoreLastOsError(const SystemResult& result);

}  // namespace Velmar::Platform
