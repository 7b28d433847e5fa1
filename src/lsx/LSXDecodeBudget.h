#pragma once

// What reading one received document may cost in memory. A peer chooses how many entries a
// list holds and how long every text is, and an entry of a few bytes of text becomes a record
// of a few hundred bytes: without a bound, one document of a few MiB would take GiB once read.
//
// Two parts are bounded, each before it is allocated: the parse tree, while the document is
// read (LSXDocument counts its elements and attributes before parsing), and the records read
// from it, which live on in the queues until the game takes them (FieldReader takes from the
// budget for every list and every text that needs the heap). A document over either bound is
// refused: its records do not read, and the budget says which element was too large.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lsx {

class DecodeBudget {
 public:
  // The record memory a document may take: kBytesPerTextByte times its length, at least
  // kMinBytes (a short document with a few entries holds more in its records than in its text:
  // an entry costs the same few hundred bytes however little it says), and never more than
  // kMaxBytes.
  static constexpr uint64_t kBytesPerTextByte = 4;
  static constexpr uint64_t kMinBytes = 64 * 1024;
  static constexpr uint64_t kMaxBytes = 32ull * 1024 * 1024;
  // The parse tree may take kTreeBytesPerTextByte times the length, never more than
  // kMaxTreeBytes; the first block of the tree, which lives inside the document, is free.
  static constexpr uint64_t kTreeBytesPerTextByte = 8;
  static constexpr uint64_t kMaxTreeBytes = 64ull * 1024 * 1024;

  static uint64_t LimitFor(uint64_t length);
  static uint64_t TreeLimitFor(uint64_t length);
  // The heap bytes a std::string of length characters allocates: none while the text fits in
  // the string itself.
  static uint64_t TextBytes(std::size_t length);

  // Without a limit, as for a document that was built rather than received.
  DecodeBudget() = default;

  // Starts over for a document of length bytes, with its limit.
  void Reset(uint64_t length);
  // Takes bytes for count entries (0 for a text) of element, which must be a literal or live as
  // long as the budget. False, taking nothing, when that would pass the limit; the refusal is
  // remembered and every later Take is refused too.
  bool Take(uint64_t bytes, const char* element, uint64_t count = 0);
  // Refuses the document because its parse tree would take bytes; element names the message.
  void RefuseTree(uint64_t bytes, uint64_t limit, std::string element);

  uint64_t Used() const { return used; }
  uint64_t Limit() const { return limit; }
  bool Refused() const { return refused; }
  // What was refused, for a report: the element, its entries and size, and the bound, as
  // "300000 Friend entries would take 93600000 bytes once read; a document of 2700000 bytes may
  // take 10800000".
  std::string Describe() const;

 private:
  uint64_t length = 0;          // the document's length
  uint64_t limit = UINT64_MAX;  // what its records may take
  uint64_t used = 0;            // what they have taken
  bool refused = false;         // a Take or the tree was refused
  bool tree = false;            // the tree was
  std::string element;          // what was refused: an entry, a text or the message element
  uint64_t count = 0;           // its entries; 0 for a text or the tree
  uint64_t asked = 0;           // the bytes it asked for
  uint64_t refusedLimit = 0;    // the bound it would have passed
};

}  // namespace lsx
