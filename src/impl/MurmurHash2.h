#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Velmar {

// MurmurHash2, 32-bit, as its author published it: m = 0x5bd1e995, r = 24, h = seed ^ length.
uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed);

// The seed of routing keys.
inline constexpr uint32_t kRoutingHashSeed = 0x34123549u;

// The hash of a routing text (an element name or a sender) with the routing seed.
inline uint32_t RoutingHash(std::string_view text) {
  return MurmurHash2(text.data(), text.size(), kRoutingHashSeed);
}

// The routing key of a message without an id: H(element) + H(sender) in the high 32 bits.
inline uint64_t RoutingKey(std::string_view element, std::string_view sender) {
  const uint32_t sum = RoutingHash(element) + RoutingHash(sender);
  return static_cast<uint64_t>(sum) << 32;
}

}  // namespace Velmar
