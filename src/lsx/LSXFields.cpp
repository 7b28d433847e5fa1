#include "lsx/LSXFields.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "util/AsciiCase.h"

namespace lsx {
namespace {

// The blanks scanf skips before a number (isspace in the C locale).
bool IsScanBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips blanks, one sign and the decimal digits after it, as scanf does for an integer
// conversion, and advances s past them. False, leaving s, when no digit follows or the
// magnitude does not fit in 64 bits.
bool ScanMagnitude(const char*& s, bool& negative, uint64_t& magnitude) {
  const char* p = s;
  while (IsScanBlank(*p)) ++p;
  negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return false;
  if (std::from_chars(digits, p, magnitude).ec != std::errc()) return false;
  s = p;
  return true;
}

// A namespace declaration: the attribute "xmlns" or one named "xmlns:" and a prefix.
bool IsNamespaceDeclaration(const char* name) {
  return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

}  // namespace

bool ScanInt32(const char* text, int32_t& out) {
  if (text == nullptr) return false;
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ScanMagnitude(text, negative, magnitude)) return false;
  if (negative) {
    if (magnitude > uint64_t{0x80000000u}) return false;
    out = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > uint64_t{0x7FFFFFFFu}) return false;
    out = static_cast<int32_t>(magnitude);
  }
  return true;
}

bool ScanUInt64(const char* text, uint64_t& out) {
  if (text == nullptr) return false;
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ScanMagnitude(text, negative, magnitude)) return false;
  out = negative ? uint64_t{0} - magnitude : magnitude;
  return true;
}

bool ScanFloat(const char* text, float& out) {
  if (text == nullptr) return false;
  while (IsScanBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // from_chars takes a minus of its own; after the sign scanf took, a second one is no number.
  if (*text == '+' || *text == '-') return false;
  float value = 0.0f;
  const auto result =
      std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
  if (result.ec != std::errc()) return false;
  out = negative ? -value : value;
  return true;
}

int ScanDateTime(const char* text, DateTimeT& out) {
  out = DateTimeT{};
  if (text == nullptr) return 0;
  uint16_t* const words[] = {&out.wYear, &out.wMonth,  &out.wDay,
                             &out.wHour, &out.wMinute, &out.wSecond};
  // The literal that follows each conversion but the last in "%hu-%hu-%huT%hu:%hu:%hu".
  static constexpr char kSeparators[] = "--T::";
  int stored = 0;
  for (uint16_t* word : words) {
    if (stored > 0) {
      if (*text != kSeparators[stored - 1]) break;
      ++text;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ScanMagnitude(text, negative, magnitude)) break;
    if (magnitude > 0xFFFFu || (negative && magnitude != 0)) break;
    *word = static_cast<uint16_t>(magnitude);
    ++stored;
  }
  return stored;
}

bool ScanBool(const char* text) {
  return text != nullptr && !Velmar::EqualsIgnoringCase(text, "false");
}

std::string FormatFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatDateTime(const DateTimeT& value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{value.wYear},
                unsigned{value.wMonth}, unsigned{value.wDay}, unsigned{value.wHour},
                unsigned{value.wMinute}, unsigned{value.wSecond});
  return buffer;
}

const char* EnumName(NameTable table, int32_t& value) {
  if (table.empty()) return "";
  if (value < 0 || static_cast<std::size_t>(value) >= table.size() ||
      table[static_cast<std::size_t>(value)] == nullptr) {
    value = 0;
  }
  const char* name = table[static_cast<std::size_t>(value)];
  return name != nullptr ? name : "";
}

int32_t EnumValue(NameTable table, const char* text) {
  if (text == nullptr) return -1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] != nullptr && std::strcmp(table[i], text) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string_view FindPrefix(Velmar::LSXDocument& document, const char* ns) {
  for (bool more = document.MoveToFirstAttribute(); more; more = document.MoveToNextAttribute()) {
    const char* name = document.GetAttributeName();
    if (!IsNamespaceDeclaration(name) ||
        !Velmar::EqualsIgnoringCase(document.GetAttributeValue(), ns)) {
      continue;
    }
    const std::size_t length = std::strlen(name);
    return length > 6 ? std::string_view(name + 6, length - 6) : std::string_view();
  }
  return {};
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const char* value) {
  return document.AddAttribute(name, value);
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const std::string& value) {
  return document.AddAttribute(name, value.c_str());
}

// The plain decimal text of an integer (std::to_chars), in place.
template <typename Integer>
struct DecimalText {
  char text[24];
  explicit DecimalText(Integer value) {
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
  }
};

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, int32_t value) {
  return document.AddAttribute(name, DecimalText<int32_t>(value).text);
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, uint64_t value) {
  return document.AddAttribute(name, DecimalText<uint64_t>(value).text);
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, bool value) {
  return document.AddAttribute(name, value ? "true" : "false");
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, float value) {
  return document.AddAttribute(name, FormatFloat(value).c_str());
}

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const DateTimeT& value) {
  return document.AddAttribute(name, FormatDateTime(value).c_str());
}

bool WriteEnum(Velmar::LSXDocument& document, const char* name, NameTable table, int32_t& value) {
  return document.AddAttribute(name, EnumName(table, value));
}

bool WriteElement(Velmar::LSXDocument& document, const char* name, const std::string& text) {
  if (!document.AddChild(name, text.c_str())) return false;
  document.MoveToParent();
  return true;
}

FieldReader::FieldReader(Velmar::LSXDocument& source)
    : document(source), budget(source.Budget()), prefix(FindPrefix(source)) {}

const char* FieldReader::Qualified(const char* name) {
  if (prefix.empty()) return name;
  qualified.assign(prefix).append(1, ':').append(name);
  return qualified.c_str();
}

const char* FieldReader::FindValue(const char* name) {
  return document.FindAttributeValue(Qualified(name));
}

bool FieldReader::Attribute(const char* name, std::string& out) {
  const char* value = FindValue(name);
  if (value == nullptr) return false;
  const std::size_t length = std::strlen(value);
  if (!budget.Take(DecodeBudget::TextBytes(length), name)) return false;
  out.assign(value, length);
  return true;
}

bool FieldReader::Attribute(const char* name, int32_t& out) {
  return ScanInt32(FindValue(name), out);
}

bool FieldReader::Attribute(const char* name, uint64_t& out) {
  return ScanUInt64(FindValue(name), out);
}

bool FieldReader::Attribute(const char* name, float& out) {
  return ScanFloat(FindValue(name), out);
}

bool FieldReader::Attribute(const char* name, bool& out) {
  const char* value = FindValue(name);
  if (value == nullptr) return false;
  out = ScanBool(value);
  return true;
}

bool FieldReader::Attribute(const char* name, DateTimeT& out) {
  const char* value = FindValue(name);
  if (value == nullptr) return false;
  return ScanDateTime(value, out) >= 3;
}

bool FieldReader::Enum(const char* name, NameTable table, int32_t& out) {
  const int32_t value = EnumValue(table, FindValue(name));
  if (value < 0) return false;
  out = value;
  return true;
}

bool FieldReader::TakeText(const char* name, std::string& out) {
  const char* value = document.GetValue();
  const std::size_t length = std::strlen(value);
  if (!budget.Take(DecodeBudget::TextBytes(length), name)) return false;
  out.assign(value, length);
  return true;
}

bool FieldReader::Element(const char* name, std::string& out) {
  bool found = document.MoveToChild(Qualified(name));
  if (found) found = TakeText(name, out);
  document.MoveToParent();
  return found;
}

bool FieldReader::ElementList(const char* name, std::vector<std::string>& out) {
  // As for a list of records: the whole list within the budget first, allocated once.
  return ReadEntries(name, out, [this, name](std::string& text) { return TakeText(name, text); });
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, std::string& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, int32_t& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, uint64_t& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, float& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, bool& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, DateTimeT& out) {
  return FieldReader(document).Attribute(name, out);
}

bool ReadEnum(Velmar::LSXDocument& document, const char* name, NameTable table, int32_t& out) {
  return FieldReader(document).Enum(name, table, out);
}

bool ReadElement(Velmar::LSXDocument& document, const char* name, std::string& out) {
  return FieldReader(document).Element(name, out);
}

}  // namespace lsx
