#include "DesktopClient.h"

#include "ClientCore.h"
#include "ClientEvents.h"
#include "ClientJson.h"
#include "ClientSession.h"
#include "platform/Clock.h"

namespace Velmar::Client {

DesktopClient::DesktopClient(Scenario scenario, ClientOptions options)
    : core(std::make_unique<ClientCore>(std::move(scenario), std::move(options))) {}

DesktopClient::~DesktopClient() { Stop(); }

bool DesktopClient::Start(std::string* error, StartFailure* failure) {
  return core->Start(error, failure);
}
void DesktopClient::Stop() { core->Stop(); }
bool DesktopClient::IsRunning() const { return core->IsRunning(); }
uint16_t DesktopClient::Port() const { return core->Port(); }

void DesktopClient::SetScenario(Scenario scenario) { core->SetScenario(std::move(scenario)); }
Scenario DesktopClient::GetScenario() const { return *core->CurrentScenario(); }

uint64_t DesktopClient::AddFault(FaultRule rule) { return core->faults.Add(std::move(rule)); }
void DesktopClient::ClearFaults() { core->faults.Clear(); }
bool DesktopClient::RemoveFault(uint64_t number) { return core->faults.Remove(number); }
std::vector<NumberedFaultRule> DesktopClient::Faults() const { return core->faults.Rules(); }

uint32_t DesktopClient::SessionCount() const { return core->SessionCount(); }
uint32_t DesktopClient::EndedSessionCount() const { return core->EndedSessionCount(); }

std::optional<SessionInfo> DesktopClient::Info(uint32_t session) const {
  const std::shared_ptr<Session> found = core->FindSession(session);
  if (!found) return std::nullopt;
  return found->Info();
}

bool DesktopClient::WaitForState(uint32_t session, SessionState state, uint32_t timeoutMs) const {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  if (!core->WaitForSession(session, timeoutMs)) return false;
  const std::shared_ptr<Session> found = core->FindSession(session);
  return found && found->WaitForState(state, Platform::RemainingMs(deadline));
}

bool DesktopClient::WaitForEndedSessions(uint32_t count, uint32_t timeoutMs) const {
  return core->WaitForEndedSessions(count, timeoutMs);
}

namespace {

std::shared_ptr<Session> Connected(ClientCore& core, uint32_t session, std::string* error) {
  std::shared_ptr<Session> found = core.FindSession(session);
  if (!found && error) *error = "there is no session " + std::to_string(session);
  return found;
}

}  // namespace

bool DesktopClient::SendEvent(uint32_t session, const std::string& element,
                              const nlohmann::json& fields, std::string* error) {
  try {
    return SendEvent(session, PrepareEvent(element, fields, ""), error);
  } catch (const ScenarioError& problem) {
    if (error) *error = problem.what();
    return false;
  }
}

bool DesktopClient::SendEvent(uint32_t session, const EventPlan& event, std::string* error) {
  const std::shared_ptr<Session> found = Connected(*core, session, error);
  return found && found->QueueEvent(event, error);
}

bool DesktopClient::SendDocument(uint32_t session, const std::string& text, std::string* error) {
  const std::shared_ptr<Session> found = Connected(*core, session, error);
  if (!found) return false;
  if (found->QueueDocument(text)) return true;
  if (error) *error = "session " + std::to_string(session) + " is closed";
  return false;
}

bool DesktopClient::SendBytes(uint32_t session, const std::string& bytes, std::string* error) {
  const std::shared_ptr<Session> found = Connected(*core, session, error);
  if (!found) return false;
  if (found->QueueBytes(bytes)) return true;
  if (error) *error = "session " + std::to_string(session) + " is closed";
  return false;
}

bool DesktopClient::CloseSession(uint32_t session) {
  const std::shared_ptr<Session> found = core->FindSession(session);
  return found && found->QueueClose();
}

std::vector<std::string> DesktopClient::Received(uint32_t session) const {
  return core->recorder.Texts(session, Direction::kReceived);
}

std::vector<std::string> DesktopClient::Sent(uint32_t session) const {
  return core->recorder.Texts(session, Direction::kSent);
}

bool DesktopClient::WaitForReceived(uint32_t session, std::size_t count, uint32_t timeoutMs) const {
  return core->recorder.WaitForCount(session, Direction::kReceived, count, timeoutMs);
}

bool DesktopClient::WaitForSent(uint32_t session, std::size_t count, uint32_t timeoutMs) const {
  return core->recorder.WaitForCount(session, Direction::kSent, count, timeoutMs);
}

const Recorder& DesktopClient::Recording() const { return core->recorder; }

void DesktopClient::Watch(std::shared_ptr<ClientWatcher> watcher) {
  core->AddWatcher(std::move(watcher));
}

std::vector<lsx::AchievementSetT> DesktopClient::AchievementSets() const {
  return core->AchievementSets();
}

}  // namespace Velmar::Client
