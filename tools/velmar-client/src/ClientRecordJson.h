#pragma once

// Reads any LSX record from JSON through the record's own field list (its Describe member), so
// that scenario files name fields exactly as the documents do: {"State": "UP"} for an IGOEvent,
// {"UserId": 1000, "Persona": "Pilot"} for a profile. Texts are JSON texts, numbers JSON
// numbers, bools true or false, enumerations the names of their table, date-times texts of the
// form "2014-03-05T10:20:30", lists JSON arrays of objects (of texts for text-element lists),
// nested records JSON objects. A member no field names is an error.

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ClientJson.h"
#include "lsx/LSXFields.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

// The members a record read from JSON must name: those without which it means nothing, so
// that leaving one out is refused like a misspelt one rather than read as 0.
template <typename R>
struct RequiredJsonMembers {
  static constexpr std::array<const char*, 0> kNames{};
};

// An achievement is known by its Id alone.
template <>
struct RequiredJsonMembers<lsx::AchievementT> {
  static constexpr std::array<const char*, 1> kNames{"Id"};
};

class JsonFieldReader {
 public:
  JsonFieldReader(const nlohmann::json& value, std::string place)
      : object(value, std::move(place)) {}

  bool Attribute(const char* name, std::string& out) { return object.Text(name, out); }
  bool Attribute(const char* name, int32_t& out) { return object.I32(name, out); }
  bool Attribute(const char* name, uint64_t& out) { return object.U64(name, out); }
  bool Attribute(const char* name, float& out) { return object.F32(name, out); }
  bool Attribute(const char* name, bool& out) { return object.Bool(name, out); }
  bool Attribute(const char* name, lsx::DateTimeT& out);
  bool Enum(const char* name, lsx::NameTable table, int32_t& out) {
    return object.Enum(name, out, table, name);
  }
  bool Element(const char* name, std::string& out) { return object.Text(name, out); }
  bool ElementList(const char* name, std::vector<std::string>& out);

  template <typename R>
  bool List(const char* name, std::vector<R>& out) {
    const nlohmann::json* member = object.Find(name);
    if (member == nullptr) return false;
    const std::string place = object.PlaceOf(name);
    const nlohmann::json& list = JsonArray(*member, place);
    out.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      out.push_back(ReadRecordJson<R>(list[i], ElementPlace(place, i)));
    }
    return true;
  }

  template <typename R>
  bool Nested(const char* name, R& out) {
    const nlohmann::json* member = object.Find(name);
    if (member == nullptr) return false;
    out = ReadRecordJson<R>(*member, object.PlaceOf(name));
    return true;
  }

  void Finish() const { object.RejectUnknown(); }

  // A record read from a JSON object; fields left out keep their initial values.
  template <typename R>
  static R ReadRecordJson(const nlohmann::json& value, const std::string& place) {
    R record{};
    ReadRecordJsonInto(value, place, record);
    return record;
  }

  // Reads the fields the object names into record; the others keep their values.
  template <typename R>
  static void ReadRecordJsonInto(const nlohmann::json& value, const std::string& place, R& record) {
    JsonFieldReader reader(value, place);
    record.Describe(reader);
    for (const char* name : RequiredJsonMembers<R>::kNames) reader.object.Require(name);
    reader.Finish();
  }

 private:
  JsonObject object;  // the object being read
};

}  // namespace Velmar::Client
