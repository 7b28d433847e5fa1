#include "ClientCipher.h"

#include <cstring>
#include <vector>

#include "VelmarBuildSettings.h"
#include "transport/Crypto.h"
#include "transport/RandGenerator.h"

namespace Velmar::Client {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CipherSettings BuildCipherSettings() {
  CipherSettings settings;
  // The build checks that the default key is 32 hexadecimal digits.
  settings.defaultKey = ParseKeyHex(VELMAR_LSX_DEFAULT_KEY_HEX).value_or(CipherKey{});
  settings.generatorSeed = VELMAR_LSX_GENERATOR_SEED;
  return settings;
}

std::optional<CipherKey> ParseKeyHex(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  CipherKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

uint32_t MessageSeedFromResponse(std::string_view response) {
  const auto signedChar = [&](std::size_t i) -> uint32_t {
    if (i >= response.size()) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(response[i])));
  };
  return signedChar(0) * 256u + signedChar(1);
}

ClientCipher::ClientCipher(const CipherSettings& settings, uint32_t seed) {
  if (seed == 0) {
    key = settings.defaultKey;
    return;
  }
  RandGenerator generator(settings.generatorSeed);
  const uint32_t first = generator.Next();
  generator.Seed(first + seed);
  for (uint8_t& byte : key) byte = static_cast<uint8_t>(generator.Next() & 0xFFu);
}

std::string ClientCipher::Encrypt(std::string_view text) const {
  const std::size_t padding = Crypto::kAesBlockSize - text.size() % Crypto::kAesBlockSize;
  std::vector<uint8_t> bytes(text.size() + padding, static_cast<uint8_t>(padding));
  std::memcpy(bytes.data(), text.data(), text.size());
  if (!Crypto::Aes128EcbEncrypt(key, bytes.data(), bytes.size(), bytes.data())) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::string ClientCipher::Decrypt(std::string_view hex) const {
  const std::size_t count = hex.size() / 2;
  if (count == 0 || count % Crypto::kAesBlockSize != 0) return {};
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A pair that is not hexadecimal gives whatever byte; the text then does not decipher.
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    bytes[i] = static_cast<uint8_t>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
  }
  if (!Crypto::Aes128EcbDecrypt(key, bytes.data(), bytes.size(), bytes.data())) return {};
  std::size_t length = bytes.size();
  const uint8_t padding = bytes.back();
  bool padded = padding >= 1 && padding <= Crypto::kAesBlockSize;
  for (std::size_t i = 0; padded && i < padding; ++i) {
    padded = bytes[bytes.size() - 1 - i] == padding;
  }
  length -= padded ? padding : Crypto::kAesBlockSize;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes.data(), 0, length));
  if (nul != nullptr) length = static_cast<std::size_t>(nul - bytes.data());
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

}  // namespace Velmar::Client
