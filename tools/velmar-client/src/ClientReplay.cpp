#include "ClientReplay.h"

#include <cstring>

#include "ClientScenario.h"
#include "ClientTraffic.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"
#include "lsx/LSXFields.h"

namespace Velmar::Client {

namespace {

// Moves onto the first element child of the current node; false when it has none.
bool MoveToFirstElementChild(LSXDocument& document) {
  bool found = document.MoveToFirstChild();
  while (found && *document.GetName() == '\0') found = document.MoveToNext();
  return found;
}

// Moves from the root onto the message element of a Response.
bool MoveToResponseMessage(LSXDocument& document) {
  const char* root = document.GetName();
  if (root == nullptr || std::strcmp(root, "LSX") != 0) return false;
  if (!MoveToFirstElementChild(document)) return false;
  if (std::strcmp(document.GetName(), lsx::kResponseKind) != 0) return false;
  return MoveToFirstElementChild(document);
}

// Appends a copy of the element under from's cursor below to's current node: its name,
// attributes, text and element children, recursively. Both cursors end where they started.
void CopyElement(LSXDocument& from, LSXDocument& to) {
  to.AddChild(from.GetName(), from.GetValue());
  for (bool more = from.MoveToFirstAttribute(); more; more = from.MoveToNextAttribute()) {
    to.AddAttribute(from.GetAttributeName(), from.GetAttributeValue());
  }
  for (bool more = from.MoveToFirstChild(); more; more = from.MoveToNext()) {
    // Text nodes have no name; the element's value holds their text.
    if (*from.GetName() != '\0') CopyElement(from, to);
  }
  from.MoveToParent();
  to.MoveToParent();
}

}  // namespace

std::optional<Reply> ReplyFromDocument(const std::string& text) {
  const auto document = std::make_unique<LSXDocument>();
  if (!document->Parse(text.c_str()) || !MoveToResponseMessage(*document)) return std::nullopt;
  Reply reply;
  reply.element = document->GetName();
  reply.write = [text](LSXDocument& target) {
    const auto source = std::make_unique<LSXDocument>();
    if (source->Parse(text.c_str()) && MoveToResponseMessage(*source)) CopyElement(*source, target);
  };
  return reply;
}

std::shared_ptr<Replay> Replay::FromRecording(const std::vector<RecordingLine>& lines,
                                              const std::string& name, std::string* error) {
  std::shared_ptr<Replay> replay(new Replay());
  std::map<uint32_t, std::vector<const RecordingLine*>> bySession;
  for (const RecordingLine& line : lines) bySession[line.session].push_back(&line);
  if (bySession.empty()) {
    if (error) *error = name + ": the recording holds no document";
    return nullptr;
  }

  const auto document = std::make_unique<LSXDocument>();
  for (const auto& [number, sessionLines] : bySession) {
    RecordedSession session;
    session.number = number;
    // Requests waiting for their answer: id (when they had one) and exchange.
    struct Pending {
      bool hasId;
      std::string id;
      std::size_t exchange;  // position in session.exchanges; SIZE_MAX for the handshake
    };
    std::vector<Pending> pending;
    uint32_t handshakeMs = 0;
    std::vector<ReplayEvent> events;  // offsets from the connection for now
    for (const RecordingLine* line : sessionLines) {
      const DocumentHeader header = ReadDocumentHeader(*document, line->xml);
      if (header.element.empty()) continue;
      if (line->direction == Direction::kReceived) {
        if (header.kind != lsx::kRequestKind) continue;
        std::size_t exchange = SIZE_MAX;
        if (header.element != "ChallengeResponse") {
          exchange = session.exchanges.size();
          session.exchanges.push_back(Exchange{header.element, std::nullopt});
        }
        pending.push_back(Pending{header.hasId, header.id, exchange});
      } else if (header.kind == lsx::kResponseKind) {
        if (header.element == lsx::GetConfigResponseT::kElementName && !replay->services) {
          // ReadDocumentHeader leaves the cursor on the message element.
          lsx::GetConfigResponseT config;
          lsx::Read(*document, config);
          replay->services = std::move(config.Service);
        }
        for (auto it = pending.begin(); it != pending.end(); ++it) {
          if (it->hasId != header.hasId || it->id != header.id) continue;
          if (it->exchange == SIZE_MAX) {
            handshakeMs = line->offsetMs;
          } else {
            session.exchanges[it->exchange].answer = line->xml;
          }
          pending.erase(it);
          break;
        }
      } else if (header.kind == lsx::kEventKind) {
        if (header.element == "Challenge") {
          // ReadDocumentHeader leaves the cursor on the message element.
          if (!replay->hasChallenge) {
            const char* version = document->FindAttributeValue("version");
            const char* build = document->FindAttributeValue("build");
            replay->challengeVersion = version ? version : "";
            replay->challengeBuild = build ? build : "";
            replay->hasChallenge = version != nullptr;
          }
          continue;
        }
        events.push_back(ReplayEvent{line->offsetMs, line->xml});
      }
    }
    for (ReplayEvent& event : events) {
      event.afterHandshakeMs =
          event.afterHandshakeMs > handshakeMs ? event.afterHandshakeMs - handshakeMs : 0;
    }
    session.events = std::move(events);
    replay->sessions.push_back(std::move(session));
  }
  return replay;
}

std::shared_ptr<Replay> Replay::Load(const std::string& path, std::string* error) {
  const std::optional<std::vector<RecordingLine>> lines = LoadRecordingFile(path, error);
  if (!lines) return nullptr;
  return FromRecording(*lines, path, error);
}

const Replay::RecordedSession& Replay::SessionFor(uint32_t liveSession) const {
  const std::size_t index = liveSession == 0 ? 0 : liveSession - 1;
  return sessions[std::min(index, sessions.size() - 1)];
}

std::optional<ReplayAnswer> Replay::NextAnswer(uint32_t liveSession, std::string_view element) {
  const RecordedSession& session = SessionFor(liveSession);
  std::lock_guard<std::mutex> guard(lock);
  auto& perElement = used[liveSession];
  auto it = perElement.find(element);
  if (it == perElement.end()) it = perElement.emplace(std::string(element), 0).first;
  std::size_t seen = 0;
  for (const Exchange& exchange : session.exchanges) {
    if (exchange.element != element) continue;
    if (seen++ < it->second) continue;
    ++it->second;
    // Recorded answers were read as Responses with a message element when the recording was
    // taken in; they read the same way again.
    ReplayAnswer answer;
    if (exchange.answer) answer.reply = ReplyFromDocument(*exchange.answer);
    return answer;
  }
  return std::nullopt;
}

std::vector<ReplayEvent> Replay::Events(uint32_t liveSession) const {
  return SessionFor(liveSession).events;
}

void Replay::AdjustScenario(Scenario& scenario) const {
  if (hasChallenge) {
    scenario.clientVersion = challengeVersion;
    scenario.clientBuild = challengeBuild;
  }
  // The SDK addresses its requests to the services of the replayed configuration; the
  // scenario answers what the recording does not under the same names.
  if (services) {
    for (const lsx::ServiceT& service : *services) {
      if (service.Facility >= 0 &&
          static_cast<std::size_t>(service.Facility) < lsx::kFacilityCount) {
        scenario.services[static_cast<std::size_t>(service.Facility)] = service.Name;
      }
    }
  }
}

}  // namespace Velmar::Client
