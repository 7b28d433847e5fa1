// A game in a process of its own, for the address-space test: it limits its address space
// (POSIX: RLIMIT_AS) before the SDK starts, starts the SDK against the client on the given port
// and goes through the session the test drives from the other side, then writes what it saw as
// "key=value" lines into the report file and exits.
//
//   velmar-address-space-host PORT REPORT LIMIT_MIB
//
// The session: start-up; a game-information query, which tells the test that the callbacks
// are in place; Updates until an overlay event has arrived (the test sends the entry-dense
// friends event before it); an achievements query (the test answers it with an entry-dense
// answer); a settings query; shut-down. Exit code 0 when the session ran to its end, whatever
// the results were (the report has them); kExitSkipped in a sanitizer build, where an address
// space limit cannot work; other codes name the step that could not be taken.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "impl/VelmarAPI.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

#ifdef _WIN32
#include <windows.h>
// psapi.h needs the definitions of windows.h first.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMAR_HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VELMAR_HOST_SANITIZED 1
#endif
#endif

namespace {

constexpr int kExitSkipped = 77;
constexpr int kExitUsage = 2;
constexpr int kExitLimit = 3;
constexpr int kExitReport = 4;

#ifdef VELMAR_HOST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Limits the address space to limitMiB (0: no limit) and says so in the report. Windows: no
// limit; a 32-bit process has its own 2 GiB.
bool LimitAddressSpace(uint64_t limitMiB, std::ostream& report) {
#ifdef _WIN32
  (void)limitMiB;
  report << "limit=none\n";
#else
  if (limitMiB != 0) {
    const rlimit limit{limitMiB << 20, limitMiB << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  }
  report << "limit=" << limitMiB << "\n";
#endif
  return true;
}

// The log's lines that matter to the test: reports of errors and of refused documents.
std::mutex logLock;
std::vector<std::string> logLines;

void CollectLine(void*, const char* text) {
  const std::string line = text;
  if (line.find("Velmar Error") == std::string::npos &&
      line.find("a document of") == std::string::npos) {
    return;
  }
  std::lock_guard<std::mutex> hold(logLock);
  if (logLines.size() < 64) logLines.push_back(line.substr(0, 400));
}

struct Counter {
  uint32_t calls = 0;
  static int32_t OnEvent(uint32_t, void* context, void*, uint32_t) {
    ++static_cast<Counter*>(context)->calls;
    return 0;
  }
};

// The peak of the process's resident set and of its address space (or committed memory), in
// KiB; 0 where it cannot be read.
struct Peaks {
  uint64_t residentKiB = 0;
  uint64_t virtualKiB = 0;
};

Peaks ReadPeaks() {
  Peaks peaks;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    peaks.residentKiB = counters.PeakWorkingSetSize / 1024;
    peaks.virtualKiB = counters.PeakPagefileUsage / 1024;
  }
#else
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    peaks.residentKiB = static_cast<uint64_t>(usage.ru_maxrss);
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) {
      peaks.virtualKiB = std::strtoull(line.c_str() + 7, nullptr, 10);
    }
  }
#endif
  return peaks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT REPORT LIMIT_MIB\n", argv[0]);
    return kExitUsage;
  }
  const auto port = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  std::ofstream report(argv[2], std::ios::trunc);
  if (!report) return kExitReport;
  const uint64_t limitMiB = std::strtoull(argv[3], nullptr, 10);
  if (kSanitized) {
    report << "skipped=a sanitizer build\n";
    return kExitSkipped;
  }
  if (!LimitAddressSpace(limitMiB, report)) return kExitLimit;
  report.flush();

  Velmar::SetLogSink(&CollectLine, nullptr);
  VelmarStartupParamsT params{"730418", "Skyloop", "730418", "en_US"};
  VelmarStartupResultT result{};
  const VelmarErrorT startup =
      VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, port, &params, &result);
  report << "startup=" << startup << "\n";
  Counter friends, overlay;
  VelmarRegisterEventCallback(VELMAR_EVENT_FRIENDS, &Counter::OnEvent, &friends);
  VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &Counter::OnEvent, &overlay);
  VelmarProfileT profile{};
  VelmarHandleT profileHandle = nullptr;
  report << "profile=" << VelmarGetProfileSync(0, 5000, &profile, &profileHandle) << "\n";
  const Peaks before = ReadPeaks();

  // The test sends the dense event once it has seen this query.
  char info[64];
  uint32_t size = sizeof info;
  report << "ready="
         << (Velmar::VelmarSDK::Current() != nullptr
                 ? Velmar::VelmarSDK::Current()->GetGameInfoSync(5, info, &size)
                 : VELMAR_ERROR_SDK_NOT_INITIALIZED)
         << "\n";
  report.flush();
  const uint32_t deadline = Velmar::Platform::DeadlineAfter(120000);
  while (overlay.calls == 0 && !Velmar::Platform::DeadlinePassed(deadline)) {
    VelmarUpdate();
    Velmar::Platform::SleepMs(2);
  }
  report << "overlay=" << overlay.calls << "\nfriends=" << friends.calls << "\n";
  report.flush();

  uint32_t sets = 0;
  VelmarHandleT setsHandle = nullptr;
  const uint64_t asked = Velmar::Platform::TickCount64();
  const VelmarErrorT query = VelmarQueryAchievementsSync(profile.UserId, profile.PersonaId, nullptr,
                                                         0, 1, &sets, 60000, &setsHandle);
  report << "query=" << query << "\nqueryMs=" << (Velmar::Platform::TickCount64() - asked)
         << "\nsets=" << sets << "\n";
  report.flush();
  if (setsHandle != nullptr) VelmarDestroyHandle(setsHandle);

  VelmarSettingsT settings{};
  VelmarHandleT settingsHandle = nullptr;
  const VelmarErrorT settingsCode = VelmarGetSettingsSync(&settings, &settingsHandle);
  report << "settings=" << settingsCode << "\nlanguage="
         << (settingsCode == VELMAR_SUCCESS && settings.Language != nullptr ? settings.Language
                                                                            : "")
         << "\n";
  if (settingsHandle != nullptr) VelmarDestroyHandle(settingsHandle);
  if (profileHandle != nullptr) VelmarDestroyHandle(profileHandle);

  const Peaks after = ReadPeaks();
  report << "residentBeforeKiB=" << before.residentKiB << "\nresidentPeakKiB=" << after.residentKiB
         << "\nvirtualBeforeKiB=" << before.virtualKiB << "\nvirtualPeakKiB=" << after.virtualKiB
         << "\nshutdown=" << VelmarShutdown() << "\n";
  Velmar::SetLogSink(nullptr, nullptr);
  for (const std::string& line : logLines) report << "log=" << line << "\n";
  report << "end=1\n";
  return report.good() ? 0 : kExitReport;
}
