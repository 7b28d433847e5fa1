#include "ClientTraffic.h"

#include <cstring>

#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"

namespace Velmar::Client {

DocumentHeader ReadDocumentHeader(LSXDocument& document, const std::string& text) {
  DocumentHeader header;
  if (!document.Parse(text.c_str())) return header;
  const char* root = document.GetName();
  if (root == nullptr || std::strcmp(root, "LSX") != 0) return header;
  // The envelope: the first element below the root.
  bool found = document.MoveToFirstChild();
  while (found && *document.GetName() == '\0') found = document.MoveToNext();
  if (!found) return header;
  header.kind = document.GetName();
  if (const char* id = document.FindAttributeValue("id")) {
    header.id = id;
    header.hasId = true;
  }
  const char* peer =
      document.FindAttributeValue(header.kind == lsx::kRequestKind ? "recipient" : "sender");
  if (peer != nullptr) header.peer = peer;
  found = document.MoveToFirstChild();
  while (found && *document.GetName() == '\0') found = document.MoveToNext();
  if (found) header.element = document.GetName();
  return header;
}

TrafficLog::TrafficLog(std::size_t maxEntries)
    : capacity(maxEntries), reader(std::make_unique<LSXDocument>()) {}

TrafficLog::~TrafficLog() = default;

void TrafficLog::OnDocument(uint32_t session, Direction direction, const std::string& text) {
  TrafficEntry entry;
  entry.line = RecordingLine{session, clock.OffsetMs(session), direction, text};
  entry.time = std::chrono::system_clock::now();
  {
    std::lock_guard<std::mutex> guard(lock);
    entry.header = ReadDocumentHeader(*reader, text);
    entry.sequence = ++lastSequence;
    const DocumentHeader& header = entry.header;
    if (header.hasId && header.kind == lsx::kRequestKind && direction == Direction::kReceived) {
      waiting[{session, header.id}] = {entry.sequence, entry.line.offsetMs};
    } else if (header.hasId && header.kind == lsx::kResponseKind && direction == Direction::kSent) {
      const auto request = waiting.find({session, header.id});
      if (request != waiting.end()) {
        entry.answers = request->second.first;
        entry.latencyMs = entry.line.offsetMs - request->second.second;
        waiting.erase(request);
      }
      // ReadDocumentHeader left the reader on the message element.
      const char* code =
          header.element == "ErrorSuccess" ? reader->FindAttributeValue("Code") : nullptr;
      entry.errorAnswer = code != nullptr && std::strcmp(code, "0") != 0;
    }
    auto& count = counts[session];
    ++(direction == Direction::kReceived ? count.first : count.second);
    entries.push_back(std::move(entry));
    while (entries.size() > capacity) entries.pop_front();
    // Requests never answered would pile up: those dropped from the log are forgotten.
    if (waiting.size() > capacity) {
      std::erase_if(waiting, [&](const auto& request) {
        return request.second.first < entries.front().sequence;
      });
    }
    ++generation;
  }
  changed.notify_all();
}

void TrafficLog::OnSessionChanged(uint32_t session) {
  clock.Begin(session);
  Touch();
}

std::vector<TrafficEntry> TrafficLog::Since(uint64_t after, uint32_t session,
                                            std::size_t limit) const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<TrafficEntry> found;
  // Sequence numbers are consecutive: the entry after `after` is at a known position.
  const uint64_t first = entries.empty() ? 0 : entries.front().sequence;
  std::size_t start = 0;
  if (!entries.empty() && after >= first) start = static_cast<std::size_t>(after - first + 1);
  for (std::size_t i = start; i < entries.size() && found.size() < limit; ++i) {
    if (session == 0 || entries[i].line.session == session) found.push_back(entries[i]);
  }
  return found;
}

uint64_t TrafficLog::LastSequence() const {
  std::lock_guard<std::mutex> guard(lock);
  return lastSequence;
}

uint64_t TrafficLog::FirstSequence() const {
  std::lock_guard<std::mutex> guard(lock);
  return entries.empty() ? lastSequence + 1 : entries.front().sequence;
}

std::pair<uint64_t, uint64_t> TrafficLog::Counts(uint32_t session) const {
  std::lock_guard<std::mutex> guard(lock);
  const auto it = counts.find(session);
  return it == counts.end() ? std::pair<uint64_t, uint64_t>{0, 0} : it->second;
}

void TrafficLog::Touch() {
  {
    std::lock_guard<std::mutex> guard(lock);
    ++generation;
  }
  changed.notify_all();
}

uint64_t TrafficLog::Generation() const {
  std::lock_guard<std::mutex> guard(lock);
  return generation;
}

uint64_t TrafficLog::WaitForChange(uint64_t seen, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                   [&] { return released || generation != seen; });
  return generation;
}

void TrafficLog::Release() {
  {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
  }
  changed.notify_all();
}

bool TrafficLog::Released() const {
  std::lock_guard<std::mutex> guard(lock);
  return released;
}

}  // namespace Velmar::Client
