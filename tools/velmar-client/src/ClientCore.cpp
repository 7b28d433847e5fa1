#include "ClientCore.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "ClientSession.h"
#include "ClientSocketErrors.h"
#include "ClientText.h"
#include "platform/ClientRegistry.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client {

ClientCore::ClientCore(Scenario initial, ClientOptions clientOptions)
    : options(std::move(clientOptions)),
      chaos(options.chaos ? std::optional<Client::Chaos>(*options.chaos) : std::nullopt) {
  std::random_device device;
  std::seed_seq seeds{device(), device(), device(), Platform::TickCount(),
                      static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(this))};
  random.seed(seeds);
  SetScenario(std::move(initial));
}

std::shared_ptr<const Scenario> ClientCore::CurrentScenario() const {
  std::lock_guard<std::mutex> guard(stateLock);
  return scenario;
}

void ClientCore::SetScenario(Scenario next) {
  faults.Replace(next.faults);
  auto installed = std::make_shared<const Scenario>(std::move(next));
  std::lock_guard<std::mutex> guard(stateLock);
  achievementSets = installed->achievementSets;
  scenario = std::move(installed);
}

void ClientCore::Log(const std::string& line) {
  std::lock_guard<std::mutex> guard(outputLock);
  if (options.log) {
    options.log(line);
  } else {
    std::fprintf(stderr, "velmar-client: %s\n", line.c_str());
    std::fflush(stderr);
  }
}

void ClientCore::Note(uint32_t session, Direction direction, const std::string& text) {
  if (options.record) recorder.Record(session, direction, text);
  if (options.trace) TraceNote(session, direction, OneLine(text));
  std::lock_guard<std::mutex> guard(watchLock);
  for (const auto& watcher : watchers) watcher->OnDocument(session, direction, text);
}

void ClientCore::SessionChanged(uint32_t session) {
  // The first call, on the accepting thread, comes as the connection is accepted.
  traceClock.Begin(session);
  std::lock_guard<std::mutex> guard(watchLock);
  for (const auto& watcher : watchers) watcher->OnSessionChanged(session);
}

void ClientCore::AddWatcher(std::shared_ptr<ClientWatcher> watcher) {
  std::lock_guard<std::mutex> guard(watchLock);
  watchers.push_back(std::move(watcher));
}

void ClientCore::TraceNote(uint32_t session, Direction direction, const std::string& note) {
  if (!options.trace) return;
  const std::string line = "session " + std::to_string(session) + " +" +
                           std::to_string(traceClock.OffsetMs(session)) + " ms" +
                           (direction == Direction::kReceived ? " <- " : " -> ") + note;
  std::lock_guard<std::mutex> guard(outputLock);
  if (options.traceSink) {
    options.traceSink(line);
  } else {
    std::fprintf(stderr, "velmar-client: %s\n", line.c_str());
    std::fflush(stderr);
  }
}

std::string ClientCore::FreshChallengeKey() { return RandomText(32, "0123456789abcdef"); }

std::string ClientCore::RandomText(std::size_t length, std::string_view alphabet) {
  std::lock_guard<std::mutex> guard(randomLock);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

std::vector<lsx::AchievementSetT> ClientCore::AchievementSets() const {
  std::lock_guard<std::mutex> guard(stateLock);
  return achievementSets;
}

namespace {

// The time now as a date-time record, in UTC.
lsx::DateTimeT NowUtc() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> time(now - day);
  lsx::DateTimeT value;
  value.wYear = static_cast<uint16_t>(static_cast<int>(date.year()));
  value.wMonth = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
  value.wDay = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
  value.wHour = static_cast<uint16_t>(time.hours().count());
  value.wMinute = static_cast<uint16_t>(time.minutes().count());
  value.wSecond = static_cast<uint16_t>(time.seconds().count());
  return value;
}

}  // namespace

std::optional<lsx::AchievementT> ClientCore::Grant(int32_t achievementId, int32_t progress,
                                                   std::string* problem) {
  std::lock_guard<std::mutex> guard(stateLock);
  for (lsx::AchievementSetT& set : achievementSets) {
    for (lsx::AchievementT& achievement : set.Achievement) {
      if (achievement.Id != achievementId) continue;
      if (achievement.Count < INT32_MAX) ++achievement.Count;
      int64_t reached = static_cast<int64_t>(achievement.Progress) + std::max(progress, 0);
      if (achievement.Total > 0) reached = std::min<int64_t>(reached, achievement.Total);
      achievement.Progress = static_cast<int32_t>(std::min<int64_t>(reached, INT32_MAX));
      achievement.GrantDate = NowUtc();
      return achievement;
    }
  }
  if (problem)
    *problem = "No achievement set holds achievement " + std::to_string(achievementId) + ".";
  return std::nullopt;
}

bool ClientCore::Start(std::string* error, StartFailure* failure) {
  const auto fail = [&](std::string message, StartFailure why) {
    if (error) *error = std::move(message);
    if (failure) *failure = why;
    return false;
  };
  if (failure) *failure = StartFailure::kNone;
  if (running.load()) return fail("the client is running already", StartFailure::kOther);
  if (!Platform::StartupSocketLibrary()) {
    return fail("the socket library did not start", StartFailure::kOther);
  }
  listener = Platform::ListenLoopback(options.port);
  if (!listener.IsValid()) {
    const uint32_t socketError = Platform::LastSocketError();
    Platform::CleanupSocketLibrary();
    const std::string address = "127.0.0.1:" + std::to_string(options.port);
    if (options.port != 0 && IsAddressInUse(socketError)) {
      return fail(address + " is in use by another program", StartFailure::kPortInUse);
    }
    return fail(
        "cannot listen on " + address + " (socket error " + std::to_string(socketError) + ")",
        StartFailure::kOther);
  }
  port = Platform::LocalPort(listener.Get());
  stopping = false;
  running = true;
  if (!acceptThread.Start("client accept", [this] { AcceptLoop(); })) {
    running = false;
    listener.Close();
    port = 0;
    Platform::CleanupSocketLibrary();
    return fail("cannot start the accepting thread", StartFailure::kOther);
  }
  // Without an announcement the SDK reads every process instead; the client works either way.
  announced = options.announce && Platform::AnnounceClientProcess();
  return true;
}

void ClientCore::Stop() {
  if (!running.load()) return;
  stopping = true;
  if (announced) Platform::WithdrawClientProcess();
  announced = false;
  acceptThread.Join();
  listener.Close();
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> guard(sessionsLock);
    all = sessions;
  }
  for (const auto& session : all) session->RequestStop();
  for (const auto& session : all) {
    session->Join();
    session->CloseConnection();
  }
  port = 0;
  running = false;
  Platform::CleanupSocketLibrary();
}

void ClientCore::AcceptLoop() {
  while (!stopping.load()) {
    Platform::Socket accepted;
    const Platform::WaitResult result =
        Platform::AcceptUntil(listener.Get(), Platform::DeadlineAfter(100), &accepted);
    ReapSessions();
    if (result == Platform::WaitResult::kTimedOut) continue;
    if (result == Platform::WaitResult::kFailed) {
      if (!stopping.load()) {
        Log("accepting a connection failed (socket error " +
            std::to_string(Platform::LastSocketError()) + ")");
        Platform::SleepMs(100);
      }
      continue;
    }
    const std::shared_ptr<const Scenario> current = CurrentScenario();
    std::shared_ptr<Session> session;
    {
      std::lock_guard<std::mutex> guard(sessionsLock);
      const uint32_t live = static_cast<uint32_t>(sessions.size()) - ended;
      if (live >= current->maxSessions) {
        Log("refuses a connection: " + std::to_string(live) +
            " sessions are being served, the scenario allows " +
            std::to_string(current->maxSessions));
        continue;
      }
      session = std::make_shared<Session>(*this, static_cast<uint32_t>(sessions.size()) + 1,
                                          std::move(accepted));
      sessions.push_back(session);
    }
    sessionsChanged.notify_all();
    SessionChanged(session->Id());
    if (!session->Start()) {
      Log("cannot start the threads of session " + std::to_string(session->Id()));
    }
  }
}

void ClientCore::ReapSessions() {
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> guard(sessionsLock);
    all = sessions;
  }
  // Joined outside the lock: an ending session takes it to count itself. A long-running
  // client keeps the records of ended sessions but not their sockets.
  for (const auto& session : all) {
    if (!session->IsFinished()) continue;
    session->Join();
    session->CloseConnection();
  }
}

std::shared_ptr<Session> ClientCore::FindSession(uint32_t id) const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  if (id == 0 || id > sessions.size()) return nullptr;
  return sessions[id - 1];
}

uint32_t ClientCore::SessionCount() const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  return static_cast<uint32_t>(sessions.size());
}

uint32_t ClientCore::EndedSessionCount() const {
  std::lock_guard<std::mutex> guard(sessionsLock);
  return ended;
}

void ClientCore::SessionEnded() {
  {
    std::lock_guard<std::mutex> guard(sessionsLock);
    ++ended;
  }
  sessionsChanged.notify_all();
}

bool ClientCore::WaitForEndedSessions(uint32_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(sessionsLock);
  return sessionsChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return ended >= count; });
}

bool ClientCore::WaitForSession(uint32_t id, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(sessionsLock);
  return sessionsChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return sessions.size() >= id; });
}

}  // namespace Velmar::Client
