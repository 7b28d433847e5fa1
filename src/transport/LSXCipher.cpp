#include "transport/LSXCipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "VelmarBuildSettings.h"
#include "platform/Clock.h"
#include "transport/Crypto.h"
#include "transport/RandGenerator.h"

namespace Velmar {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr LSXCipher::Key ParseKey(const char* hex) {
  LSXCipher::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint8_t>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  }
  return key;
}

constexpr bool IsKeyText(const char* hex) {
  for (std::size_t i = 0; i < 32; ++i) {
    if (HexValue(hex[i]) < 0) return false;
  }
  return hex[32] == '\0';
}

static_assert(IsKeyText(VELMAR_LSX_DEFAULT_KEY_HEX),
              "the default key setting must be 32 hexadecimal digits");
constexpr LSXCipher::Key kDefaultKey = ParseKey(VELMAR_LSX_DEFAULT_KEY_HEX);

std::string ToHex(const uint8_t* bytes, std::size_t size) {
  std::string hex(2 * size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    hex[2 * i] = kHexDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

LSXCipher::Key LSXCipher::DefaultKey() { return kDefaultKey; }

std::optional<LSXCipher::Key> LSXCipher::ParseKey(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

uint32_t MessageSeed(std::string_view acceptedResponse) {
  const auto signedChar = [&](std::size_t i) -> uint32_t {
    if (i >= acceptedResponse.size()) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(acceptedResponse[i])));
  };
  return signedChar(0) * 256u + signedChar(1);
}

LSXCipher::LSXCipher(uint32_t seed) : LSXCipher(seed, kDefaultKey, VELMAR_LSX_GENERATOR_SEED) {}

LSXCipher::LSXCipher(uint32_t seed, const Key& defaultKey, uint32_t generatorSeed) {
  if (seed == 0) {
    key = defaultKey;
    return;
  }
  RandGenerator generator(generatorSeed);
  const uint32_t first = generator.Next();
  generator.Seed(first + seed);
  for (uint8_t& byte : key) byte = static_cast<uint8_t>(generator.Next() & 0xFFu);
}

std::string LSXCipher::Encrypt(std::string_view text) const {
  const std::size_t pad = Crypto::kAesBlockSize - text.size() % Crypto::kAesBlockSize;
  std::vector<uint8_t> block(text.size() + pad, static_cast<uint8_t>(pad));
  std::copy(text.begin(), text.end(), block.begin());
  if (!Crypto::Aes128EcbEncrypt(key, block.data(), block.size(), block.data())) return {};
  return ToHex(block.data(), block.size());
}

std::string LSXCipher::Decrypt(std::string_view hex) const {
  const std::size_t count = hex.size() / 2;
  if (count == 0 || count % Crypto::kAesBlockSize != 0) return {};
  // Deciphered in place in the text that is returned, so a large message needs no second
  // block of its size.
  std::string text(count, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  for (std::size_t i = 0; i < count; ++i) {
    // A character that is not a hexadecimal digit has no defined value; it reads as 0.
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    bytes[i] = static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
  }
  if (!Crypto::Aes128EcbDecrypt(key, bytes, count, bytes)) return {};

  std::size_t length = count;
  const uint8_t pad = bytes[count - 1];
  bool padded = pad >= 1 && pad <= Crypto::kAesBlockSize;
  for (std::size_t i = count - (padded ? pad : 0); padded && i < count; ++i) {
    padded = bytes[i] == pad;
  }
  length -= padded ? pad : Crypto::kAesBlockSize;

  const void* nul = std::memchr(bytes, 0, length);
  text.resize(nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes)
                             : length);
  return text;
}

std::string MakeNonce(uint32_t ticks) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(ticks), static_cast<uint8_t>(ticks >> 8),
                            static_cast<uint8_t>(ticks >> 16), static_cast<uint8_t>(ticks >> 24)};
  Crypto::Md5Digest digest;
  if (!Crypto::Md5(bytes, sizeof bytes, &digest)) return {};
  return ToHex(digest.data(), digest.size());
}

std::string MakeNonce() { return MakeNonce(Platform::TickCount()); }

}  // namespace Velmar
