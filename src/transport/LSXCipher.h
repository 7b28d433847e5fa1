#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transport/Crypto.h"

namespace Velmar {

// The cipher of one LSX message: AES-128 in ECB mode with PKCS#7 padding under a key derived
// from the connection's message seed, ciphertext written as lower-case hexadecimal. One object
// is built for each message sent or received and dropped afterwards; it holds no state beyond
// the key, so it may be used on any thread. A connection keeps the library's cipher context
// (Crypto::Aes128Ecb) and passes it in, so that a message costs its key and no new context.
class LSXCipher {
 public:
  using Key = std::array<uint8_t, 16>;
  // What the key derivation starts from.
  struct Settings {
    Key defaultKey{};            // the key of seed 0
    uint32_t generatorSeed = 0;  // first seeding of the generator in the key derivation
  };

  // Derives the key under the build's settings (BuildSettings): seed 0 selects the default key;
  // any other seed draws the key from the runtime-compatible generator (RandGenerator.h),
  // seeded first with the generator seed and then with its first draw plus the seed.
  explicit LSXCipher(uint32_t seed);
  // The same derivation under settings of the caller's (the substitute client can be
  // configured with others than the build's).
  LSXCipher(uint32_t seed, const Settings& settings);

  // The lower-case hexadecimal ciphertext of text's bytes, 2 * (n + p) characters for a text of
  // n bytes padded with p = 16 - n % 16 bytes. Empty only when the crypto library failed.
  std::string Encrypt(std::string_view text) const;
  // The same through context, which is keyed with this message's key, into out, whose storage
  // is reused; text must not lie in out. Returns false, with out empty, when the library failed.
  bool Encrypt(std::string_view text, Crypto::Aes128Ecb& context, std::string& out) const;

  // The plaintext of a hexadecimal ciphertext (either letter case), up to its first NUL byte.
  // An odd last character is ignored; a byte count that is zero or not a multiple of 16 gives
  // an empty text; a last block whose padding is not valid PKCS#7 is dropped whole. Never fails
  // visibly: what does not decrypt comes out empty or shortened.
  std::string Decrypt(std::string_view hex) const;
  // The same through context, which is keyed with this message's key, into out, whose storage
  // is reused; hex must not lie in out.
  void Decrypt(std::string_view hex, Crypto::Aes128Ecb& context, std::string& out) const;

  const Key& GetKey() const { return key; }

  // The key seed 0 selects, read from the build settings.
  static Key DefaultKey();
  // The default key and generator seed of the build settings (VelmarBuildSettings.h).
  static Settings BuildSettings();
  // A key written as 32 hexadecimal digits (either letter case); nothing for any other text.
  static std::optional<Key> ParseKey(std::string_view hex);

 private:
  Key key;  // the message key
};

// The message seed a ChallengeAccepted response carries: its first two characters, each as a
// signed 8-bit number, as c0 * 256 + c1 in unsigned 32-bit arithmetic; a missing character
// counts as 0.
uint32_t MessageSeed(std::string_view acceptedResponse);

// The handshake nonce for a tick count: MD5 of its four bytes, least significant first, as 32
// lower-case hexadecimal digits. Empty only when the crypto library failed.
std::string MakeNonce(uint32_t ticks);

// MakeNonce of the millisecond tick counter now.
std::string MakeNonce();

}  // namespace Velmar
