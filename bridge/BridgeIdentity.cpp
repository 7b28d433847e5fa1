// The identity file: a JSON object of optional keys over the build settings.

#include "BridgeIdentity.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "VelmarBuildSettings.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"

namespace Velmar::Bridge {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kFileName = "velmar_game.json";
constexpr const char* kFileVariable = "VELMAR_GAME_FILE";
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxContentIdLength = 32;
constexpr int kMostDetailedLogLevel = 4;

GameIdentity gIdentity = BuiltInIdentity();

// A text of 1 to maxLength bytes without control characters; the parser has already refused
// text that is not UTF-8.
bool ReadText(const Json& value, size_t maxLength, std::string& out, std::string& fault) {
  if (!value.is_string()) {
    fault = "is not a text";
    return false;
  }
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || text.size() > maxLength) {
    fault = "must be 1 to " + std::to_string(maxLength) + " bytes long";
    return false;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      fault = "holds a control character";
      return false;
    }
  }
  out = text;
  return true;
}

bool ReadContentId(const Json& value, GameIdentity& identity, std::string& fault) {
  std::string text;
  if (!ReadText(value, kMaxContentIdLength, text, fault)) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      fault = "must be decimal digits";
      return false;
    }
  }
  identity.contentId = text;
  return true;
}

// GUID text: 8-4-4-4-12 hexadecimal digits.
bool ReadGuid(const Json& value, GameIdentity& identity, std::string& fault) {
  std::string text;
  if (!ReadText(value, 36, text, fault)) return false;
  bool form = text.size() == 36;
  for (size_t i = 0; form && i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    form = dash ? c == '-'
                : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  if (!form) {
    fault = "must be GUID text (8-4-4-4-12 hexadecimal digits)";
    return false;
  }
  identity.achievementCode = text;
  return true;
}

// A whole number from 0 to max.
bool ReadWholeNumber(const Json& value, int64_t max, int64_t& out, std::string& fault) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > max) {
    fault = "must be a whole number from 0 to " + std::to_string(max);
    return false;
  }
  out = value.get<int64_t>();
  return true;
}

bool ReadLogLevel(const Json& value, GameIdentity& identity, std::string& fault) {
  int64_t level = 0;
  if (!ReadWholeNumber(value, kMostDetailedLogLevel, level, fault)) return false;
  identity.logLevel = static_cast<int>(level);
  return true;
}

bool ReadUpdateBudget(const Json& value, GameIdentity& identity, std::string& fault) {
  return ReadWholeNumber(value, kMaxUpdateBudgetUs, identity.updateBudgetUs, fault);
}

template <std::string GameIdentity::*member>
bool ReadTextMember(const Json& value, GameIdentity& identity, std::string& fault) {
  return ReadText(value, kMaxTextLength, identity.*member, fault);
}

// The keys of the file: one row each, read in the file's order.
struct IdentityKey {
  const char* name;
  bool (*read)(const Json& value, GameIdentity& identity, std::string& fault);
};
constexpr IdentityKey kKeys[] = {
    {"content_id", ReadContentId},
    {"title", ReadTextMember<&GameIdentity::title>},
    {"multiplayer_id", ReadTextMember<&GameIdentity::multiplayerId>},
    {"presence", ReadTextMember<&GameIdentity::presence>},
    {"achievement_code", ReadGuid},
    {"log_level", ReadLogLevel},
    {"update_budget_us", ReadUpdateBudget},
};

// Checks the file's text and applies it over base; on a fault returns false with the fault in
// words and leaves out untouched. A file that gives a content id but no multiplayer id, or a
// title but no presence text, has them derived as the build settings derive theirs.
bool ParseIdentity(const std::string& text, const GameIdentity& base, GameIdentity& out,
                   std::string& fault) {
  // Comments (// and /* */) are allowed, so that a studio can annotate the file.
  const Json document = Json::parse(text, nullptr, false, true);
  if (document.is_discarded()) {
    fault = "is not valid JSON";
    return false;
  }
  if (!document.is_object()) {
    fault = "is not a JSON object";
    return false;
  }
  GameIdentity identity = base;
  for (const auto& [name, value] : document.items()) {
    const IdentityKey* key = nullptr;
    for (const IdentityKey& candidate : kKeys) {
      if (name == candidate.name) key = &candidate;
    }
    if (key == nullptr) {
      fault = "has the unknown key \"" + name + "\"";
      return false;
    }
    std::string why;
    if (!key->read(value, identity, why)) {
      fault = "\"" + name + "\" " + why;
      return false;
    }
  }
  if (document.contains("content_id") && !document.contains("multiplayer_id")) {
    identity.multiplayerId = identity.contentId;
  }
  if (document.contains("title") && !document.contains("presence")) {
    identity.presence = "Playing " + identity.title;
  }
  out = identity;
  return true;
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Reads the whole file into text; false with the fault when it is not a readable regular file
// of at most kMaxFileSize bytes.
bool ReadFile(const fs::path& path, std::string& text, std::string& fault) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::is_regular_file(status)) {
    fault = fs::exists(status) ? "is not a regular file" : "cannot be read";
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    fault = "cannot be read";
    return false;
  }
  if (size > kMaxFileSize) {
    fault = "is larger than 64 KiB";
    return false;
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    fault = "cannot be read";
    return false;
  }
  // One byte more than allowed: a file that grew since its size was taken is still refused.
  text.assign(kMaxFileSize + 1, '\0');
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (stream.bad()) {
    fault = "cannot be read";
    return false;
  }
  text.resize(static_cast<size_t>(stream.gcount()));
  if (text.size() > kMaxFileSize) {
    fault = "is larger than 64 KiB";
    return false;
  }
  return true;
}

}  // namespace

GameIdentity BuiltInIdentity() {
  GameIdentity identity;
  identity.contentId = VELMAR_GAME_CONTENT_ID;
  identity.title = VELMAR_GAME_TITLE;
  identity.multiplayerId = VELMAR_GAME_MULTIPLAYER_ID;
  identity.presence = VELMAR_GAME_RICH_PRESENCE;
  identity.achievementCode = VELMAR_ACHIEVEMENT_CODE;
  identity.logLevel = VELMAR_BRIDGE_LOG_LEVEL;
  return identity;
}

const GameIdentity& CurrentIdentity() { return gIdentity; }

IdentityLoad LoadIdentity() {
  IdentityLoad load;
  fs::path path;
  bool named = false;
  if (const auto variable = Platform::ReadEnvironmentPath(kFileVariable);
      variable && !variable->empty()) {
    path = *variable;
    named = true;
  } else {
    // The folder of this library: any address inside it names the module.
    const fs::path library = Platform::ModulePathOf(reinterpret_cast<const void*>(&LoadIdentity));
    if (library.empty()) {
      load.ok = true;
      return load;
    }
    path = library.parent_path() / kFileName;
  }
  load.file = Utf8(path);

  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!named && status.type() == fs::file_type::not_found) {
    // No file: the build settings stand.
    gIdentity = BuiltInIdentity();
    load.ok = true;
    return load;
  }
  if (status.type() == fs::file_type::not_found) {
    load.fault = std::string("does not exist (named by ") + kFileVariable + ")";
    return load;
  }
  std::string text;
  GameIdentity identity;
  if (!ReadFile(path, text, load.fault) ||
      !ParseIdentity(text, BuiltInIdentity(), identity, load.fault)) {
    return load;
  }
  gIdentity = identity;
  load.ok = true;
  load.fromFile = true;
  return load;
}

}  // namespace Velmar::Bridge
