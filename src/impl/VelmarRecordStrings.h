#pragma once

// The texts behind a record handed to the caller: a profile (GetProfileSync) or the settings
// (GetSettingsSync). Owned by the resource map; the texts stay valid until the handle is
// destroyed.

#include <deque>
#include <string>

namespace Velmar {

class RecordStrings {
 public:
  // Appends a copy of text and returns it. Appending never moves the copies handed out before.
  const char* Append(const std::string& text) {
    strings.push_back(text);
    return strings.back().c_str();
  }

 private:
  std::deque<std::string> strings;  // a deque, so that earlier copies keep their addresses
};

}  // namespace Velmar
