#include "lsx/LSXDecodeBudget.h"

#include <algorithm>
#include <utility>

namespace lsx {

uint64_t DecodeBudget::LimitFor(uint64_t length) {
  return std::min(std::max(length * kBytesPerTextByte, kMinBytes), kMaxBytes);
}

uint64_t DecodeBudget::TreeLimitFor(uint64_t length) {
  return std::min(length * kTreeBytesPerTextByte, kMaxTreeBytes);
}

uint64_t DecodeBudget::TextBytes(std::size_t length) {
  static const std::size_t inlineCapacity = std::string().capacity();
  return length > inlineCapacity ? uint64_t{length} + 1 : 0;
}

void DecodeBudget::Reset(uint64_t documentLength) {
  *this = DecodeBudget();
  length = documentLength;
  limit = LimitFor(documentLength);
}

bool DecodeBudget::Take(uint64_t bytes, const char* what, uint64_t entries) {
  if (refused) return false;
  if (bytes <= limit - used) {
    used += bytes;
    return true;
  }
  refused = true;
  element = what != nullptr ? what : "";
  count = entries;
  asked = bytes;
  refusedLimit = limit;
  return false;
}

void DecodeBudget::RefuseTree(uint64_t bytes, uint64_t treeLimit, std::string message) {
  refused = true;
  tree = true;
  element = std::move(message);
  count = 0;
  asked = bytes;
  refusedLimit = treeLimit;
}

std::string DecodeBudget::Describe() const {
  if (!refused) return std::string();
  std::string text = element;
  if (tree) {
    text += ": its parse tree would take " + std::to_string(asked) + " bytes; a document of " +
            std::to_string(length) + " bytes may take " + std::to_string(refusedLimit);
  } else if (count != 0) {
    text = std::to_string(count) + " " + element + " entries would take " + std::to_string(asked) +
           " bytes once read; a document of " + std::to_string(length) + " bytes may take " +
           std::to_string(refusedLimit);
  } else {
    text += ": a text of " + std::to_string(asked) + " bytes passes what a document of " +
            std::to_string(length) + " bytes may take once read, " + std::to_string(refusedLimit);
  }
  return text;
}

}  // namespace lsx
