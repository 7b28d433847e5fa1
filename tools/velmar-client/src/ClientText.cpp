#include "ClientText.h"

#include <cstdio>

namespace Velmar::Client {

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (c < 0x20 || c >= 0x7F) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
    out += hex;
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    AppendEscaped(out, static_cast<unsigned char>(text[i]));
  }
  if (text.size() > limit) out += "...";
  return out;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendEscaped(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace Velmar::Client
