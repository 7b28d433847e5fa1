#pragma once

// The client's state in JSON, in the forms a scenario file uses: records by their LSX field
// names (RecordJson reads back with the scenario's reader), fault rules as a scenario writes
// them, and the field lists of the events the client can send, from which a form is built.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientFaults.h"
#include "ClientScenario.h"
#include "lsx/LSXFields.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

// Writes a record's fields into a JSON object: texts, numbers and bools as such, enumerations
// by their names, date-times as "2014-03-05T10:20:30" ("" for none), lists as arrays, nested
// records as objects.
class JsonFieldWriter {
 public:
  explicit JsonFieldWriter(nlohmann::ordered_json& into) : object(into) {}

  bool Attribute(const char* name, const std::string& value) { return Put(name, value); }
  bool Attribute(const char* name, int32_t value) { return Put(name, value); }
  bool Attribute(const char* name, uint64_t value) { return Put(name, value); }
  bool Attribute(const char* name, float value) { return Put(name, value); }
  bool Attribute(const char* name, bool value) { return Put(name, value); }
  bool Attribute(const char* name, const lsx::DateTimeT& value);
  bool Enum(const char* name, lsx::NameTable table, int32_t value);
  bool Element(const char* name, const std::string& value) { return Put(name, value); }
  bool ElementList(const char* name, const std::vector<std::string>& values) {
    return Put(name, values);
  }
  template <typename R>
  bool List(const char* name, std::vector<R>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (R& entry : entries) list.push_back(RecordJson(entry));
    return Put(name, list);
  }
  template <typename R>
  bool Nested(const char* name, R& record) {
    return Put(name, RecordJson(record));
  }

  template <typename R>
  static nlohmann::ordered_json RecordJson(R record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    JsonFieldWriter writer(object);
    record.Describe(writer);
    return object;
  }

 private:
  template <typename T>
  bool Put(const char* name, const T& value) {
    object[name] = value;
    return true;
  }

  nlohmann::ordered_json& object;  // the object being filled
};

template <typename R>
nlohmann::ordered_json RecordJson(const R& record) {
  return JsonFieldWriter::RecordJson(record);
}

// A rule in the form ParseFaultRule reads; members at their defaults are left out.
nlohmann::ordered_json FaultRuleJson(const FaultRule& rule);

// The fields of the record of an event element, each {"name", "type"} with "type" one of
// "text", "int32", "uint64", "float", "bool", "datetime", "enum" (with "values"), "textList",
// "list" and "record" (both with the entry's "fields"). Nothing for an element the client does
// not send.
std::optional<nlohmann::ordered_json> EventFields(std::string_view element);

// Every event the client sends: {"element", "facility", "fields"}, in the order of
// EventElements.
nlohmann::ordered_json EventCatalogue();

}  // namespace Velmar::Client
