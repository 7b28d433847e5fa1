#pragma once

// Small text helpers of the client: excerpts for log lines and one-line trace output.

#include <string>
#include <string_view>

namespace Velmar::Client {

// At most limit characters of text for a log line, control characters and bytes outside
// printable ASCII written as \n, \r, \t or \xNN, "..." appended when cut.
std::string Excerpt(std::string_view text, std::size_t limit = 120);

// The whole text on one line, escaped as Excerpt does, never cut.
std::string OneLine(std::string_view text);

}  // namespace Velmar::Client
