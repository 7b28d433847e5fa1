/*
 * Keeps one growing list of documents for all sessions under a single mutex, and lets callers copy
 * from it or block until it holds what they want. Record appends and wakes the waiters, which then
 * test their own condition again over the whole list.
 */
#include "ClientRecorder.h"

#include <algorithm>
#include <chrono>

namespace Velmar::Client {

void Recorder::Record(uint32_t session, Direction direction, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(lock);
    documents.push_back(RecordedDocument{session, direction, text});
  }
  // Notified after the lock is released, so a woken waiter need not block on it; all are woken
  // because each may wait for something different.
  grown.notify_all();
}

std::vector<RecordedDocument> Recorder::All() const {
  std::lock_guard<std::mutex> guard(lock);
  return documents;
}

std::vector<std::string> Recorder::Texts(uint32_t session, Direction direction) const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> texts;
  for (const RecordedDocument& document : documents) {
    if (document.session == session && document.direction == direction) {
      texts.push_back(document.text);
    }
  }
  return texts;
}

// The caller must hold lock, which is not recursive.
std::size_t Recorder::CountLocked(uint32_t session, Direction direction) const {
  return static_cast<std::size_t>(
      std::count_if(documents.begin(), documents.end(), [&](const RecordedDocument& document) {
        return document.session == session && document.direction == direction;
      }));
}

bool Recorder::WaitForCount(uint32_t session, Direction direction, std::size_t count,
                            uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock);
  // The condition is tested before waiting, so documents already recorded count and a timeout of 0
  // is a plain check.
  return grown.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                        [&] { return CountLocked(session, direction) >= count; });
}

bool Recorder::WaitFor(const std::function<bool(const RecordedDocument&)>& pred,
                       uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock);
  return grown.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                        [&] { return std::any_of(documents.begin(), documents.end(), pred); });
}

// Waiters are not woken, and their counts start again from zero.
void Recorder::Clear() {
  std::lock_guard<std::mutex> guard(lock);
  documents.clear();
}

}  // namespace Velmar::Client
