#include "ClientEvents.h"

#include "ClientJson.h"
#include "ClientRecordJson.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXRecordList.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Client {

namespace {

// The sender of the Challenge is no facility's service.
constexpr int32_t kChallengeFacility = -1;

struct EventKind {
  const char* element;  // the message element
  int32_t facility;     // the Facility whose service sends it; kChallengeFacility for Challenge
  EventPlan (*prepare)(const EventKind& kind, const nlohmann::json& fields,
                       const std::string& place);
};

template <typename R>
EventPlan PrepareRecord(const EventKind& kind, const nlohmann::json& fields,
                        const std::string& place) {
  const R record = JsonFieldReader::ReadRecordJson<R>(fields, place);
  EventPlan plan;
  plan.element = kind.element;
  plan.facility = kind.facility < 0 ? 0 : kind.facility;
  if (kind.facility == kChallengeFacility) plan.sender = "KZLS";
  // Each write works on a copy: writing may reset an enumeration outside its table, and one
  // plan serves many sessions at once.
  plan.write = [record](LSXDocument& document) {
    R copy = record;
    lsx::Write(document, copy);
  };
  return plan;
}

// The events of the catalogue, by event identifier, and the Challenge.
const std::vector<EventKind>& EventKinds() {
  static const std::vector<EventKind> kinds = [] {
    std::vector<EventKind> list;
    lsx::EventCatalogue::ForEach([&list]<typename E>() {
      using R = typename E::Record;
      list.push_back({R::kElementName, static_cast<int32_t>(E::kFacility), PrepareRecord<R>});
    });
    list.push_back(
        {lsx::ChallengeT::kElementName, kChallengeFacility, PrepareRecord<lsx::ChallengeT>});
    return list;
  }();
  return kinds;
}

}  // namespace

EventPlan PrepareEvent(std::string_view element, const nlohmann::json& fields,
                       const std::string& place) {
  for (const EventKind& kind : EventKinds()) {
    if (element == kind.element) return kind.prepare(kind, fields, place);
  }
  std::string known;
  for (const EventKind& kind : EventKinds())
    known += (known.empty() ? "" : ", ") + std::string(kind.element);
  throw ScenarioError(
      place.empty() ? "/" : place,
      "the client sends no event <" + std::string(element) + "> (it sends " + known + ")");
}

std::vector<std::string> EventElements() {
  std::vector<std::string> elements;
  for (const EventKind& kind : EventKinds()) elements.emplace_back(kind.element);
  return elements;
}

}  // namespace Velmar::Client
