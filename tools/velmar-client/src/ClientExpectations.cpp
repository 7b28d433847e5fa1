#include "ClientExpectations.h"

#include <algorithm>

#include "ClientFaults.h"
#include "ClientJson.h"
#include "ClientText.h"
#include "ClientTraffic.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"

namespace Velmar::Client {

namespace {

constexpr const char* kAnsweredNames[] = {"success", "error", "any"};

Expectation ParseExpectation(const nlohmann::json& value, const std::string& place) {
  JsonObject object(value, place);
  Expectation expectation;
  JsonText(object.Require("name"), object.PlaceOf("name"));
  object.Text("name", expectation.name);
  expectation.element =
      JsonRequestElement(object.Require("element"), object.PlaceOf("element"), "ChallengeResponse");
  if (const nlohmann::json* attributes = object.Find("attributes")) {
    JsonObject members(*attributes, object.PlaceOf("attributes"));
    for (const auto& [key, text] : attributes->items()) {
      const std::string memberPlace = members.PlaceOf(key);
      // A number stands for its decimal digits, as the attribute holds it.
      expectation.attributes[key] =
          text.is_number_integer() ? text.dump() : JsonText(text, memberPlace);
    }
  }
  object.U32("min", expectation.min);
  uint32_t number = 0;
  if (object.U32("max", number)) expectation.max = number;
  if (expectation.max && expectation.min > *expectation.max) {
    // A "max" alone below the default "min" of 1 asks for at most that many.
    if (object.Find("min") != nullptr) {
      throw ScenarioError(object.PlaceOf("min"), "\"min\" (" + std::to_string(expectation.min) +
                                                     ") is above \"max\" (" +
                                                     std::to_string(*expectation.max) + ")");
    }
    expectation.min = 0;
  }
  if (object.U32("within_ms", number)) expectation.withinMs = number;
  int32_t answered = 0;
  if (object.Enum("answered", answered, kAnsweredNames, "answer kind")) {
    expectation.answered = static_cast<Answered>(answered);
  }
  object.RejectUnknown();
  return expectation;
}

std::string Condition(const Expectation& e) {
  std::string count;
  if (e.max && *e.max == 0) {
    count = "no";
  } else if (e.max && e.min == *e.max) {
    count = "exactly " + std::to_string(e.min);
  } else if (e.max) {
    count = e.min == 0 ? "at most " + std::to_string(*e.max)
                       : "from " + std::to_string(e.min) + " to " + std::to_string(*e.max);
  } else {
    count = "at least " + std::to_string(e.min);
  }
  std::string text = count + " <" + e.element;
  for (const auto& [key, value] : e.attributes) text += " " + key + "=\"" + value + "\"";
  text += ">";
  if (e.withinMs) text += " within " + std::to_string(*e.withinMs) + " ms of the connection";
  if (e.answered)
    text += std::string(", answered ") + kAnsweredNames[static_cast<int>(*e.answered)];
  return text;
}

}  // namespace

ExpectationSet ParseExpectations(std::string_view text) {
  const nlohmann::json value = ParseJsonText(text);
  JsonObject object(value, "");
  ExpectationSet set;
  const std::string place = object.PlaceOf("expectations");
  const nlohmann::json& list = JsonArray(object.Require("expectations"), place);
  for (std::size_t i = 0; i < list.size(); ++i) {
    set.expectations.push_back(ParseExpectation(list[i], ElementPlace(place, i)));
  }
  object.Bool("clean_close", set.cleanClose);
  object.RejectUnknown();
  return set;
}

std::optional<ExpectationSet> LoadExpectationFile(const std::string& path, std::string* error) {
  const std::optional<std::string> text = ReadJsonFile(path, "expectation", error);
  if (!text) return std::nullopt;
  try {
    return ParseExpectations(*text);
  } catch (const ScenarioError& mistake) {
    if (error) *error = path + ": " + mistake.what();
    return std::nullopt;
  }
}

bool ExpectationReport::AllMet() const {
  return std::all_of(outcomes.begin(), outcomes.end(),
                     [](const ExpectationOutcome& outcome) { return outcome.met; });
}

std::string ExpectationReport::Text() const {
  std::string text;
  std::size_t met = 0;
  for (const ExpectationOutcome& outcome : outcomes) {
    met += outcome.met ? 1 : 0;
    text += "expectation \"" + outcome.name + "\": " + (outcome.met ? "met" : "NOT MET") + ": " +
            outcome.verdict + "\n";
    for (const DecidingDocument& document : outcome.deciding) {
      text += "  session " + std::to_string(document.session);
      if (!document.xml.empty()) {
        text += " +" + std::to_string(document.offsetMs) + " ms, answered " + document.answer +
                ": " + Excerpt(document.xml, 300);
      } else {
        text += ": " + document.answer;
      }
      text += "\n";
    }
  }
  text +=
      "expectations: " + std::to_string(met) + " of " + std::to_string(outcomes.size()) + " met\n";
  return text;
}

nlohmann::ordered_json ExpectationReport::Json() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ExpectationOutcome& outcome : outcomes) {
    nlohmann::ordered_json deciding = nlohmann::ordered_json::array();
    for (const DecidingDocument& document : outcome.deciding) {
      deciding.push_back({{"session", document.session},
                          {"offsetMs", document.offsetMs},
                          {"xml", document.xml},
                          {"answer", document.answer}});
    }
    list.push_back({{"name", outcome.name},
                    {"met", outcome.met},
                    {"count", outcome.count},
                    {"condition", outcome.condition},
                    {"verdict", outcome.verdict},
                    {"deciding", std::move(deciding)}});
  }
  return {{"met", AllMet()}, {"expectations", std::move(list)}};
}

struct ExpectationWatch::Seen {
  uint32_t session = 0;
  uint64_t offsetMs = 0;
  std::string element;
  std::map<std::string, std::string> attributes;  // those some expectation names
  std::string xml;
  std::optional<Answered> answer;  // kSuccess or kError once answered
};

ExpectationWatch::ExpectationWatch(ExpectationSet expectations)
    : set(std::move(expectations)), reader(std::make_unique<LSXDocument>()) {}

ExpectationWatch::~ExpectationWatch() = default;

void ExpectationWatch::OnSessionChanged(uint32_t session) { clock.Begin(session); }

void ExpectationWatch::OnDocument(uint32_t session, Direction direction, const std::string& text) {
  const uint64_t offset = clock.OffsetMs(session);
  std::lock_guard<std::mutex> guard(lock);
  // ReadDocumentHeader leaves the reader on the message element.
  const DocumentHeader header = ReadDocumentHeader(*reader, text);
  if (direction == Direction::kSent) {
    if (header.kind != lsx::kResponseKind || !header.hasId) return;
    const auto found = waiting.find({session, header.id});
    if (found == waiting.end()) return;
    const char* code =
        header.element == "ErrorSuccess" ? reader->FindAttributeValue("Code") : nullptr;
    const bool failed = code != nullptr && std::string_view(code) != "0";
    seen[found->second].answer = failed ? Answered::kError : Answered::kSuccess;
    waiting.erase(found);
    return;
  }
  if (header.kind != lsx::kRequestKind) return;
  Seen request;
  bool named = false;
  for (const Expectation& expectation : set.expectations) {
    if (expectation.element != header.element) continue;
    named = true;
    for (const auto& entry : expectation.attributes) {
      if (const char* value = reader->FindAttributeValue(entry.first.c_str())) {
        request.attributes[entry.first] = value;
      }
    }
  }
  if (!named) return;
  request.session = session;
  request.offsetMs = offset;
  request.element = header.element;
  request.xml = text;
  if (header.hasId) waiting[{session, header.id}] = seen.size();
  seen.push_back(std::move(request));
}

ExpectationReport ExpectationWatch::Evaluate(const std::vector<SessionInfo>& sessions) const {
  ExpectationReport report;
  std::lock_guard<std::mutex> guard(lock);
  const auto answerName = [](const Seen& request) -> std::string {
    return request.answer ? kAnsweredNames[static_cast<int>(*request.answer)] : "none";
  };
  for (const Expectation& expectation : set.expectations) {
    std::vector<const Seen*> matching;
    for (const Seen& request : seen) {
      if (request.element != expectation.element) continue;
      const bool attributesMatch = std::all_of(
          expectation.attributes.begin(), expectation.attributes.end(), [&](const auto& entry) {
            const auto found = request.attributes.find(entry.first);
            return found != request.attributes.end() && found->second == entry.second;
          });
      if (!attributesMatch) continue;
      if (expectation.withinMs && request.offsetMs > *expectation.withinMs) continue;
      if (expectation.answered && (!request.answer || (*expectation.answered != Answered::kAny &&
                                                       *request.answer != *expectation.answered))) {
        continue;
      }
      matching.push_back(&request);
    }
    ExpectationOutcome outcome;
    outcome.name = expectation.name;
    outcome.count = matching.size();
    outcome.condition = Condition(expectation);
    const bool tooFew = outcome.count < expectation.min;
    const bool tooMany = expectation.max && outcome.count > *expectation.max;
    outcome.met = !tooFew && !tooMany;
    outcome.verdict = std::to_string(outcome.count) + " matching, asked " + outcome.condition;
    // Too many: the documents past the limit decided it; otherwise those that counted.
    const std::size_t first = tooMany ? *expectation.max : 0;
    for (std::size_t i = first; i < matching.size() && outcome.deciding.size() < kDecidingShown;
         ++i) {
      const Seen& request = *matching[i];
      outcome.deciding.push_back(
          {request.session, request.offsetMs, request.xml, answerName(request)});
    }
    report.outcomes.push_back(std::move(outcome));
  }
  if (set.cleanClose) {
    ExpectationOutcome outcome;
    outcome.name = "clean_close";
    outcome.condition = "every session closed by the game itself";
    std::size_t clean = 0;
    for (const SessionInfo& session : sessions) {
      if (session.state == SessionState::kEnded && session.closedByPeer) {
        ++clean;
        continue;
      }
      outcome.deciding.push_back(
          {session.id, 0, "",
           session.state != SessionState::kEnded
               ? "still open"
               : "ended without the game closing it (the client closed it, or a receive failed)"});
    }
    outcome.count = clean;
    outcome.met = !sessions.empty() && clean == sessions.size();
    outcome.verdict = sessions.empty()
                          ? "no session connected"
                          : std::to_string(clean) + " of " + std::to_string(sessions.size()) +
                                " sessions closed by the game";
    report.outcomes.push_back(std::move(outcome));
  }
  return report;
}

}  // namespace Velmar::Client
