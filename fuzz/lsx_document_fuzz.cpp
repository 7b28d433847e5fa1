// Parses arbitrary text as an LSX document and reads it as every message it could be.
// Besides "no crash, no leak, no undefined behaviour", it checks two properties:
//   - every record read from the text, written again as the client (or the SDK) would write
//     it, parses and reads back to the same record;
//   - the integer conversions agree with the C library's strtoll/strtoull wherever the value
//     is representable.
// Run: fuzz/run-fuzzers build/fuzz SECONDS lsx_document_fuzz (see fuzz/README.md)

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "lsx/LSXRecordList.h"

namespace {

using Velmar::Fuzz::Check;

// The document the round trips print into and parse again.
Velmar::LSXDocument& Scratch() {
  static Velmar::LSXDocument document;
  return document;
}

bool IsParserBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Puts a record into the form in which a round trip must reproduce it exactly: a NaN compares
// unequal to itself, and a text element that holds only blanks prints as one that the parser
// reads as empty (whitespace-only content makes no text).
class Normalizer {
 public:
  template <typename T>
  void Attribute(const char*, T&) {}
  void Attribute(const char*, float& value) {
    if (std::isnan(value)) value = 0.0f;
  }
  void Enum(const char*, lsx::NameTable, int32_t&) {}
  void Element(const char*, std::string& value) { BlankToEmpty(value); }
  void ElementList(const char*, std::vector<std::string>& values) {
    for (std::string& value : values) BlankToEmpty(value);
  }
  template <typename R>
  void List(const char*, std::vector<R>& entries) {
    for (R& entry : entries) entry.Describe(*this);
  }
  template <typename R>
  void Nested(const char*, R& record) {
    record.Describe(*this);
  }

 private:
  static void BlankToEmpty(std::string& value) {
    for (char c : value) {
      if (!IsParserBlank(c)) return;
    }
    value.clear();
  }
};

template <typename R>
void CheckAnswerRoundTrip(R record) {
  Normalizer normalizer;
  record.Describe(normalizer);
  R written = record;
  const std::string text = lsx::BuildResponseXml(written, "S", 7);
  Velmar::LSXDocument& document = Scratch();
  Check(document.Parse(text.c_str()), "a written response parses");
  auto expected = lsx::ResponseEnvelope<R>("S");
  Check(lsx::ReadMessage(document, expected), "a written response reads");
  Check(expected.record == record, "a response reads back unchanged");
}

template <typename R>
void CheckRequestRoundTrip(R record) {
  Normalizer normalizer;
  record.Describe(normalizer);
  R written = record;
  const std::string text = lsx::BuildRequestXml(written, "S", 7);
  Velmar::LSXDocument& document = Scratch();
  Check(document.Parse(text.c_str()), "a written request parses");
  lsx::RequestHeaderT header;
  Check(lsx::ReadRequestHeader(document, header), "a written request has its header");
  Check(header.message == R::kElementName && header.id == 7, "the header is the one written");
  R back;
  lsx::Read(document, back);
  Check(back == record, "a request reads back unchanged");
}

// Reads the parsed document as message R from the envelope it carries.
template <typename R>
void TryMessage(Velmar::LSXDocument& document, const std::string& kind, const std::string& sender,
                const lsx::RequestHeaderT* request) {
  if (request != nullptr) {
    if (request->message != R::kElementName) return;
    lsx::RequestHeaderT again;
    Check(lsx::ReadRequestHeader(document, again), "the request header reads twice");
    R record;
    lsx::Read(document, record);
    CheckRequestRoundTrip(record);
    return;
  }
  lsx::Envelope<R> expected;
  expected.kind = kind;
  expected.peer = sender;
  if (lsx::ReadMessage(document, expected)) CheckAnswerRoundTrip(expected.record);
}

// Reads the document as every message of a record list.
template <typename List>
void TryAll(Velmar::LSXDocument& document, const std::string& kind, const std::string& sender,
            const lsx::RequestHeaderT* request) {
  List::ForEach([&]<typename R>() { TryMessage<R>(document, kind, sender, request); });
}

void CheckIntegerConversions(const char* text) {
  errno = 0;
  char* end = nullptr;
  const long long wide = std::strtoll(text, &end, 10);
  const bool converted = end != text;
  const bool inRange = converted && errno != ERANGE &&
                       wide >= std::numeric_limits<int32_t>::min() &&
                       wide <= std::numeric_limits<int32_t>::max();
  int32_t narrow = 0;
  Check(lsx::ScanInt32(text, narrow) == inRange, "ScanInt32 converts what strtoll can");
  Check(!inRange || narrow == wide, "ScanInt32 agrees with strtoll");

  errno = 0;
  const unsigned long long unsignedValue = std::strtoull(text, &end, 10);
  const bool unsignedOk = end != text && errno != ERANGE;
  uint64_t value = 0;
  Check(lsx::ScanUInt64(text, value) == unsignedOk, "ScanUInt64 converts what strtoull can");
  Check(!unsignedOk || value == unsignedValue, "ScanUInt64 agrees with strtoull");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The transport hands the documents over as NUL-terminated texts; a NUL inside ends one.
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckIntegerConversions(text.c_str());

  static Velmar::LSXDocument document;
  if (!document.Parse(text.c_str())) return 0;
  document.MoveToRoot();
  document.Print();

  // Expect whatever envelope the document carries, so the fuzzer reaches the field readers.
  std::string kind;
  std::string sender;
  if (document.MoveToFirstChild() && document.GetName() != nullptr) {
    kind = document.GetName();
    if (const char* value = document.FindAttributeValue("sender")) sender = value;
  }
  lsx::RequestHeaderT header;
  const bool isRequest = lsx::ReadRequestHeader(document, header);

  const lsx::RequestHeaderT* request = isRequest ? &header : nullptr;
  TryAll<lsx::RequestRecords>(document, kind, sender, request);
  TryAll<lsx::ResponseRecords>(document, kind, sender, request);
  TryAll<lsx::EventRecords>(document, kind, sender, request);
  return 0;
}
