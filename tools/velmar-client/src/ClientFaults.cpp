#include "ClientFaults.h"

#include <cstdio>
#include <cstdlib>

#include "ClientEvents.h"
#include "ClientJson.h"
#include "impl/VelmarErrorTable.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

namespace {

// In the order of the Noise enumerators: ParseNoise casts a position in this array to Noise, and
// NoiseName indexes it with the enumerator.
constexpr const char* kNoiseNames[] = {"unreadable", "garbage", "empty"};

Noise ParseNoise(const nlohmann::json& value, const std::string& place) {
  return static_cast<Noise>(JsonEnum(value, place, kNoiseNames, "frame kind"));
}

FloodPlan ParseFlood(const nlohmann::json& value, const std::string& place) {
  JsonObject object(value, place);
  FloodPlan flood;
  object.Text("event", flood.event);
  const nlohmann::json* fields = object.Find("fields");
  if (fields != nullptr) flood.fields = *fields;
  // Read once here, so that a mistake in the event shows when the rule is read.
  PrepareEvent(flood.event, flood.fields,
               fields != nullptr ? object.PlaceOf("fields") : object.PlaceOf("event"));
  object.U32("durationMs", flood.durationMs);
  object.U32("count", flood.count);
  if (flood.durationMs == 0 && flood.count == 0) {
    throw ScenarioError(place, "a flood needs \"durationMs\" or \"count\" (or both)");
  }
  object.RejectUnknown();
  return flood;
}

}  // namespace

const char* NoiseName(Noise noise) { return kNoiseNames[static_cast<int>(noise)]; }

std::span<const char* const> RequestElements() {
  static constexpr const char* kElements[] = {
      lsx::ChallengeResponseT::kElementName, lsx::GetConfigT::kElementName,
      lsx::GetSettingT::kElementName,        lsx::GetSettingsT::kElementName,
      lsx::GetGameInfoT::kElementName,       lsx::GetProfileT::kElementName,
      lsx::SetPresenceT::kElementName,       lsx::GrantAchievementT::kElementName,
      lsx::QueryAchievementsT::kElementName,
  };
  return kElements;
}

std::string JsonRequestElement(const nlohmann::json& value, const std::string& place,
                               std::string_view other) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text == other) return text;
    for (const char* element : RequestElements()) {
      if (text == element) return text;
    }
  }
  std::string known;
  for (const char* element : RequestElements()) {
    known += known.empty() ? "" : ", ";
    known += element;
  }
  throw ScenarioError(place, "expected \"" + std::string(other) + "\" or a request element (" +
                                 known + "), found " + DescribeJson(value));
}

VelmarErrorT ParseResultCode(const nlohmann::json& value, const std::string& place) {
  if (value.is_number_integer()) {
    // Non-negative numbers may use the full 32-bit pattern, so 4294967295 and -1 give the same
    // code. Numbers outside both ranges fall through to the throw at the end.
    if (value.is_number_unsigned()) {
      const uint64_t number = value.get<uint64_t>();
      if (number <= 0xFFFFFFFFu) return static_cast<VelmarErrorT>(static_cast<uint32_t>(number));
    } else {
      const int64_t number = value.get<int64_t>();
      if (number >= INT32_MIN && number <= INT32_MAX) return static_cast<VelmarErrorT>(number);
    }
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // At most ten characters means at most eight digits after the prefix, so the value fits 32
    // bits.
    if (text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
      char* end = nullptr;
      const unsigned long number = std::strtoul(text.c_str() + 2, &end, 16);
      // The parse must have used the whole text. "0x12G" stops at the G, matches no name below and
      // is refused.
      if (end != nullptr && *end == '\0') {
        return static_cast<VelmarErrorT>(static_cast<uint32_t>(number));
      }
    }
    for (const ErrorRecord& record : ErrorTable()) {
      if (text == record.name) return record.code;
    }
  }
  throw ScenarioError(place,
                      "expected a result code (a number, \"0x\" and hexadecimal digits, or a name "
                      "such as \"VELMAR_ERROR_NOT_FOUND\"), found " +
                          DescribeJson(value));
}

std::string ResultCodeDescription(VelmarErrorT code) {
  for (const ErrorRecord& record : ErrorTable()) {
    if (record.code == code) return record.description;
  }
  return {};
}

std::string ResultCodeName(VelmarErrorT code) {
  for (const ErrorRecord& record : ErrorTable()) {
    if (record.code == code) return record.name;
  }
  // Room for "0x", eight digits and the terminator; a code of -1 prints as 0xFFFFFFFF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

std::string DescribeFaultRule(const FaultRule& rule) {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (rule.delayMs > 0) add("delay " + std::to_string(rule.delayMs) + " ms");
  if (rule.silent) add("no answer");
  if (rule.errorCode) add("error " + ResultCodeName(*rule.errorCode));
  if (rule.sender) add("sender \"" + *rule.sender + "\"");
  if (rule.element) add("element <" + *rule.element + ">");
  if (rule.replace) add(std::string("replaced by a frame: ") + NoiseName(*rule.replace));
  for (const Noise noise : rule.precede)
    add(std::string("preceded by a frame: ") + NoiseName(noise));
  if (rule.splitBytes > 0) add("split in pieces of " + std::to_string(rule.splitBytes) + " bytes");
  if (rule.merge > 0) add("merged with the next " + std::to_string(rule.merge - 1) + " documents");
  if (rule.close) {
    add(rule.closeAfterBytes > 0
            ? "connection closed after " + std::to_string(rule.closeAfterBytes) + " bytes"
            : "connection closed");
  }
  if (rule.flood) {
    std::string flood = "then a flood of <" + rule.flood->event + ">";
    if (rule.flood->durationMs > 0)
      flood += " for " + std::to_string(rule.flood->durationMs) + " ms";
    if (rule.flood->count > 0)
      flood += " of at most " + std::to_string(rule.flood->count) + " events";
    add(flood);
  }
  return text.empty() ? "no change" : text;
}

FaultRule ParseFaultRule(const nlohmann::json& value, const std::string& place) {
  JsonObject object(value, place);
  FaultRule rule;
  if (const nlohmann::json* request = object.Find("request")) {
    rule.request = JsonRequestElement(*request, object.PlaceOf("request"), "*");
  }
  if (const nlohmann::json* times = object.Find("times")) {
    rule.times = static_cast<int32_t>(JsonU32(*times, object.PlaceOf("times")));
    if (rule.times <= 0) {
      throw ScenarioError(object.PlaceOf("times"),
                          "expected a positive count (leave it out for every request)");
    }
  }
  object.U32("delayMs", rule.delayMs);
  object.Bool("silent", rule.silent);
  if (const nlohmann::json* error = object.Find("error")) {
    const std::string errorPlace = object.PlaceOf("error");
    if (error->is_object()) {
      JsonObject errorObject(*error, errorPlace);
      rule.errorCode = ParseResultCode(errorObject.Require("code"), errorObject.PlaceOf("code"));
      errorObject.Text("description", rule.errorDescription);
      errorObject.RejectUnknown();
    } else {
      rule.errorCode = ParseResultCode(*error, errorPlace);
    }
  }
  std::string text;
  if (object.Text("sender", text)) rule.sender = text;
  if (object.Text("element", text)) {
    if (text.empty()) throw ScenarioError(object.PlaceOf("element"), "expected an element name");
    rule.element = text;
  }
  if (const nlohmann::json* replace = object.Find("replace")) {
    rule.replace = ParseNoise(*replace, object.PlaceOf("replace"));
  }
  if (const nlohmann::json* precede = object.Find("precede")) {
    const std::string precedePlace = object.PlaceOf("precede");
    if (precede->is_string()) {
      rule.precede.push_back(ParseNoise(*precede, precedePlace));
    } else {
      const nlohmann::json& list = JsonArray(*precede, precedePlace);
      for (std::size_t i = 0; i < list.size(); ++i) {
        rule.precede.push_back(ParseNoise(list[i], ElementPlace(precedePlace, i)));
      }
    }
  }
  if (object.U32("splitBytes", rule.splitBytes) && rule.splitBytes == 0) {
    throw ScenarioError(object.PlaceOf("splitBytes"), "expected at least 1 byte per piece");
  }
  object.U32("splitPauseMs", rule.splitPauseMs);
  if (object.U32("merge", rule.merge) && rule.merge < 2) {
    throw ScenarioError(object.PlaceOf("merge"),
                        "expected the number of documents to send in one write, at least 2");
  }
  object.U32("mergeWaitMs", rule.mergeWaitMs);
  object.Bool("close", rule.close);
  if (object.U32("closeAfterBytes", rule.closeAfterBytes)) rule.close = true;
  if (const nlohmann::json* flood = object.Find("flood")) {
    rule.flood = ParseFlood(*flood, object.PlaceOf("flood"));
  }
  object.RejectUnknown();
  return rule;
}

uint64_t FaultBook::Add(FaultRule rule) {
  std::lock_guard<std::mutex> guard(lock);
  rules.push_back(std::move(rule));
  numbers.push_back(nextNumber);
  return nextNumber++;
}

void FaultBook::Clear() {
  std::lock_guard<std::mutex> guard(lock);
  rules.clear();
  numbers.clear();
}

void FaultBook::Replace(std::vector<FaultRule> newRules) {
  std::lock_guard<std::mutex> guard(lock);
  rules = std::move(newRules);
  numbers.clear();
  for (std::size_t i = 0; i < rules.size(); ++i) numbers.push_back(nextNumber++);
}

bool FaultBook::Remove(uint64_t number) {
  std::lock_guard<std::mutex> guard(lock);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != number) continue;
    rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

std::vector<NumberedFaultRule> FaultBook::Rules() const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<NumberedFaultRule> all;
  for (std::size_t i = 0; i < rules.size(); ++i) all.push_back({numbers[i], rules[i]});
  return all;
}

std::optional<FaultRule> FaultBook::Take(std::string_view element) {
  std::lock_guard<std::mutex> guard(lock);
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->request != "*" && it->request != element) continue;
    FaultRule taken = *it;
    if (it->times > 0 && --it->times == 0) {
      numbers.erase(numbers.begin() + (it - rules.begin()));
      rules.erase(it);
    }
    return taken;
  }
  return std::nullopt;
}

std::size_t FaultBook::Count() const {
  std::lock_guard<std::mutex> guard(lock);
  return rules.size();
}

}  // namespace Velmar::Client
