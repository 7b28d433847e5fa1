#pragma once

// Recordings: every document of every session, both directions, deciphered, as JSON lines.
// Each line is one object:
//
//   {"session": 1, "offsetMs": 12, "direction": "received", "xml": "<LSX>...</LSX>"}
//
// session numbers the connection (from 1, in the order they connected), offsetMs counts the
// milliseconds from that connection to the document, direction is "received" for what the SDK
// sent and "sent" for what the client sent. A document that is not valid UTF-8 carries
// "xmlBytes" instead of "xml": its bytes, one character (U+0000 to U+00FF) per byte, so that
// nothing is lost. The console serves the same lines, and --replay reads them back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientRecorder.h"
#include "ClientWatcher.h"

namespace Velmar::Client {

struct RecordingLine {
  uint32_t session = 0;   // the connection, numbered from 1
  uint32_t offsetMs = 0;  // milliseconds from the connection to the document
  Direction direction = Direction::kReceived;
  std::string xml;  // the document, deciphered, exact bytes
};

// "received" or "sent".
const char* DirectionName(Direction direction);

// Puts a document into a JSON object as "xml", or as "xmlBytes" when it is not valid UTF-8.
void PutDocumentText(nlohmann::json& object, const std::string& text);

// One line of a recording, without its line end.
std::string RecordingLineText(const RecordingLine& line);

// Reads a recording. Blank lines are skipped. Returns nothing and sets error to
// "NAME: line N: PLACE: PROBLEM" when a line is broken.
std::optional<std::vector<RecordingLine>> ParseRecording(std::string_view text,
                                                         const std::string& name,
                                                         std::string* error);
// The longest recording LoadRecordingFile reads, and RecordingFile writes: 64 MiB.
inline constexpr std::size_t kMaxRecordingFileBytes = std::size_t{64} << 20;

// Reads a recording file; errors as ParseRecording, or those of ReadRegularFile ("FILE: cannot
// be read (...)", "FILE: is not a regular file ...", "FILE: is longer than ...").
std::optional<std::vector<RecordingLine>> LoadRecordingFile(const std::string& path,
                                                            std::string* error);

// When each session connected, for the offsets of its documents. Thread-safe.
class SessionClock {
 public:
  // Notes the connection of a session the first time it is called for it.
  void Begin(uint32_t session);
  // Milliseconds since the session connected (since the first call for it when Begin was not
  // called).
  uint32_t OffsetMs(uint32_t session);

 private:
  std::mutex lock;                                                   // guards starts
  std::map<uint32_t, std::chrono::steady_clock::time_point> starts;  // guarded by lock
};

// Writes every document of a client to a recording file as it travels; each line is flushed
// at once, so that the file holds everything up to the moment the program stops.
class RecordingFile : public ClientWatcher {
 public:
  // Creates (or empties) the regular file at path. Nothing, with a message in error, when it
  // cannot or path names something else (a FIFO, a device, a directory). The recording ends,
  // with a message on standard error, before a line that would take it past maxBytes.
  static std::shared_ptr<RecordingFile> Create(const std::string& path, std::string* error,
                                               std::size_t maxBytes = kMaxRecordingFileBytes);
  ~RecordingFile() override;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  void OnDocument(uint32_t session, Direction direction, const std::string& text) override;
  void OnSessionChanged(uint32_t session) override;

 private:
  RecordingFile(std::string path, std::FILE* stream, std::size_t maxBytes);

  const std::string path;   // for the message when writing fails
  const std::size_t limit;  // the most the file may hold
  SessionClock clock;       // offsets of the documents
  std::mutex lock;          // guards file, written and ended
  std::FILE* file;          // the recording; guarded by lock
  std::size_t written = 0;  // bytes in the file; guarded by lock
  bool ended = false;       // a write failed or the limit came, and it was said; guarded by lock
};

}  // namespace Velmar::Client
