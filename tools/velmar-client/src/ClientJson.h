#pragma once

// Reading scenario JSON with the place of every value, so that a mistake is reported as
// "file: /timeline/2/delayMs: expected a number of milliseconds" rather than as a bare type
// error of the JSON library.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Velmar::Client {

// A mistake in a scenario: where it is and what is wrong with it. The place is a JSON pointer
// ("/timeline/2/fields/State"), or "line L, column C" for text that is not JSON at all.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string place, std::string problem);

  const std::string& Place() const { return place; }
  const std::string& Problem() const { return problem; }

 private:
  std::string place;    // where the mistake is
  std::string problem;  // what is wrong there
};

// Parses JSON text. Throws ScenarioError with the line and column of a syntax error.
nlohmann::json ParseJsonText(std::string_view text);

// The JSON pointer of member key inside the value at place.
std::string MemberPlace(const std::string& place, std::string_view key);
// The JSON pointer of element index inside the array at place.
std::string ElementPlace(const std::string& place, std::size_t index);

// A short description of a JSON value for error messages: its kind and, for scalars, the value.
std::string DescribeJson(const nlohmann::json& value);

// Reads the members of one JSON object. Every reader takes its key, so that RejectUnknown can
// name the members nobody asked for (usually a misspelt key). A member that is present with a
// value of the wrong kind throws ScenarioError; an absent one leaves the output unchanged and
// the reader returns false.
class JsonObject {
 public:
  // Throws ScenarioError when value is not an object.
  JsonObject(const nlohmann::json& value, std::string place);

  const std::string& Place() const { return place; }
  std::string PlaceOf(std::string_view key) const { return MemberPlace(place, key); }

  // The member's value, or nullptr when absent. Marks the key as taken.
  const nlohmann::json* Find(std::string_view key);
  // As Find, but throws when the member is absent.
  const nlohmann::json& Require(std::string_view key);

  bool Text(std::string_view key, std::string& out);
  bool Bool(std::string_view key, bool& out);
  bool U64(std::string_view key, uint64_t& out);
  bool U32(std::string_view key, uint32_t& out);
  bool I32(std::string_view key, int32_t& out);
  bool F32(std::string_view key, float& out);
  // A name of the table; out becomes its position. tableName names the table in errors.
  bool Enum(std::string_view key, int32_t& out, std::span<const char* const> names,
            std::string_view tableName);

  // Throws ScenarioError naming the first member that no reader took, with the known keys.
  void RejectUnknown() const;

 private:
  const nlohmann::json& value;  // the object
  std::string place;            // its JSON pointer
  std::set<std::string> taken;  // keys a reader asked for, present or not
};

// Converts a single JSON value, with its place for errors. These are what JsonObject's readers
// use; they serve arrays of scalars as well.
std::string JsonText(const nlohmann::json& value, const std::string& place);
bool JsonBool(const nlohmann::json& value, const std::string& place);
uint64_t JsonU64(const nlohmann::json& value, const std::string& place);
uint32_t JsonU32(const nlohmann::json& value, const std::string& place);
int32_t JsonI32(const nlohmann::json& value, const std::string& place);
float JsonF32(const nlohmann::json& value, const std::string& place);
int32_t JsonEnum(const nlohmann::json& value, const std::string& place,
                 std::span<const char* const> names, std::string_view tableName);

// The longest file ReadJsonFile reads: 1 MiB, far beyond any file written by hand, small
// enough that reading it never strains the program's memory.
inline constexpr std::size_t kMaxJsonFileBytes = std::size_t{1} << 20;

// Reads a JSON file of the given kind ("scenario", "expectation") whole. Nothing, with
// "FILE: PROBLEM" in error, when it cannot be read, is no regular file (a directory, a device, a
// FIFO) or is longer than kMaxJsonFileBytes.
std::optional<std::string> ReadJsonFile(const std::string& path, std::string_view kind,
                                        std::string* error);

// Throws ScenarioError unless value is an array; returns it.
const nlohmann::json& JsonArray(const nlohmann::json& value, const std::string& place);

}  // namespace Velmar::Client
