/*
 * Converts date-times and lists of texts from JSON for a record's Describe; an absent member
 * returns false and leaves out untouched.
 */
#include "ClientRecordJson.h"

namespace Velmar::Client {

bool JsonFieldReader::Attribute(const char* name, lsx::DateTimeT& out) {
  std::string text;
  if (!object.Text(name, text)) return false;
  lsx::DateTimeT value;
  // An empty text skips the scan, and out is assigned only after the check has passed.
  if (!text.empty() && lsx::ScanDateTime(text.c_str(), value) < 6) {
    throw ScenarioError(object.PlaceOf(name),
                        "expected a date and time such as \"2014-03-05T10:20:30\", or \"\" for "
                        "none, found \"" +
                            text + "\"");
  }
  out = value;
  return true;
}

bool JsonFieldReader::ElementList(const char* name, std::vector<std::string>& out) {
  const nlohmann::json* member = object.Find(name);
  if (member == nullptr) return false;
  const std::string place = object.PlaceOf(name);
  const nlohmann::json& list = JsonArray(*member, place);
  // Cleared only once the member is known to be an array, so [] gives an empty list.
  out.clear();
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back(JsonText(list[i], ElementPlace(place, i)));
  return true;
}

}  // namespace Velmar::Client
