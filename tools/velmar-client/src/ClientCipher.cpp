#include "ClientCipher.h"

#include "VelmarBuildSettings.h"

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

}  // namespace Velmar::Client
