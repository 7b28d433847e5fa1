#pragma once

// The message cipher with the default key and generator seed of the client's own
// configuration: the SDK's LSXCipher, given the values the client was told on its command line
// (the build's settings unless told otherwise).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transport/LSXCipher.h"

namespace Velmar::Client {

using CipherKey = std::array<uint8_t, 16>;

struct CipherSettings {
  CipherKey defaultKey{};      // the key of seed 0
  uint32_t generatorSeed = 0;  // first seeding of the generator in the key derivation
};

// The settings of this build (VelmarBuildSettings.h).
CipherSettings BuildCipherSettings();

// Reads 32 hexadecimal digits (either letter case) into a key; nothing for any other text.
std::optional<CipherKey> ParseKeyHex(std::string_view hex);

// The message seed the SDK takes from a ChallengeAccepted response: its first two characters,
// each as a signed 8-bit number, as c0 * 256 + c1 in unsigned 32-bit arithmetic. A response
// shorter than two characters gives 0 for the missing characters.
uint32_t MessageSeedFromResponse(std::string_view response);

// The cipher of one message under a seed.
class ClientCipher {
 public:
  ClientCipher(const CipherSettings& settings, uint32_t seed)
      : cipher(seed, settings.defaultKey, settings.generatorSeed) {}

  std::string Encrypt(std::string_view text) const { return cipher.Encrypt(text); }
  // What does not decipher comes out empty or shortened, as in the SDK.
  std::string Decrypt(std::string_view hex) const { return cipher.Decrypt(hex); }
  // The same through a context the caller keeps (used by one thread at a time), into out,
  // whose storage is reused; the input must not lie in out. Encrypt returns false, with out
  // empty, when the crypto library failed.
  bool Encrypt(std::string_view text, Crypto::Aes128Ecb& context, std::string& out) const {
    return cipher.Encrypt(text, context, out);
  }
  void Decrypt(std::string_view hex, Crypto::Aes128Ecb& context, std::string& out) const {
    cipher.Decrypt(hex, context, out);
  }

  const CipherKey& Key() const { return cipher.GetKey(); }

 private:
  LSXCipher cipher;  // the message key and the enciphering rules
};

}  // namespace Velmar::Client
