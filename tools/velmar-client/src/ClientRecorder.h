#pragma once

// The record of the documents a client received and sent, deciphered, in order, with their
// exact bytes. Tests read it and wait on it; the trace prints it as it grows.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Velmar::Client {

enum class Direction { kReceived, kSent };

struct RecordedDocument {
  uint32_t session = 0;  // the session it travelled on (1 for the first)
  Direction direction = Direction::kReceived;
  std::string text;  // the document as received or sent, deciphered
};

// Thread-safe. Sessions append; anyone reads or waits.
class Recorder {
 public:
  void Record(uint32_t session, Direction direction, const std::string& text);

  // Everything recorded, in order.
  std::vector<RecordedDocument> All() const;
  // The texts one session received (or sent), in order.
  std::vector<std::string> Texts(uint32_t session, Direction direction) const;

  // Waits until the session has received (or sent) at least count documents or timeoutMs
  // passes; returns whether it has.
  bool WaitForCount(uint32_t session, Direction direction, std::size_t count,
                    uint32_t timeoutMs) const;

  // Waits until a recorded document satisfies pred or timeoutMs passes; returns whether one
  // does. pred runs under the recorder's lock and must not call back into it.
  bool WaitFor(const std::function<bool(const RecordedDocument&)>& pred, uint32_t timeoutMs) const;

  void Clear();

 private:
  std::size_t CountLocked(uint32_t session, Direction direction) const;

  mutable std::mutex lock;                  // guards documents
  mutable std::condition_variable grown;    // notified whenever a document is appended
  std::vector<RecordedDocument> documents;  // in order of recording; guarded by lock
};

}  // namespace Velmar::Client
