// The substitute client's readers of JSON written by people: scenario files and the bodies of
// console calls (an event to send, a fault rule). Any text is either read or refused with a
// ScenarioError that says where; nothing else escapes. What is read writes back in the same
// form and reads again to the same thing: a fault rule to an equal rule, a scenario's records
// and rules to equal ones, an event to the same element and document.
//
// Input: a selector byte (scenario, event body, fault rule), then the JSON text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ClientEvents.h"
#include "ClientFaults.h"
#include "ClientJson.h"
#include "ClientScenario.h"
#include "ClientStateJson.h"
#include "FuzzCheck.h"
#include "lsx/LSXDocument.h"

namespace {

using namespace Velmar;
using namespace Velmar::Client;

using Velmar::Fuzz::Check;

// The document an event plan writes, printed.
std::string EventText(const EventPlan& plan) {
  const auto document = std::make_unique<LSXDocument>();
  document->AddChild("LSX");
  plan.write(*document);
  document->MoveToRoot();
  std::string text;
  document->Print(text);
  return text;
}

void ReadScenario(std::string_view text) {
  Velmar::Client::Scenario scenario;
  try {
    scenario = ParseScenario(text);
  } catch (const ScenarioError& problem) {
    Check(!problem.Problem().empty(), "a refusal says what is wrong");
    return;
  }
  // The parts the console shows read back through the scenario's reader.
  nlohmann::ordered_json again;
  again["profile"] = RecordJson(scenario.profile);
  again["settings"] = RecordJson(scenario.settings);
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  for (const FaultRule& rule : scenario.faults) rules.push_back(FaultRuleJson(rule));
  again["faults"] = rules;
  const Velmar::Client::Scenario read = ParseScenarioJson(nlohmann::json::parse(again.dump()));
  Check(read.profile == scenario.profile, "the profile reads back");
  Check(read.settings == scenario.settings, "the settings read back");
  Check(read.faults.size() == scenario.faults.size(), "every fault rule reads back");
  for (std::size_t i = 0; i < read.faults.size(); ++i) {
    Check(FaultRuleJson(read.faults[i]) == FaultRuleJson(scenario.faults[i]),
          "a fault rule reads back the same");
  }
}

void EventBody(std::string_view text) {
  EventPlan plan;
  try {
    const nlohmann::json body = ParseJsonText(text);
    JsonObject object(body, "");
    std::string element;
    if (!object.Text("element", element)) return;
    const nlohmann::json* fields = object.Find("fields");
    plan = PrepareEvent(element, fields ? *fields : nlohmann::json::object(),
                        fields ? "/fields" : "/element");
  } catch (const ScenarioError&) {
    return;
  }
  Check(!plan.element.empty() && plan.write != nullptr, "a prepared event writes an element");
  const std::string first = EventText(plan);
  Check(first.find("<" + plan.element) != std::string::npos, "the event writes its element");
  Check(EventText(plan) == first, "an event writes the same document every time");
}

void FaultBody(std::string_view text) {
  FaultRule rule;
  try {
    rule = ParseFaultRule(ParseJsonText(text), "");
  } catch (const ScenarioError&) {
    return;
  }
  const nlohmann::ordered_json written = FaultRuleJson(rule);
  const FaultRule again = ParseFaultRule(nlohmann::json::parse(written.dump()), "");
  Check(FaultRuleJson(again) == written, "a fault rule reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      ReadScenario(text);
      break;
    case 1:
      EventBody(text);
      break;
    default:
      FaultBody(text);
      break;
  }
  return 0;
}
