#pragma once

// Helpers of the client discovery tests: the fixture programs and libraries, the client's
// installation record, the probe program's reports and process and library clean-up. One
// implementation per platform beside the shared one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace Velmar::Testing {

namespace fs = std::filesystem;

// The probe program (it reports its start into its working directory, see ProbeReport).
fs::path ProbeProgram();
// The test overlay library, in its debug variant when asked.
fs::path OverlayLibrary(bool debug);
// The file name under which the SDK looks for the overlay ("IGO32.dll", "libIGO32.so").
Platform::PathString OverlayFileName(bool debug);
// ".exe" on Windows, empty on POSIX.
Platform::PathString ExecutableExtension();

uint32_t CurrentProcessId();
// The base name of this test program's executable.
Platform::PathString CurrentProgramName();

// How many copies of the test overlay were loaded into this process so far, and the file of
// the one loaded last (empty before any).
int OverlayLoads();
fs::path LastOverlayPath();

// Drops one reference to a loaded library known by its file name; false when none is loaded.
bool UnloadLibrary(const Platform::PathString& fileName);
// Drops references until no library of that name is loaded (clean-up after a test).
void UnloadLibraryCompletely(const Platform::PathString& fileName);

// Takes over the client's installation record for its life, starting with none, and then
// puts back what was there. Windows: the value "ClientPath" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Velmar" (tests that use it share the machine's registry and must not run at
// once). POSIX: XDG_CONFIG_HOME points at a folder of the object's own.
class ClientRecord {
 public:
  ClientRecord();
  ~ClientRecord();
  ClientRecord(const ClientRecord&) = delete;
  ClientRecord& operator=(const ClientRecord&) = delete;

  // Records clientPath as the client's executable.
  void Set(const fs::path& clientPath);
  // Removes the value; the key (Windows) stays.
  void RemoveValue();
  // Removes the key with the value (Windows); the registry file (POSIX).
  void RemoveKey();
  // POSIX: the registry file the record is written to. Empty on Windows.
  fs::path RegistryFile() const;
  // The places the SDK searches for the record while this object is in force, in its order
  // and in the words of its log: the registry value (Windows), the registry files (POSIX).
  std::vector<std::string> SearchedPlaces() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved;  // what the record held before
};

// What the probe program wrote about its start.
struct ProbeReport {
  uint32_t pid = 0;
  fs::path workingDirectory;
  int64_t processGroup = -1;             // POSIX only
  std::vector<std::string> descriptors;  // POSIX only: "N TARGET" for every open descriptor
  uint64_t blockedSignals = 0;           // POSIX only: bit n-1 set when signal n is blocked
  uint64_t ignoredSignals = 0;           // POSIX only: bit n-1 set when signal n is ignored
};

// Makes a probe started in directory stay until ReleaseProbe, instead of ending at once.
void KeepProbeRunning(const fs::path& directory);
void ReleaseProbe(const fs::path& directory);
// The report of the probe started in directory, once it is complete; nothing after timeoutMs.
std::optional<ProbeReport> WaitForProbeReport(const fs::path& directory, uint32_t timeoutMs);

// Waits until the process has ended and (POSIX) has been reaped, so nothing of it remains;
// false after timeoutMs.
bool WaitForProcessGone(uint32_t pid, uint32_t timeoutMs);
// Ends a process at once (clean-up after a failed test).
void EndProcess(uint32_t pid);

}  // namespace Velmar::Testing
