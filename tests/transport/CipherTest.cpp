#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "VelmarBuildSettings.h"
#include "transport/Crypto.h"
#include "transport/LSXCipher.h"
#include "transport/RandGenerator.h"

namespace Velmar {
namespace {

// Two digits make a byte, and an odd last digit is dropped by the division. A pair that is not hex
// leaves 0.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    std::sscanf(hex.c_str() + 2 * i, "%2x", &value);
    bytes[i] = static_cast<uint8_t>(value);
  }
  return bytes;
}

std::string ToHex(const uint8_t* bytes, std::size_t size) {
  std::string hex;
  // Room for two digits and the terminator.
  char pair[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

// The text must not decode to more bytes than the key holds, since the copy runs to the end of the
// source. A shorter text leaves the rest of the key zero.
Crypto::AesKey KeyFromHex(const std::string& hex) {
  Crypto::AesKey key{};
  const std::vector<uint8_t> bytes = FromHex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// The plain runtime's first draws after srand(1).
TEST(RandGeneratorTest, ReproducesTheRuntimeSequence) {
  // The first draw by hand: 1 * 214013 + 2531011 = 2745024, and shifted right by 16 bits that is
  // 41.
  const uint32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  RandGenerator fresh;
  // Starts from another seed to show that Seed replaces the state completely and matches a
  // generator built without a seed.
  RandGenerator seeded(12345);
  seeded.Seed(1);
  for (uint32_t value : expected) {
    EXPECT_EQ(fresh.Next(), value);
    EXPECT_EQ(seeded.Next(), value);
  }
}

TEST(RandGeneratorTest, StaysInRangeAcrossTheStateWrap) {
  // Seeds near 2^32 make the state arithmetic wrap at once (and would trip the sanitizer if it
  // were done in signed numbers).
  for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
    RandGenerator generator(seed);
    // A draw has 15 bits, so 32767 is the largest.
    for (int i = 0; i < 1000; ++i) EXPECT_LE(generator.Next(), 32767u);
  }
}

struct AesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

TEST(CryptoTest, AesMatchesPublishedVectors) {
  const AesVector vectors[] = {
      // FIPS-197, appendix C.1.
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      // FIPS-197, appendix B.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const AesVector& v : vectors) {
    const Crypto::AesKey key = KeyFromHex(v.key);
    std::vector<uint8_t> block = FromHex(v.plain);
    // Two identical blocks: ECB enciphers each on its own.
    block.insert(block.end(), block.begin(), block.end());
    std::vector<uint8_t> out(block.size());
    ASSERT_TRUE(Crypto::Aes128EcbEncrypt(key, block.data(), block.size(), out.data()));
    // Equal blocks encipher to equal blocks, so the published result must appear twice.
    EXPECT_EQ(ToHex(out.data(), out.size()), std::string(v.cipher) + v.cipher);
    // In place, back again.
    ASSERT_TRUE(Crypto::Aes128EcbDecrypt(key, out.data(), out.size(), out.data()));
    EXPECT_EQ(out, block);
  }
}

// Lengths must be multiples of 16: one byte too many and one too few are refused, while zero bytes
// are a valid count of no blocks.
TEST(CryptoTest, AesRefusesPartialBlocks) {
  const Crypto::AesKey key{};
  uint8_t bytes[17] = {};
  uint8_t out[17];
  EXPECT_FALSE(Crypto::Aes128EcbEncrypt(key, bytes, 17, out));
  EXPECT_FALSE(Crypto::Aes128EcbDecrypt(key, bytes, 15, out));
  EXPECT_TRUE(Crypto::Aes128EcbEncrypt(key, bytes, 0, out));
}

TEST(CryptoTest, AKeptContextTakesTheKeyAndDirectionOfEveryCall) {
  // FIPS-197 appendix C.1 once more, for one fixed point in the sequence below.
  const Crypto::AesKey fips = KeyFromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> fipsPlain = FromHex("00112233445566778899aabbccddeeff");
  Crypto::AesKey other = fips;
  other[15] ^= 0x01;  // one bit apart
  const Crypto::AesKey zero{};

  struct Call {
    const Crypto::AesKey* key;
    bool encrypt;
    std::size_t blocks;  // 0 together with odd: a call that must fail
    bool odd = false;
  };
  // Same key twice, another key, back again, the other direction under a key just used for
  // enciphering, and a failed call in the middle of it all.
  const Call calls[] = {
      {&fips, true, 1},  {&fips, true, 3},   {&other, true, 2}, {&fips, true, 1},
      {&fips, false, 2}, {&fips, false, 1},  {&zero, false, 4}, {&zero, true, 0, true},
      {&zero, true, 1},  {&other, false, 1}, {&fips, true, 64}, {&fips, true, 1},
  };
  Crypto::Aes128Ecb kept;
  uint8_t fill = 0;
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    const Call& call = calls[i];
    SCOPED_TRACE(i);
    std::vector<uint8_t> in(call.blocks * Crypto::kAesBlockSize + (call.odd ? 5 : 0));
    for (uint8_t& byte : in) byte = fill++;
    if (i == 0) in = fipsPlain;
    std::vector<uint8_t> expected(in.size());
    std::vector<uint8_t> out(in.size());
    const bool oneOff =
        call.encrypt ? Crypto::Aes128EcbEncrypt(*call.key, in.data(), in.size(), expected.data())
                     : Crypto::Aes128EcbDecrypt(*call.key, in.data(), in.size(), expected.data());
    const bool made = call.encrypt ? kept.Encrypt(*call.key, in.data(), in.size(), out.data())
                                   : kept.Decrypt(*call.key, in.data(), in.size(), out.data());
    ASSERT_EQ(made, !call.odd);
    ASSERT_EQ(oneOff, !call.odd);
    if (call.odd) continue;
    EXPECT_EQ(out, expected);
    if (i == 0) {
      EXPECT_EQ(ToHex(out.data(), out.size()), "69c4e0d86a7b0430d8cdb78070b4c55a");
    }
  }
}

TEST(CryptoTest, ManyBlocksDecipherEachOnItsOwn) {
  // Past the cipher's slices of 16 KiB, with runs of equal blocks: each block enciphers and
  // deciphers alone, whatever stands before it.
  const Crypto::AesKey key = KeyFromHex("2b7e151628aed2a6abf7158809cf4f3c");
  constexpr std::size_t kBlocks = 2600;
  std::vector<uint8_t> plain(kBlocks * Crypto::kAesBlockSize);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<uint8_t>((i / Crypto::kAesBlockSize / 3) * 31 + i % 7);
  }
  Crypto::Aes128Ecb kept;
  std::vector<uint8_t> cipher(plain.size());
  ASSERT_TRUE(kept.Encrypt(key, plain.data(), plain.size(), cipher.data()));
  for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{1023},
                                  std::size_t{1024}, std::size_t{1025}, kBlocks - 1}) {
    SCOPED_TRACE(block);
    const std::size_t at = block * Crypto::kAesBlockSize;
    uint8_t one[Crypto::kAesBlockSize];
    ASSERT_TRUE(Crypto::Aes128EcbEncrypt(key, plain.data() + at, sizeof one, one));
    EXPECT_TRUE(std::equal(one, one + sizeof one, cipher.begin() + at));
    ASSERT_TRUE(kept.Decrypt(key, cipher.data() + at, sizeof one, one));
    EXPECT_TRUE(std::equal(one, one + sizeof one, plain.begin() + at));
  }
  std::vector<uint8_t> out(cipher.size());
  ASSERT_TRUE(kept.Decrypt(key, cipher.data(), cipher.size(), out.data()));
  EXPECT_EQ(out, plain);
  ASSERT_TRUE(Crypto::Aes128EcbDecrypt(key, cipher.data(), cipher.size(), cipher.data()));
  EXPECT_EQ(cipher, plain);
}

TEST(CryptoTest, Md5MatchesTheRfcSuite) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) {
    Crypto::Md5Digest out{};
    // The size leaves out the terminator, so the first row digests no bytes at all.
    ASSERT_TRUE(Crypto::Md5(text, std::string(text).size(), &out));
    EXPECT_EQ(ToHex(out.data(), out.size()), digest) << '"' << text << '"';
  }
}

// The set-up ahead of use runs on a thread of its own while others may already use the library.
TEST(CryptoTest, PreparingWhileOtherThreadsDigestLeavesTheLibraryWorking) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&failures, i] {
      if (i % 2 == 0 && !Crypto::Prepare()) ++failures;
      Crypto::Md5Digest out{};
      if (!Crypto::Md5("abc", 3, &out) ||
          ToHex(out.data(), out.size()) != "900150983cd24fb0d6963f7d28e17f72") {
        ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(Crypto::Prepare());
}

// The four bytes of the tick count are digested from the lowest up: 0x04030201 goes in as 01 02 03
// 04, which would give another digest in the opposite order.
TEST(NonceTest, IsTheDigestOfTheTicksLeastSignificantByteFirst) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0u, "f1d3ff8443297732862df21dc4e57262"},
      {1u, "4352d88a78aa39750bf70cd6f27bcaa5"},
      {0x04030201u, "08d6c05a21512a79a1dfeb9d2a8f262f"},
      {0xFFFFFFFFu, "a54f0041a9e15b050f25c463f1db7449"},
  };
  for (const auto& [ticks, nonce] : cases) EXPECT_EQ(MakeNonce(ticks), nonce) << ticks;
  // The current ticks are unknown here, so just the form is checked: 16 digest bytes as 32
  // lower-case digits.
  const std::string now = MakeNonce();
  ASSERT_EQ(now.size(), 32u);
  EXPECT_EQ(now.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Seed 0 selects the configured key instead of a derived one, and the static accessor must agree
// with it.
TEST(LSXCipherTest, SeedZeroUsesTheDefaultKeyOfTheBuild) {
  const std::string hex = VELMAR_LSX_DEFAULT_KEY_HEX;
  EXPECT_EQ(LSXCipher(0).GetKey(), KeyFromHex(hex));
  EXPECT_EQ(LSXCipher::DefaultKey(), KeyFromHex(hex));
}

TEST(LSXCipherTest, DerivesTheKeyFromTheRuntimeSequenceAfterTwoSeedings) {
  // The runtime's generator written out once more, in 64-bit arithmetic, as the desktop client
  // runs it: srand(generator seed); r = rand(); srand(r + seed); sixteen rand() low bytes.
  auto runtimeKey = [](uint32_t seed) {
    // 64 bits hold the product without overflow: a 32-bit state times 214013 stays below 2^50. The
    // remainder then does what 32-bit wrapping would do.
    uint64_t state = VELMAR_LSX_GENERATOR_SEED;
    auto rand = [&state] {
      state = (state * 214013u + 2531011u) % 0x100000000ull;
      return static_cast<uint32_t>(state >> 16) % 32768u;
    };
    // The sum wraps at 2^32: with seed 0xFFFFFFFF and a draw r of at least 1, the new state is r -
    // 1.
    state = (rand() + static_cast<uint64_t>(seed)) % 0x100000000ull;
    LSXCipher::Key key{};
    for (uint8_t& byte : key) byte = static_cast<uint8_t>(rand() % 256u);
    return key;
  };
  // 0xFFFF8000 is the largest seed that cannot wrap, as adding the highest draw, 32767, gives
  // exactly 0xFFFFFFFF.
  for (uint32_t seed : {1u, 0x3132u, 0x6566u, 0xFFFFFFFFu, 0xFFFF8000u}) {
    EXPECT_EQ(LSXCipher(seed).GetKey(), runtimeKey(seed)) << seed;
  }
  EXPECT_NE(LSXCipher(1).GetKey(), LSXCipher(2).GetKey());
  EXPECT_NE(LSXCipher(1).GetKey(), LSXCipher(0).GetKey());
}

TEST(LSXCipherTest, DerivationsOnManyThreadsAgree) {
  const LSXCipher::Key expected = LSXCipher(0x3435u).GetKey();
  std::vector<std::thread> threads;
  // One counter for each thread, so no two threads write the same element and no lock is needed.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([t, &mismatches, &expected] {
      for (int i = 0; i < 2000; ++i) {
        // Interleaved derivations from another seed would disturb a shared generator state.
        (void)LSXCipher(static_cast<uint32_t>(t + 1));
        if (LSXCipher(0x3435u).GetKey() != expected) ++mismatches[t];
      }
    });
  }
  // The counters may be read only after the joins, which also keep the captured references valid
  // for as long as the threads use them.
  for (std::thread& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

TEST(LSXCipherTest, EncryptPadsWithPkcs7AndWritesLowerCaseHex) {
  const LSXCipher cipher(0x2A2Au);
  // The lengths lie on and around the block boundaries, where the amount of padding jumps from 1
  // to 16.
  for (std::size_t n : {0u, 1u, 3u, 15u, 16u, 17u, 31u, 32u, 300u}) {
    const std::string text(n, 'q');
    const std::string hex = cipher.Encrypt(text);
    // At least one byte is added: 15 characters get 1, but 16 get a full block of 16, which makes
    // 32 bytes or 64 digits.
    const std::size_t pad = 16 - n % 16;
    ASSERT_EQ(hex.size(), 2 * (n + pad)) << n;
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
    // The padding bytes all hold their count.
    std::vector<uint8_t> plain(text.begin(), text.end());
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    std::vector<uint8_t> expected(plain.size());
    ASSERT_TRUE(
        Crypto::Aes128EcbEncrypt(cipher.GetKey(), plain.data(), plain.size(), expected.data()));
    EXPECT_EQ(hex, ToHex(expected.data(), expected.size())) << n;
    EXPECT_EQ(cipher.Decrypt(hex), text) << n;
  }
}

TEST(LSXCipherTest, DecryptReadsEitherCaseAndIgnoresAnOddLastCharacter) {
  const LSXCipher cipher(0);
  const std::string text = "<LSX><Request id=\"1\"/></LSX>";
  const std::string hex = cipher.Encrypt(text);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string mixed = hex;
  // Raises just the first digit of each pair, so that both cases meet within one byte, "af"
  // becoming "Af".
  for (std::size_t i = 0; i < mixed.size(); i += 2) {
    mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
  }
  EXPECT_EQ(cipher.Decrypt(upper), text);
  EXPECT_EQ(cipher.Decrypt(mixed), text);
  // The extra character is ignored whether it is a hex digit, as here, or not, as in the next
  // check.
  EXPECT_EQ(cipher.Decrypt(hex + "7"), text);
  EXPECT_EQ(cipher.Decrypt(hex + "z"), text);
}

TEST(LSXCipherTest, DecryptOfShortOrPartialInputIsEmpty) {
  const LSXCipher cipher(0);
  const std::string block = cipher.Encrypt("0123456789");         // one block, 32 digits
  // 19 characters, so the padding fills up a second block.
  const std::string two = cipher.Encrypt("0123456789abcdefXYZ");  // two blocks
  const std::string cases[] = {
      "",
      "a",
      block.substr(0, 30),
      block.substr(0, 31),
      two.substr(0, 48),  // 24 bytes
      two.substr(0, 34),  // 17 bytes
  };
  // Input that is not a whole number of blocks is refused outright: 48 digits contain one complete
  // block, yet nothing of it is returned.
  for (const std::string& hex : cases) EXPECT_EQ(cipher.Decrypt(hex), "") << hex;
  EXPECT_EQ(cipher.Decrypt(block), "0123456789");
}

TEST(LSXCipherTest, DecryptStopsAtAnEmbeddedNul) {
  const LSXCipher cipher(7);
  // The explicit lengths carry the characters behind the NUL into Encrypt; a string made from the
  // bare literal would end at the NUL.
  EXPECT_EQ(cipher.Decrypt(cipher.Encrypt(std::string("ab\0cd", 5))), "ab");
  EXPECT_EQ(cipher.Decrypt(cipher.Encrypt(std::string("\0abc", 4))), "");
}

// A padding is valid when its count is 1 to 16 and that many bytes at the end hold the count.
// Otherwise the last block is dropped and the blocks before it are still returned.
TEST(LSXCipherTest, ABadPaddingDropsTheWholeLastBlock) {
  const LSXCipher cipher(0x5151u);
  const std::string first = "0123456789ABCDEF";
  struct Case {
    const char* what;
    std::vector<uint8_t> last;  // the plaintext of the last block
    std::string expected;
  };
  auto block = [](uint8_t fill, uint8_t tail) {
    std::vector<uint8_t> b(16, fill);
    // The last byte of a block is the padding count.
    b[15] = tail;
    return b;
  };
  std::vector<uint8_t> mismatched = block('x', 3);
  mismatched[14] = 3;  // only two of the three padding bytes hold 3
  std::vector<uint8_t> partial = block('y', 4);
  // Together with byte 15 this makes four bytes of 4, leaving twelve characters of text.
  for (int i = 12; i < 15; ++i) partial[i] = 4;
  // "valid 16" expects the same text as the bad rows for another reason: its whole block is
  // padding.
  const Case cases[] = {
      {"count 0", block('x', 0), first},
      {"count 17", block('x', 17), first},
      {"count 255", block('x', 255), first},
      {"mismatched bytes", mismatched, first},
      {"valid 4", partial, first + "yyyyyyyyyyyy"},
      {"valid 16", block(16, 16), first},
      {"valid 1", block('z', 1), first + "zzzzzzzzzzzzzzz"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> plain(first.begin(), first.end());
    plain.insert(plain.end(), c.last.begin(), c.last.end());
    std::vector<uint8_t> enciphered(plain.size());
    // Enciphered directly, because Encrypt would append a correct padding of its own.
    ASSERT_TRUE(
        Crypto::Aes128EcbEncrypt(cipher.GetKey(), plain.data(), plain.size(), enciphered.data()));
    EXPECT_EQ(cipher.Decrypt(ToHex(enciphered.data(), enciphered.size())), c.expected) << c.what;
  }
  // A single block with a bad padding leaves nothing.
  std::vector<uint8_t> lone = block('x', 0);
  // Source and destination are the same buffer, enciphered in place.
  ASSERT_TRUE(Crypto::Aes128EcbEncrypt(cipher.GetKey(), lone.data(), 16, lone.data()));
  EXPECT_EQ(cipher.Decrypt(ToHex(lone.data(), 16)), "");
}

TEST(LSXCipherTest, KeptContextsAndBuffersGiveTheTextsOfFreshOnes) {
  // Messages of a connection in order: the seed stays, changes and comes back, and the texts
  // grow and shrink, so that both the context and the reused output buffer carry something
  // over from the message before.
  const std::pair<uint32_t, std::string> messages[] = {
      {0x3132u, std::string(300, 'a')},
      {0x3132u, "<LSX/>"},
      {0x3132u, std::string(16, 'b')},
      {7u, "<LSX><Response id=\"2\"/></LSX>"},
      {0u, ""},
      {0x3132u, std::string(47, 'c')},
      {0x3132u, std::string(5000, 'd')},
      {1u, "x"},
  };
  Crypto::Aes128Ecb sending;
  Crypto::Aes128Ecb receiving;
  std::string frame;
  std::string received;
  for (const auto& [seed, text] : messages) {
    SCOPED_TRACE(testing::Message() << seed << ", " << text.size() << " bytes");
    const LSXCipher cipher(seed);
    ASSERT_TRUE(cipher.Encrypt(text, sending, frame));
    EXPECT_EQ(frame, cipher.Encrypt(text));
    cipher.Decrypt(frame, receiving, received);
    EXPECT_EQ(received, text);
  }
}

TEST(LSXCipherTest, AnotherSeedDoesNotDecipher) {
  const std::string hex = LSXCipher(1).Encrypt("<LSX><Response/></LSX>");
  // What comes out under the wrong key is left open; it just must not be the text.
  EXPECT_NE(LSXCipher(2).Decrypt(hex), "<LSX><Response/></LSX>");
}

}  // namespace
}  // namespace Velmar
