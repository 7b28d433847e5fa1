#include "ClientStateJson.h"

#include <functional>

#include "lsx/LSXRecordList.h"

namespace Velmar::Client {

bool JsonFieldWriter::Attribute(const char* name, const lsx::DateTimeT& value) {
  return Put(name, value.wYear == 0 ? std::string() : lsx::FormatDateTime(value));
}

bool JsonFieldWriter::Enum(const char* name, lsx::NameTable table, int32_t value) {
  return Put(name, std::string(lsx::EnumName(table, value)));
}

namespace {

// Lists a record's fields with their types.
class FieldSchemaWriter {
 public:
  explicit FieldSchemaWriter(nlohmann::ordered_json& into) : fields(into) {}

  bool Attribute(const char* name, const std::string&) { return Add(name, "text"); }
  bool Attribute(const char* name, int32_t) { return Add(name, "int32"); }
  bool Attribute(const char* name, uint64_t) { return Add(name, "uint64"); }
  bool Attribute(const char* name, float) { return Add(name, "float"); }
  bool Attribute(const char* name, bool) { return Add(name, "bool"); }
  bool Attribute(const char* name, const lsx::DateTimeT&) { return Add(name, "datetime"); }
  bool Enum(const char* name, lsx::NameTable table, int32_t) {
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (const char* value : table) {
      if (value != nullptr && *value != '\0') values.push_back(value);
    }
    Add(name, "enum");
    fields.back()["values"] = values;
    return true;
  }
  bool Element(const char* name, const std::string&) { return Add(name, "text"); }
  bool ElementList(const char* name, const std::vector<std::string>&) {
    return Add(name, "textList");
  }
  template <typename R>
  bool List(const char* name, std::vector<R>&) {
    Add(name, "list");
    fields.back()["fields"] = Of<R>();
    return true;
  }
  template <typename R>
  bool Nested(const char* name, R&) {
    Add(name, "record");
    fields.back()["fields"] = Of<R>();
    return true;
  }

  template <typename R>
  static nlohmann::ordered_json Of() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    FieldSchemaWriter writer(list);
    R record{};
    record.Describe(writer);
    return list;
  }

 private:
  bool Add(const char* name, const char* type) {
    fields.push_back({{"name", name}, {"type", type}});
    return true;
  }

  nlohmann::ordered_json& fields;  // the list being filled
};

}  // namespace

nlohmann::ordered_json FaultRuleJson(const FaultRule& rule) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["request"] = rule.request;
  if (rule.times > 0) object["times"] = rule.times;
  if (rule.delayMs > 0) object["delayMs"] = rule.delayMs;
  if (rule.silent) object["silent"] = true;
  if (rule.errorCode) {
    nlohmann::ordered_json error = {{"code", ResultCodeName(*rule.errorCode)}};
    if (!rule.errorDescription.empty()) error["description"] = rule.errorDescription;
    object["error"] = error;
  }
  if (rule.sender) object["sender"] = *rule.sender;
  if (rule.element) object["element"] = *rule.element;
  if (rule.replace) object["replace"] = NoiseName(*rule.replace);
  if (!rule.precede.empty()) {
    nlohmann::ordered_json precede = nlohmann::ordered_json::array();
    for (const Noise noise : rule.precede) precede.push_back(NoiseName(noise));
    object["precede"] = precede;
  }
  const FaultRule defaults;
  if (rule.splitBytes > 0) object["splitBytes"] = rule.splitBytes;
  if (rule.splitPauseMs != defaults.splitPauseMs) object["splitPauseMs"] = rule.splitPauseMs;
  if (rule.merge > 0) object["merge"] = rule.merge;
  if (rule.mergeWaitMs != defaults.mergeWaitMs) object["mergeWaitMs"] = rule.mergeWaitMs;
  if (rule.close) object["close"] = true;
  if (rule.closeAfterBytes > 0) object["closeAfterBytes"] = rule.closeAfterBytes;
  return object;
}

std::optional<nlohmann::ordered_json> EventFields(std::string_view element) {
  std::optional<nlohmann::ordered_json> fields;
  lsx::EventRecords::ForEach([&]<typename R>() {
    if (!fields && element == R::kElementName) fields = FieldSchemaWriter::Of<R>();
  });
  return fields;
}

nlohmann::ordered_json EventCatalogue() {
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (const std::string& element : EventElements()) {
    const EventPlan plan = PrepareEvent(element, nlohmann::json::object(), "");
    nlohmann::ordered_json event;
    event["element"] = element;
    event["facility"] = plan.sender ? std::string() : std::string(FacilityName(plan.facility));
    if (plan.sender) event["sender"] = *plan.sender;
    event["fields"] = EventFields(element).value_or(nlohmann::ordered_json::array());
    events.push_back(event);
  }
  return events;
}

}  // namespace Velmar::Client
