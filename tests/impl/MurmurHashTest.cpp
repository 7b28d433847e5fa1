// The routing hash against its published verification value, and the routing key built on it.

#include <gtest/gtest.h>

#include <cstring>

#include "impl/MurmurHash2.h"

namespace {

TEST(MurmurHash2Test, MatchesThePublishedVerificationValue) {
  // Keys {}, {0}, {0,1}, ..., {0..254} hashed with seeds 256 - length; the hash of the
  // concatenated results with seed 0 is the algorithm's published verification value.
  unsigned char key[256];
  unsigned char hashes[256 * 4];
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    const uint32_t h = Velmar::MurmurHash2(key, static_cast<size_t>(i), 256u - i);
    for (int b = 0; b < 4; ++b) hashes[i * 4 + b] = static_cast<unsigned char>(h >> (8 * b));
  }
  EXPECT_EQ(Velmar::MurmurHash2(hashes, sizeof hashes, 0), 0x27864C1Eu);
}

TEST(MurmurHash2Test, TailBytesAreUnsignedAndBlocksNeedNoAlignment) {
  // A tail byte above 0x7F must not be sign-extended.
  const unsigned char high[] = {0xFF};
  const unsigned char low[] = {0x7F};
  EXPECT_NE(Velmar::MurmurHash2(high, 1, 0), Velmar::MurmurHash2(low, 1, 0));
  // The same bytes at an odd address hash the same.
  alignas(8) unsigned char buffer[16] = {};
  const char text[] = "IGOEvent";
  std::memcpy(buffer + 1, text, 8);
  EXPECT_EQ(Velmar::MurmurHash2(buffer + 1, 8, Velmar::kRoutingHashSeed),
            Velmar::RoutingHash("IGOEvent"));
  EXPECT_EQ(Velmar::MurmurHash2("", 0, 0), 0u);
}

TEST(MurmurHash2Test, RoutingKeyIsTheSumInTheHighWord) {
  const uint32_t sum = Velmar::RoutingHash("Challenge") + Velmar::RoutingHash("KZLS");
  EXPECT_EQ(Velmar::RoutingKey("Challenge", "KZLS"), static_cast<uint64_t>(sum) << 32);
  EXPECT_EQ(Velmar::RoutingKey("Challenge", "KZLS") & 0xFFFFFFFFu, 0u);
  EXPECT_NE(Velmar::RoutingKey("Challenge", "KZLS"), Velmar::RoutingKey("Challenge", "Other"));
  // An absent sender counts as the empty text.
  EXPECT_EQ(Velmar::RoutingKey("IGOEvent", ""),
            static_cast<uint64_t>(Velmar::RoutingHash("IGOEvent") + Velmar::RoutingHash("")) << 32);
}

}  // namespace
