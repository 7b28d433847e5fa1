#pragma once

// The traffic of a client as the console shows it: every document of every session with a
// sequence number, its time and what its envelope says, kept up to a capacity (the oldest go
// first), and a change counter that readers wait on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientRecording.h"
#include "ClientWatcher.h"

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

// What the envelope of an LSX document says; empty texts where it says nothing.
struct DocumentHeader {
  // lsx::kRequestKind, kResponseKind or kEventKind; empty when the text is no LSX document.
  std::string kind;
  std::string element;  // the message element
  std::string id;       // the id attribute
  bool hasId = false;   // whether there is an id attribute
  std::string peer;     // a request's recipient, the sender of a response or an event
};

// Reads the header of text with document (which it reuses, so that a caller parsing many
// documents needs one document object). When the header names a message element, document is
// left on it, so that the caller can read its attributes.
DocumentHeader ReadDocumentHeader(LSXDocument& document, const std::string& text);

struct TrafficEntry {
  uint64_t sequence = 0;                       // counts from 1 over all sessions
  RecordingLine line;                          // session, offset, direction, the document
  std::chrono::system_clock::time_point time;  // when the client handled it
  DocumentHeader header;
  // For an answer: the sequence number of the request of its session with the same id (0 when
  // none was waiting), the milliseconds since that request, and whether it is an error answer
  // (an ErrorSuccess whose Code is not 0).
  uint64_t answers = 0;
  uint32_t latencyMs = 0;
  bool errorAnswer = false;
};

class TrafficLog : public ClientWatcher {
 public:
  explicit TrafficLog(std::size_t capacity = 20000);
  ~TrafficLog() override;

  void OnDocument(uint32_t session, Direction direction, const std::string& text) override;
  void OnSessionChanged(uint32_t session) override;

  // The entries after sequence number after, of one session (0: all), at most limit.
  std::vector<TrafficEntry> Since(uint64_t after, uint32_t session, std::size_t limit) const;
  // The sequence number of the latest entry (0 before the first) and of the oldest kept.
  uint64_t LastSequence() const;
  uint64_t FirstSequence() const;
  // How many documents a session received and sent, counted even when entries were dropped.
  std::pair<uint64_t, uint64_t> Counts(uint32_t session) const;

  // Something the log does not see changed (fault rules, the scenario): wakes the waiters.
  void Touch();
  // The change counter: raised by every document, session change and Touch.
  uint64_t Generation() const;
  // Waits until the change counter differs from seen, Release is called, or timeoutMs passes;
  // returns the counter.
  uint64_t WaitForChange(uint64_t seen, uint32_t timeoutMs) const;
  // Wakes every waiter for good: WaitForChange returns at once from now on.
  void Release();
  bool Released() const;

 private:
  const std::size_t capacity;  // entries kept at most
  SessionClock clock;          // offsets of the documents

  mutable std::mutex lock;                  // guards every field below
  mutable std::condition_variable changed;  // notified when generation rises or on Release
  std::unique_ptr<LSXDocument> reader;      // reads the headers; guarded
  std::deque<TrafficEntry> entries;         // oldest first; guarded
  uint64_t lastSequence = 0;                // guarded
  uint64_t generation = 0;                  // guarded
  bool released = false;                    // guarded
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> counts;  // received, sent; guarded
  // Requests waiting for their answer: (session, id) -> (sequence, offset). Guarded.
  std::map<std::pair<uint32_t, std::string>, std::pair<uint64_t, uint32_t>> waiting;
};

}  // namespace Velmar::Client
