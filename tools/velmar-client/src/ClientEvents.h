#pragma once

// The events the client can send, each with its element, the facility whose service sends it
// and its record: reading an event's fields from JSON into a plan ready to be written.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

// Appends one message element with its fields below the document's current node and moves
// back to it.
using MessageWriter = std::function<void(LSXDocument&)>;

// An event ready to be sent: its element, the facility whose service sends it, and its fields.
struct EventPlan {
  std::string element;                // the message element, for example "IGOEvent"
  int32_t facility = 0;               // the Facility whose service name is the sender
  std::optional<std::string> sender;  // a sender of its own instead of the facility's service
  MessageWriter write;                // writes the message element with the fields
};

// Prepares the event element from the fields in JSON form (LSX field names; enumerations by
// their names; see the README). Throws ScenarioError for an unknown element or a bad field.
EventPlan PrepareEvent(std::string_view element, const nlohmann::json& fields,
                       const std::string& place);

// The elements of every event the client can send, in the order of the event identifiers.
std::vector<std::string> EventElements();

}  // namespace Velmar::Client
