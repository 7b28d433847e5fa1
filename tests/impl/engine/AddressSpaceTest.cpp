// The game in a process of its own whose address space is limited to 1 GiB before the SDK
// starts (POSIX; a 32-bit Windows process has its own 2 GiB): an entry-dense friends event of
// 31.9 MiB and an entry-dense answer to a pending query, both inside the frame cap, are refused
// within the bound, and the game goes on and exits with its own code. The host program
// (AddressSpaceHost.cpp) is built without sanitizers, under which an address-space limit
// cannot work; this side is the client.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SdkFixture.h"
#include "TemporaryDirectory.h"
#include "lsx/LSXRecords.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Velmar::Testing {
namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr uint32_t kLimitMiB = 1024;
constexpr int kExitSkipped = 77;

// The host program, started with its arguments; Wait returns its exit code, or -1 when it
// did not end in time (it is killed then) or ended by a signal.
class HostProcess {
 public:
  bool Start(const std::vector<std::string>& arguments, std::string* error) {
#ifdef _WIN32
    std::wstring line = L"\"" + fs::path(VELMAR_TEST_HOST_PROGRAM).wstring() + L"\"";
    for (const std::string& argument : arguments) {
      line += L" \"" + fs::path(argument).wstring() + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      *error = "CreateProcess failed: " + std::to_string(GetLastError());
      return false;
    }
    CloseHandle(info.hThread);
    process = info.hProcess;
    return true;
#else
    std::vector<std::string> all{VELMAR_TEST_HOST_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0) {
      *error = "fork failed";
      return false;
    }
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    return true;
#endif
  }

  bool Running() {
#ifdef _WIN32
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
#else
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = 0;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) signal = WTERMSIG(status);
    return false;
#endif
  }

  int Wait(uint32_t timeoutMs) {
#ifdef _WIN32
    if (process == nullptr) return code;
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    process = nullptr;
    code = static_cast<int>(exitCode);
#else
    const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
    while (Running()) {
      if (Platform::DeadlinePassed(deadline)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
        code = -1;
        break;
      }
      Platform::SleepMs(10);
    }
#endif
    return code;
  }

  ~HostProcess() { Wait(0); }

  int signal = 0;  // POSIX: the signal that ended it

 private:
#ifdef _WIN32
  HANDLE process = nullptr;
#else
  pid_t pid = 0;
#endif
  int code = -1;
};

// The report's values by key; the log lines under "log", in order.
struct HostReport {
  std::map<std::string, std::string> values;
  std::vector<std::string> log;

  explicit HostReport(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      if (key == "log") {
        log.push_back(line.substr(equals + 1));
      } else {
        values[key] = line.substr(equals + 1);
      }
    }
  }
  std::string Value(const std::string& key) const {
    const auto found = values.find(key);
    return found != values.end() ? found->second : "<none>";
  }
  int64_t Number(const std::string& key) const {
    const auto found = values.find(key);
    return found != values.end() ? std::stoll(found->second) : INT64_MIN;
  }
  bool Logged(const std::string& a, const std::string& b) const {
    for (const std::string& line : log) {
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    }
    return false;
  }
};

// count copies of entry between open and close, filling about 31.9 MiB.
std::string Dense(const std::string& open, const std::string& entry, const std::string& close) {
  const size_t count = static_cast<size_t>(31.9 * kMiB) / entry.size();
  std::string text = open;
  text.reserve(open.size() + count * entry.size() + close.size());
  for (size_t i = 0; i < count; ++i) text += entry;
  return text + close;
}

class AddressSpaceTest : public SdkTest {
 protected:
  // Waits until the host has sent a request named message; its id, or 0 when the host ended
  // or the time passed first.
  uint64_t AwaitRequest(HostProcess& host, const std::string& message, uint32_t timeoutMs) {
    const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
    while (!Platform::DeadlinePassed(deadline) && host.Running()) {
      for (const ReceivedRequest& request : Requests()) {
        if (request.message == message) return request.id;
      }
      Platform::SleepMs(10);
    }
    return 0;
  }
};

TEST_F(AddressSpaceTest, EntryDenseDocumentsLeaveALimitedGameRunningToItsOwnExit) {
  // The achievements query waits for the answer this test writes.
  scenario.faults.push_back(Fault("QueryAchievements", -1, [](auto& r) { r.silent = true; }));
  StartClient();
  TemporaryDirectory folder;
  const fs::path reportFile = fs::path(folder.Path()) / "host-report.txt";
  HostProcess host;
  std::string error;
  const uint64_t started = Platform::TickCount64();
  ASSERT_TRUE(host.Start(
      {std::to_string(client->Port()), reportFile.string(), std::to_string(kLimitMiB)}, &error))
      << error;

  const std::string friendsEvent =
      Dense(R"(<LSX><Event sender=")" + scenario.services[lsx::FacilityByName("FRIENDS_EVENT")] +
                R"("><QueryFriendsResponse>)",
            "<Friend/>", "</QueryFriendsResponse></Event></LSX>");
  // Blanks inside the tags keep this one's tree within its bound, so that its records are what
  // is refused.
  const std::string paddedEvent =
      Dense(R"(<LSX><Event sender=")" + scenario.services[lsx::FacilityByName("FRIENDS_EVENT")] +
                R"("><QueryFriendsResponse>)",
            "<Friend" + std::string(55, ' ') + "/>", "</QueryFriendsResponse></Event></LSX>");
  const bool ready = AwaitRequest(host, "GetGameInfo", 60000) != 0;
  if (!ready && host.Wait(60000) == kExitSkipped) GTEST_SKIP() << "the host has sanitizers";
  ASSERT_TRUE(ready) << "the host never got as far as its first query; it ended with "
                     << host.Wait(0) << ", signal " << host.signal;
  ASSERT_TRUE(client->SendDocument(1, friendsEvent, &error)) << error;
  ASSERT_TRUE(client->SendDocument(1, paddedEvent, &error)) << error;
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "UP"}}, &error)) << error;

  const uint64_t queryId = AwaitRequest(host, "QueryAchievements", 120000);
  ASSERT_NE(queryId, 0u) << "the host never asked for its achievements; it ended with "
                         << host.Wait(0) << ", signal " << host.signal;
  const std::string answer = Dense(
      R"(<LSX><Response sender=")" + scenario.services[lsx::FacilityByName("ACHIEVEMENT")] +
          R"(" id=")" + std::to_string(queryId) + R"("><AchievementSets><AchievementSet Name="s">)",
      "<Achievement/>", "</AchievementSet></AchievementSets></Response></LSX>");
  ASSERT_TRUE(client->SendDocument(1, answer, &error)) << error;

  const int code = host.Wait(120000);
  const uint64_t elapsed = Platform::TickCount64() - started;
  const HostReport report(reportFile);
  // What the host logged, when something failed.
  const auto printLog = [&report] {
    for (const std::string& line : report.log) std::printf("host log: %s\n", line.c_str());
  };
  if (code != 0) printLog();
  ASSERT_EQ(code, 0) << "signal " << host.signal << "; the host reached " << report.values.size()
                     << " values";
  ASSERT_EQ(report.Value("end"), "1");
#ifndef _WIN32
  EXPECT_EQ(report.Number("limit"), kLimitMiB);
#endif
  EXPECT_EQ(report.Number("startup"), VELMAR_SUCCESS);
  EXPECT_EQ(report.Number("ready"), VELMAR_SUCCESS);
  // The events were dropped with a report naming what was too large and the document's size; the
  // overlay event behind them arrived.
  EXPECT_EQ(report.Number("friends"), 0);
  EXPECT_GE(report.Number("overlay"), 1);
  EXPECT_TRUE(report.Logged("QueryFriendsResponse: ",
                            "a document of " + std::to_string(friendsEvent.size())));
  EXPECT_TRUE(report.Logged("Friend entries would take",
                            "a document of " + std::to_string(paddedEvent.size())));
  // The answer over its bound failed its query at once, not at the query's one-minute deadline.
  EXPECT_EQ(report.Number("query"), VELMAR_ERROR_LSX_INVALID_RESPONSE);
  EXPECT_EQ(report.Number("sets"), 0);
  EXPECT_LT(report.Number("queryMs"), 30000);
  EXPECT_TRUE(report.Logged("AchievementSets: ", "a document of " + std::to_string(answer.size())));
  // The session goes on.
  EXPECT_EQ(report.Number("settings"), VELMAR_SUCCESS);
  EXPECT_EQ(report.Value("language"), scenario.settings.Language);
  EXPECT_EQ(report.Number("shutdown"), VELMAR_SUCCESS);

  // A sanity bound on what the documents cost the game, far below the limit (before the bound,
  // one such event took over 1.7 GiB). Under Wine the committed-memory peak says little.
  const int64_t residentGrowthKiB =
      report.Number("residentPeakKiB") - report.Number("residentBeforeKiB");
  const int64_t virtualGrowthKiB =
      report.Number("virtualPeakKiB") - report.Number("virtualBeforeKiB");
  EXPECT_LT(residentGrowthKiB, 512 * 1024) << residentGrowthKiB;
  EXPECT_LT(virtualGrowthKiB, 768 * 1024) << virtualGrowthKiB;
  if (HasFailure()) printLog();
  RecordProperty("ResidentGrowthKiB", std::to_string(residentGrowthKiB));
  RecordProperty("VirtualGrowthKiB", std::to_string(virtualGrowthKiB));
  RecordProperty("ElapsedMs", std::to_string(elapsed));
  std::printf(
      "host: resident +%lld KiB (peak %s KiB), virtual +%lld KiB (peak %s KiB), %llu ms, "
      "query failed after %s ms\n",
      static_cast<long long>(residentGrowthKiB), report.Value("residentPeakKiB").c_str(),
      static_cast<long long>(virtualGrowthKiB), report.Value("virtualPeakKiB").c_str(),
      static_cast<unsigned long long>(elapsed), report.Value("queryMs").c_str());
}

}  // namespace
}  // namespace Velmar::Testing
