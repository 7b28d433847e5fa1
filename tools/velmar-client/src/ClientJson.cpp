#include "ClientJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "ClientFiles.h"

namespace Velmar::Client {

// The base class is initialised first, so both texts are still whole when the message is joined
// and only then moved into the members.
ScenarioError::ScenarioError(std::string placeText, std::string problemText)
    : std::runtime_error(placeText + ": " + problemText),
      place(std::move(placeText)),
      problem(std::move(problemText)) {}

namespace {

// "line L, column C" of the byte at offset in text, both counted from 1.
std::string LineAndColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  const std::size_t end = std::min(offset, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Takes every value and keeps where the library's parser gave up and on which token. The
// parser reports a number beyond the range of a double only through this interface with its
// place; the exception it throws otherwise carries none.
class ErrorLocator : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::json::exception&) override {
    end = position;
    token = lastToken;
    return false;
  }

  std::size_t end = 0;  // the number of bytes read when the parser gave up
  std::string token;    // the token it was reading then
};

}  // namespace

nlohmann::json ParseJsonText(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    // error.byte counts from 1 and names the byte at which the parser gave up.
    // The library's message starts with "[json.exception.parse_error.101] parse error at line
    // 1, column 2: "; keep only what follows, the place is given separately.
    std::string what = error.what();
    const std::size_t colon = what.find(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    throw ScenarioError(LineAndColumn(text, error.byte > 0 ? error.byte - 1 : 0),
                        "not valid JSON: " + what);
  } catch (const nlohmann::json::out_of_range&) {
    // Parsing throws this for one mistake only: a number beyond the range of a double (1e400).
    // Its place is where the number starts.
    ErrorLocator locator;
    nlohmann::json::sax_parse(text.begin(), text.end(), &locator);
    throw ScenarioError(LineAndColumn(text, locator.end - locator.token.size()),
                        "the number " + locator.token +
                            " is out of range (a number is at most about 1.8e308 in size)");
  }
}

// Escapes as JSON Pointer does, so a slash inside a key can't be taken for a separator: key "a/b~"
// under "/rules/0" gives "/rules/0/a~1b~0".
std::string MemberPlace(const std::string& place, std::string_view key) {
  std::string escaped;
  for (const char c : key) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped += c;
    }
  }
  return place + "/" + escaped;
}

std::string ElementPlace(const std::string& place, std::size_t index) {
  return place + "/" + std::to_string(index);
}

std::string DescribeJson(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    // dump adds the quotes and escapes control characters, so the text stays on one line of the
    // message. Objects and arrays are only named, as their contents could be long.
    case nlohmann::json::value_t::string:
      return "the text " + value.dump();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    // Signed, unsigned and floating-point numbers are separate types in the library and all end up
    // here.
    default:
      return "the number " + value.dump();
  }
}

JsonObject::JsonObject(const nlohmann::json& object, std::string objectPlace)
    : value(object), place(std::move(objectPlace)) {
  // From here on place must be used, since objectPlace has been moved from. The root has an empty
  // place and is shown as "/".
  if (!value.is_object()) {
    throw ScenarioError(place.empty() ? "/" : place,
                        "expected an object, found " + DescribeJson(value));
  }
}

const nlohmann::json* JsonObject::Find(std::string_view key) {
  // Noted even when the member is absent, so that RejectUnknown can list optional members among
  // the known ones.
  taken.emplace(key);
  const auto it = value.find(key);
  // A null pointer means the member is absent. A member written as null is still found, and the
  // typed getters then refuse it.
  return it == value.end() ? nullptr : &*it;
}

const nlohmann::json& JsonObject::Require(std::string_view key) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) {
    // Reported at the object's own place, as the missing member has none.
    throw ScenarioError(place.empty() ? "/" : place,
                        "the member \"" + std::string(key) + "\" is missing");
  }
  return *member;
}

// This and the getters below share one contract: an absent member returns false and leaves out
// untouched, so the caller's default stands, while a member of the wrong kind throws before out is
// assigned.
bool JsonObject::Text(std::string_view key, std::string& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonText(*member, PlaceOf(key));
  return true;
}

bool JsonObject::Bool(std::string_view key, bool& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonBool(*member, PlaceOf(key));
  return true;
}

bool JsonObject::U64(std::string_view key, uint64_t& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonU64(*member, PlaceOf(key));
  return true;
}

bool JsonObject::U32(std::string_view key, uint32_t& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonU32(*member, PlaceOf(key));
  return true;
}

bool JsonObject::I32(std::string_view key, int32_t& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonI32(*member, PlaceOf(key));
  return true;
}

bool JsonObject::F32(std::string_view key, float& out) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonF32(*member, PlaceOf(key));
  return true;
}

// Gives the position of the name in names, not a value of its own, so the table's order has to
// match the numbers the caller expects.
bool JsonObject::Enum(std::string_view key, int32_t& out, std::span<const char* const> names,
                      std::string_view tableName) {
  const nlohmann::json* member = Find(key);
  if (member == nullptr) return false;
  out = JsonEnum(*member, PlaceOf(key), names, tableName);
  return true;
}

void JsonObject::RejectUnknown() const {
  for (const auto& [key, member] : value.items()) {
    // The first member nobody asked for ends the check. A misspelt optional member is thereby
    // reported instead of quietly leaving its default in force.
    if (taken.count(key) != 0) continue;
    std::string known;
    for (const std::string& name : taken) {
      known += known.empty() ? "" : ", ";
      known += name;
    }
    throw ScenarioError(PlaceOf(key), "unknown member \"" + key + "\"" +
                                          (known.empty() ? "" : " (known here: " + known + ")"));
  }
}

std::string JsonText(const nlohmann::json& value, const std::string& place) {
  if (!value.is_string()) {
    throw ScenarioError(place, "expected a text, found " + DescribeJson(value));
  }
  return value.get<std::string>();
}

bool JsonBool(const nlohmann::json& value, const std::string& place) {
  if (!value.is_boolean()) {
    throw ScenarioError(place, "expected true or false, found " + DescribeJson(value));
  }
  return value.get<bool>();
}

uint64_t JsonU64(const nlohmann::json& value, const std::string& place) {
  // The unsigned case comes first because is_number_integer is true for both kinds, and a value
  // above the int64_t maximum would not survive being read as signed. A number written as 1.0 is
  // stored as floating point and refused.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value.get<int64_t>());
  }
  throw ScenarioError(place, "expected a whole number from 0 to 18446744073709551615, found " +
                                 DescribeJson(value));
}

uint32_t JsonU32(const nlohmann::json& value, const std::string& place) {
  if (value.is_number_integer()) {
    // Compared in the type it is stored as, so a negative number can't wrap into range. 4294967295
    // passes; 4294967296 and -1 don't.
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()
                          : value.get<int64_t>() >= 0 &&
                                value.get<int64_t>() <= std::numeric_limits<uint32_t>::max();
    if (fits) return static_cast<uint32_t>(value.get<uint64_t>());
  }
  throw ScenarioError(place,
                      "expected a whole number from 0 to 4294967295, found " + DescribeJson(value));
}

int32_t JsonI32(const nlohmann::json& value, const std::string& place) {
  // The library keeps signed and unsigned integers apart, so each gets its own range test:
  // -2147483648 passes here, and 2147483648 fails in the branch below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const int64_t number = value.get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() &&
        number <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(number);
    }
  } else if (value.is_number_unsigned() &&
             value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return static_cast<int32_t>(value.get<uint64_t>());
  }
  throw ScenarioError(place, "expected a whole number from -2147483648 to 2147483647, found " +
                                 DescribeJson(value));
}

float JsonF32(const nlohmann::json& value, const std::string& place) {
  if (value.is_number()) {
    const double number = value.get<double>();
    // Tested before the cast because converting a double beyond float's range is undefined; 1e39
    // is refused. Values within range may still be rounded.
    if (std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max()) {
      return static_cast<float>(number);
    }
  }
  throw ScenarioError(place, "expected a number, found " + DescribeJson(value));
}

int32_t JsonEnum(const nlohmann::json& value, const std::string& place,
                 std::span<const char* const> names, std::string_view tableName) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // The match is exact, including letter case, and its index is the result: "garbage" in the
    // noise names gives 1. Null entries are gaps that keep later names at their numbers.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != nullptr && text == names[i]) return static_cast<int32_t>(i);
    }
  }
  std::string known;
  for (const char* name : names) {
    // Gaps and empty names are left out of the list shown to the user.
    if (name == nullptr || *name == '\0') continue;
    known += known.empty() ? "" : ", ";
    known += name;
  }
  throw ScenarioError(place, "expected a " + std::string(tableName) + " name (" + known +
                                 "), found " + DescribeJson(value));
}

const nlohmann::json& JsonArray(const nlohmann::json& value, const std::string& place) {
  if (!value.is_array()) {
    throw ScenarioError(place, "expected an array, found " + DescribeJson(value));
  }
  // The same array by reference, so a caller can check and loop over it without a copy.
  return value;
}

std::optional<std::string> ReadJsonFile(const std::string& path, std::string_view kind,
                                        std::string* error) {
  return ReadRegularFile(path, kMaxJsonFileBytes, std::string(kind) + " file", error);
}

}  // namespace Velmar::Client
