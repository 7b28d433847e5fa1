#include "ClientRecordJson.h"

#include <chrono>

namespace Velmar::Client {

bool JsonFieldReader::Attribute(const char* name, lsx::DateTimeT& out) {
  std::string text;
  if (!object.Text(name, text)) return false;
  lsx::DateTimeT value;
  if (!text.empty()) {
    // Exactly the form the client writes: a text with fewer fields, or more after them, would
    // be written back otherwise.
    lsx::ScanDateTime(text.c_str(), value);
    if (lsx::FormatDateTime(value) != text) {
      throw ScenarioError(object.PlaceOf(name),
                          "expected a date and time such as \"2014-03-05T10:20:30\", or \"\" for "
                          "none, found \"" +
                              text + "\"");
    }
    const std::chrono::year_month_day date{std::chrono::year(value.wYear),
                                           std::chrono::month(value.wMonth),
                                           std::chrono::day(value.wDay)};
    if (value.wYear == 0 || !date.ok() || value.wHour > 23 || value.wMinute > 59 ||
        value.wSecond > 59) {
      throw ScenarioError(object.PlaceOf(name),
                          "expected a date and time that exists, found \"" + text + "\"");
    }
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
