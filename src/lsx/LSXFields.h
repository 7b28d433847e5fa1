#pragma once

// Field values of LSX messages: how each form is written into and read from the element under
// a document's cursor, the namespace-prefix rule readers apply, and the number conversions.
//
// Writers append to the element under the cursor and leave the cursor there. Readers look the
// field up by its name with the element's own namespace prefix (FindPrefix), leave the cursor
// where it was, and return whether they stored a value; a field that is missing or cannot be
// converted leaves the output untouched, so it keeps the initial value its record gave it.
//
// Numbers are read as the C scanf conversions "%d", "%llu", "%f" and "%hu" read them: leading
// blanks are skipped, one optional sign, text after the number is ignored, and nothing is taken
// unless one number was converted. Where scanf leaves the result undefined (a number outside
// the field's range), the field is left untouched. Conversions never depend on the locale.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsx/LSXDecodeBudget.h"
#include "lsx/LSXDocument.h"

namespace lsx {

// A date and time in the layout of the Windows system-time record.
struct DateTimeT {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;  // never read from LSX text; always 0 there
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;  // never read from LSX text; always 0 there

  friend bool operator==(const DateTimeT&, const DateTimeT&) = default;
};

// The names of an enumeration, indexed by value. A sparse table holds null at the positions of
// values without a name.
using NameTable = std::span<const char* const>;

// The namespace whose declaration gives an element's prefix.
inline constexpr char kNamespace[] = "lsx";

// --- Number and value conversions -------------------------------------------------------------

// "%d": true and out set when the text starts (after blanks) with a decimal number that fits.
bool ScanInt32(const char* text, int32_t& out);
// "%llu": as ScanInt32; a leading minus negates modulo 2^64, as the C library does.
bool ScanUInt64(const char* text, uint64_t& out);
// "%f" into a 32-bit float; decimal and exponent forms, "inf" and "nan". A value beyond the
// float range is not converted.
bool ScanFloat(const char* text, float& out);
// "%hu-%hu-%huT%hu:%hu:%hu": sets out to all zeros, then stores year, month, day, hour, minute
// and second in turn up to the first mismatch. Returns how many numbers were stored.
int ScanDateTime(const char* text, DateTimeT& out);
// False exactly when text equals "false" in any letter case.
bool ScanBool(const char* text);

// Texts as the writers put them into documents (integers go in as plain decimal).
// The shortest text that reads back as the same float.
std::string FormatFloat(float value);
// "YYYY-MM-DDThh:mm:ss".
std::string FormatDateTime(const DateTimeT& value);

// The name of value in table. A value that is not a position in the table, or whose position
// has no name (sparse tables), is first set to 0, so the record says what is written.
const char* EnumName(NameTable table, int32_t& value);
// The first position whose name equals text exactly, or -1.
int32_t EnumValue(NameTable table, const char* text);

// --- Field operations on the element under the cursor -----------------------------------------

// The prefix of the current element: the part after "xmlns:" of its first namespace
// declaration ("xmlns" or "xmlns:*") whose value equals ns ignoring letter case; empty when that
// declaration is a plain "xmlns" or there is none. The text lives in the document's pool.
std::string_view FindPrefix(Velmar::LSXDocument& document, const char* ns = kNamespace);

bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const char* value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const std::string& value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, int32_t value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, uint64_t value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, bool value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, float value);
bool WriteAttribute(Velmar::LSXDocument& document, const char* name, const DateTimeT& value);
// Writes EnumName(table, value); value may be reset to 0 (see EnumName).
bool WriteEnum(Velmar::LSXDocument& document, const char* name, NameTable table, int32_t& value);
// A child element named name holding text; the cursor returns to the element.
bool WriteElement(Velmar::LSXDocument& document, const char* name, const std::string& text);

bool ReadAttribute(Velmar::LSXDocument& document, const char* name, std::string& out);
bool ReadAttribute(Velmar::LSXDocument& document, const char* name, int32_t& out);
bool ReadAttribute(Velmar::LSXDocument& document, const char* name, uint64_t& out);
bool ReadAttribute(Velmar::LSXDocument& document, const char* name, float& out);
bool ReadAttribute(Velmar::LSXDocument& document, const char* name, bool& out);
// A missing attribute leaves out untouched; otherwise out holds what ScanDateTime stored, even
// when that is less than a date. Returns whether at least three numbers were read.
bool ReadAttribute(Velmar::LSXDocument& document, const char* name, DateTimeT& out);
// Stores the position of the first name equal to the attribute's value (letter case counts).
bool ReadEnum(Velmar::LSXDocument& document, const char* name, NameTable table, int32_t& out);
// The value of the first child element named name.
bool ReadElement(Velmar::LSXDocument& document, const char* name, std::string& out);

// --- Visitors over a record's fields ----------------------------------------------------------
//
// Every record lists its fields once, in order, in a member template
//   template <typename Fields> void Describe(Fields& f) { f.Attribute("UserId", UserId); ... }
// and both directions follow from that list: FieldWriter writes the fields, FieldReader reads
// them. Forms: Attribute (text, i32, u64, f32, bool, date-time), Enum (with its name table),
// Element (text element), ElementList (one text element per entry), List (one child element per
// entry record), Nested (one child element holding a record).

class FieldReader {
 public:
  // Reads the fields of the element under the cursor, with that element's prefix.
  explicit FieldReader(Velmar::LSXDocument& source);

  bool Attribute(const char* name, std::string& out);
  bool Attribute(const char* name, int32_t& out);
  bool Attribute(const char* name, uint64_t& out);
  bool Attribute(const char* name, float& out);
  bool Attribute(const char* name, bool& out);
  bool Attribute(const char* name, DateTimeT& out);
  bool Enum(const char* name, NameTable table, int32_t& out);
  bool Element(const char* name, std::string& out);
  // Empties out, then appends the value of every child element named name, in document order.
  bool ElementList(const char* name, std::vector<std::string>& out);

  // The list rule: empties out, then reads every child element named name (other elements in
  // between are skipped) as a fresh record, in document order. Returns whether any was found.
  // The entries are counted first and the list takes its whole size from the document's budget
  // before anything is allocated, at once: a list the budget refuses stays empty.
  template <typename R>
  bool List(const char* name, std::vector<R>& out) {
    return ReadEntries(name, out, [this](R& record) { return Read(document, record); });
  }

  // The nested-record rule: reads the first child element named name into out, which keeps its
  // initial values when there is none.
  template <typename R>
  bool Nested(const char* name, R& out) {
    const bool found = document.MoveToChild(Qualified(name));
    if (found) Read(document, out);
    document.MoveToParent();
    return found;
  }

  // The element's prefix, without the colon; empty for none.
  std::string_view Prefix() const { return prefix; }

 private:
  // name with the element's prefix and a colon in front when there is a prefix.
  const char* Qualified(const char* name);
  const char* FindValue(const char* name);
  // The value of the element under the cursor into out, when the budget takes it; name is the
  // field's, for the budget's report.
  bool TakeText(const char* name, std::string& out);
  // The list rule for entries of any kind: readOne reads the child element under the cursor
  // into a fresh entry and returns whether to go on.
  template <typename T, typename ReadOne>
  bool ReadEntries(const char* name, std::vector<T>& out, ReadOne readOne) {
    out.clear();
    const char* entry = Qualified(name);
    uint64_t count = 0;
    if (document.MoveToChild(entry)) {
      do {
        ++count;
      } while (document.MoveToNextSibling(entry));
    }
    document.MoveToParent();
    if (count == 0) return false;
    if (!budget.Take(count * sizeof(T), name, count)) return false;
    out.reserve(static_cast<std::size_t>(count));
    entry = Qualified(name);
    if (document.MoveToChild(entry)) {
      do {
        if (!readOne(out.emplace_back())) break;
      } while (document.MoveToNextSibling(entry));
    }
    document.MoveToParent();
    return true;
  }

  Velmar::LSXDocument& document;  // the document being read; its cursor is on the element
  DecodeBudget& budget;           // the document's: what its records may still allocate
  std::string_view prefix;        // the element's prefix, in the document's pool
  std::string qualified;          // buffer for prefixed names
};

class FieldWriter {
 public:
  // Writes fields onto the element under the cursor.
  explicit FieldWriter(Velmar::LSXDocument& target) : document(target) {}

  bool Attribute(const char* name, const std::string& value) {
    return WriteAttribute(document, name, value);
  }
  bool Attribute(const char* name, int32_t value) { return WriteAttribute(document, name, value); }
  bool Attribute(const char* name, uint64_t value) { return WriteAttribute(document, name, value); }
  bool Attribute(const char* name, float value) { return WriteAttribute(document, name, value); }
  bool Attribute(const char* name, bool value) { return WriteAttribute(document, name, value); }
  bool Attribute(const char* name, const DateTimeT& value) {
    return WriteAttribute(document, name, value);
  }
  bool Enum(const char* name, NameTable table, int32_t& value) {
    return WriteEnum(document, name, table, value);
  }
  bool Element(const char* name, const std::string& value) {
    return WriteElement(document, name, value);
  }
  // One text element per entry, in list order; nothing for an empty list.
  bool ElementList(const char* name, const std::vector<std::string>& values) {
    for (const std::string& value : values) WriteElement(document, name, value);
    return true;
  }
  // One child element named name per entry, in list order; nothing for an empty list.
  template <typename R>
  bool List(const char* name, std::vector<R>& entries) {
    for (R& entry : entries) WriteAs(document, name, entry);
    return true;
  }
  template <typename R>
  bool Nested(const char* name, R& record) {
    return WriteAs(document, name, record);
  }

 private:
  Velmar::LSXDocument& document;  // the document being built; its cursor is on the element
};

// --- Records ----------------------------------------------------------------------------------

// A message record or list entry: a plain value with its element name and its field list.
template <typename R>
concept Record = requires(R& record, FieldReader& reader, FieldWriter& writer) {
  { R::kElementName } -> std::convertible_to<const char*>;
  record.Describe(reader);
  record.Describe(writer);
};

// Appends an element named name below the cursor, writes the record's fields onto it and moves
// back to where the cursor was. Enumeration values outside their tables are reset to 0 in the
// record. Returns true.
template <typename R>
bool WriteAs(Velmar::LSXDocument& document, const char* name, R& record) {
  document.AddChild(name);
  FieldWriter writer(document);
  record.Describe(writer);
  document.MoveToParent();
  return true;
}

// Appends the record's element (named after the message) with its fields below the cursor.
template <Record R>
bool Write(Velmar::LSXDocument& document, R& record) {
  return WriteAs(document, R::kElementName, record);
}

// Reads the record from the element under the cursor: every field is first given its initial
// value (lists emptied), then read by its prefixed name. The cursor stays on the element.
// Returns false only when the document's budget refused what its records would allocate
// (LSXDecodeBudget.h), then or before; the record then holds what was read up to that point.
template <Record R>
bool Read(Velmar::LSXDocument& document, R& record) {
  record = R{};
  FieldReader reader(document);
  record.Describe(reader);
  return !document.Budget().Refused();
}

}  // namespace lsx
