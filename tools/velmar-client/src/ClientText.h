#pragma once

// Small text helpers of the client: excerpts for log lines and one-line trace output.

#include <string>
#include <string_view>

namespace Velmar::Client {

// At most limit characters of text for a log line, control characters and bytes outside
// printable ASCII written as \n, \r, \t or \xNN, "..." appended when cut.
std::string Excerpt(std::string_view text, std::size_t limit = 120);

// The whole text on one line, never cut, for the trace: control characters and the backslash
// escaped as Excerpt does, UTF-8 sequences kept as they are, and bytes that are no part of a
// well-formed UTF-8 sequence written as \xNN, so that the line is UTF-8 whatever the text.
std::string OneLine(std::string_view text);

}  // namespace Velmar::Client
