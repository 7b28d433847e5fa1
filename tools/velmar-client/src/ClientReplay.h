#pragma once

// Answering the SDK from a recording. Each live session replays one recorded session: the
// first connection the first recorded session, the second the second, and connections beyond
// the recording the last one. Within it, every request gets the recorded answer to the same
// request element, in the order they were recorded (the first GetProfile the first recorded
// answer to GetProfile, and so on), with the id and sender of the live request; a request the
// recording left unanswered is left unanswered again. The events the client sent by itself are
// sent again as long after the handshake as they were recorded. The handshake itself is always
// made live (its keys are fresh for every connection); the Challenge takes the recorded
// client version and build.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientAnswers.h"
#include "ClientRecording.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

struct Scenario;

// A recorded event: the document as it was sent, and when, counted from the handshake.
struct ReplayEvent {
  uint32_t afterHandshakeMs = 0;
  std::string xml;
};

// What the recording says to a request: an answer, or nothing (it was left unanswered).
struct ReplayAnswer {
  std::optional<Reply> reply;
};

class Replay {
 public:
  // From the lines of a recording. Nothing, with a message in error, when the recording holds
  // no session at all.
  static std::shared_ptr<Replay> FromRecording(const std::vector<RecordingLine>& lines,
                                               const std::string& name, std::string* error);
  // From a recording file; errors as LoadRecordingFile, or the above.
  static std::shared_ptr<Replay> Load(const std::string& path, std::string* error);

  // The recorded sessions it replays.
  std::size_t SessionCount() const { return sessions.size(); }

  // The next recorded answer to a request element for a live session (numbered from 1), its
  // use spent. Nothing when the recording holds no further answer to that element.
  std::optional<ReplayAnswer> NextAnswer(uint32_t liveSession, std::string_view element);
  // The events a live session sends after its handshake.
  std::vector<ReplayEvent> Events(uint32_t liveSession) const;

  // Takes the client's version and build from the first recorded Challenge, and the service
  // names from the first recorded configuration answer, when there are. Requests the recording
  // holds no further answer to then reach the scenario under the names the SDK learnt.
  void AdjustScenario(Scenario& scenario) const;

 private:
  // One request of a recorded session and its recorded answer.
  struct Exchange {
    std::string element;                // the request's message element
    std::optional<std::string> answer;  // the answer's document; none: left unanswered
  };
  struct RecordedSession {
    uint32_t number = 0;              // as numbered in the recording
    std::vector<Exchange> exchanges;  // in the order the requests were received
    std::vector<ReplayEvent> events;  // in the order they were sent
  };

  Replay() = default;
  const RecordedSession& SessionFor(uint32_t liveSession) const;

  std::vector<RecordedSession> sessions;         // in the order of their numbers
  std::string challengeVersion, challengeBuild;  // from the first Challenge; empty: none
  bool hasChallenge = false;
  // The services of the first recorded configuration answer; none: the recording holds none.
  std::optional<std::vector<lsx::ServiceT>> services;

  std::mutex lock;  // guards used
  // For each live session and request element, how many recorded answers were used.
  std::map<uint32_t, std::map<std::string, std::size_t, std::less<>>> used;
};

// The reply that sends the message element of a recorded answer again: the same element with
// the same attributes, texts and children. Nothing when the text holds no Response with a
// message element.
std::optional<Reply> ReplyFromDocument(const std::string& text);

}  // namespace Velmar::Client
