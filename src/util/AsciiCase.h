#pragma once

// Letter case in ASCII only, the same on every platform and in every locale. The words compared
// this way are protocol and configuration words (an LSX namespace, a "true" or "false", a header
// of the console's HTTP requests, a key of the installation record, a file name on POSIX), never
// text in a language.

#include <cstddef>
#include <string_view>

namespace Velmar {

// c with A-Z made a-z; every other byte, those above 0x7F included, unchanged.
constexpr char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are equal once both are folded with FoldAsciiCase.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace Velmar
