#include "ClientRecording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ClientFiles.h"
#include "ClientJson.h"

namespace Velmar::Client {

namespace {

constexpr const char* kDirectionNames[] = {"received", "sent"};

// Each byte as the character of the same number, written in UTF-8.
std::string BytesAsCharacters(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// The reverse of BytesAsCharacters. Throws ScenarioError for a character above U+00FF.
std::string CharactersAsBytes(const std::string& text, const std::string& place) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      bytes.push_back(text[i]);
    } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[++i]);
      bytes.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
    } else {
      throw ScenarioError(place,
                          "expected one character from U+0000 to U+00FF per byte of the document");
    }
  }
  return bytes;
}

RecordingLine ReadLine(const nlohmann::json& value) {
  JsonObject object(value, "");
  RecordingLine line;
  line.session = JsonU32(object.Require("session"), object.PlaceOf("session"));
  if (line.session == 0) {
    throw ScenarioError(object.PlaceOf("session"), "expected the session's number, from 1");
  }
  line.offsetMs = JsonU32(object.Require("offsetMs"), object.PlaceOf("offsetMs"));
  line.direction = static_cast<Direction>(JsonEnum(
      object.Require("direction"), object.PlaceOf("direction"), kDirectionNames, "direction"));
  const bool text = object.Text("xml", line.xml);
  std::string characters;
  const bool bytes = object.Text("xmlBytes", characters);
  if (text == bytes) {
    throw ScenarioError("/", "a line holds the document as \"xml\" or as \"xmlBytes\"");
  }
  if (bytes) line.xml = CharactersAsBytes(characters, object.PlaceOf("xmlBytes"));
  object.RejectUnknown();
  return line;
}

}  // namespace

const char* DirectionName(Direction direction) {
  return kDirectionNames[static_cast<int>(direction)];
}

void PutDocumentText(nlohmann::json& object, const std::string& text) {
  try {
    // Dumping checks the text: it throws for anything that is not UTF-8.
    static_cast<void>(nlohmann::json(text).dump());
    object["xml"] = text;
  } catch (const nlohmann::json::type_error&) {
    object["xmlBytes"] = BytesAsCharacters(text);
  }
}

std::string RecordingLineText(const RecordingLine& line) {
  nlohmann::ordered_json object;
  object["session"] = line.session;
  object["offsetMs"] = line.offsetMs;
  object["direction"] = DirectionName(line.direction);
  nlohmann::json document;
  PutDocumentText(document, line.xml);
  for (const auto& [key, value] : document.items()) object[key] = value;
  return object.dump();
}

std::optional<std::vector<RecordingLine>> ParseRecording(std::string_view text,
                                                         const std::string& name,
                                                         std::string* error) {
  std::vector<RecordingLine> lines;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    try {
      lines.push_back(ReadLine(ParseJsonText(line)));
    } catch (const ScenarioError& problem) {
      // Text that is no JSON is placed by line and column; its line is the file's line.
      const std::string& place = problem.Place();
      const std::string where = "line " + std::to_string(number) +
                                (place.rfind("line 1, ", 0) == 0 ? place.substr(6) : ": " + place);
      if (error) *error = name + ": " + where + ": " + problem.Problem();
      return std::nullopt;
    }
  }
  return lines;
}

std::optional<std::vector<RecordingLine>> LoadRecordingFile(const std::string& path,
                                                            std::string* error) {
  const std::optional<std::string> text =
      ReadRegularFile(path, kMaxRecordingFileBytes, "recording", error);
  if (!text) return std::nullopt;
  return ParseRecording(*text, path, error);
}

void SessionClock::Begin(uint32_t session) {
  std::lock_guard<std::mutex> guard(lock);
  starts.emplace(session, std::chrono::steady_clock::now());
}

uint32_t SessionClock::OffsetMs(uint32_t session) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(lock);
  const auto start = starts.emplace(session, now).first->second;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  return static_cast<uint32_t>(std::min<int64_t>(elapsed, UINT32_MAX));
}

std::shared_ptr<RecordingFile> RecordingFile::Create(const std::string& path, std::string* error,
                                                     std::size_t maxBytes) {
  std::FILE* file = CreateRegularFile(path, "recording", error);
  if (file == nullptr) return nullptr;
  return std::shared_ptr<RecordingFile>(new RecordingFile(path, file, maxBytes));
}

RecordingFile::RecordingFile(std::string filePath, std::FILE* stream, std::size_t maxBytes)
    : path(std::move(filePath)), limit(maxBytes), file(stream) {}

RecordingFile::~RecordingFile() { std::fclose(file); }

void RecordingFile::OnDocument(uint32_t session, Direction direction, const std::string& text) {
  const std::string line =
      RecordingLineText(RecordingLine{session, clock.OffsetMs(session), direction, text}) + "\n";
  std::lock_guard<std::mutex> guard(lock);
  if (ended) return;
  // A recording stops before the line that would take it past what a replay reads.
  if (line.size() > limit - written) {
    ended = true;
    std::fprintf(stderr,
                 "velmar-client: the recording %s would grow past %zu bytes, the most a recording "
                 "may hold; it ends here\n",
                 path.c_str(), limit);
    return;
  }
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
    ended = true;
    std::fprintf(stderr, "velmar-client: writing the recording %s failed; it ends here\n",
                 path.c_str());
    return;
  }
  written += line.size();
}

void RecordingFile::OnSessionChanged(uint32_t session) { clock.Begin(session); }

}  // namespace Velmar::Client
