// The ASCII case fold every layer compares protocol words with.

#include <gtest/gtest.h>

#include <string_view>

#include "util/AsciiCase.h"

namespace Velmar {
namespace {

TEST(AsciiCaseTest, OnlyTheLettersAToZFold) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  } const cases[] = {
      {"true", "TRUE", true},
      {"lsx", "LsX", true},
      {"AZaz", "azAZ", true},
      {"", "", true},
      {"true", "true ", false},  // lengths differ
      {"true", "tru", false},
      // A view that ends inside the same bytes: only its length tells it from the longer one.
      {"true", std::string_view("true", 3), false},
      {"false", "true!", false},
      // Neighbours of the letters differ from the letters in the bit a naive fold sets.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Bytes above 0x7F compare exactly: no Latin-1 or UTF-8 letters fold.
      {"\xC4", "\xE4", false},
      {"\xC3\x84", "\xC3\xA4", false},
      {"\xC4", "\xC4", true},
      // An embedded NUL is a byte like any other.
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << '"' << c.a << "\" / \"" << c.b << '"';
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << "reversed: " << c.a << " / " << c.b;
  }
}

TEST(AsciiCaseTest, FoldingMapsEachUpperCaseLetterToItsLowerCaseOne) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : byte;
    EXPECT_EQ(FoldAsciiCase(byte), expected) << "byte " << c;
  }
}

}  // namespace
}  // namespace Velmar
