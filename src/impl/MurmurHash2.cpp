/*
 * Hashes a byte range in three stages: whole four-byte blocks, the one to three bytes left over,
 * and a last mix that runs even for empty input.
 */
#include "impl/MurmurHash2.h"

#include <cstring>

namespace Velmar {

uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5bd1e995u;
  constexpr int r = 24;
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  const auto* data = static_cast<const unsigned char*>(key);

  while (length >= 4) {
    uint32_t k;
    std::memcpy(&k, data, 4);  // the blocks are read little-endian, whatever their alignment
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    length -= 4;
  }

  // For 7 bytes the loop leaves length at 3, so all three cases run; at 0 none does.
  switch (length) {
    case 3:
      h ^= static_cast<uint32_t>(data[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(data[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= data[0];
      h *= m;
  }

  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

}  // namespace Velmar
