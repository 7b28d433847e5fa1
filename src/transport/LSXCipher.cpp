#include "transport/LSXCipher.h"

#include <cstring>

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

// The two lower-case hexadecimal digits of every byte.
struct HexPairTable {
  char digits[256][2] = {};
  constexpr HexPairTable() {
    for (int byte = 0; byte < 256; ++byte) {
      digits[byte][0] = kHexDigits[byte >> 4];
      digits[byte][1] = kHexDigits[byte & 0x0F];
    }
  }
};
constexpr HexPairTable kHexPairs;

// The value of every character as a hexadecimal digit; 0 for a character that is none, which
// has no defined value in a ciphertext.
struct HexValueTable {
  uint8_t value[256] = {};  // as the low digit of a byte
  uint8_t high[256] = {};   // as the high digit: value * 16
  constexpr HexValueTable() {
    for (int c = 0; c < 256; ++c) {
      const int digit = HexValue(static_cast<char>(c));
      value[c] = static_cast<uint8_t>(digit < 0 ? 0 : digit);
      high[c] = static_cast<uint8_t>(value[c] << 4);
    }
  }
};
constexpr HexValueTable kHexValues;

// Checks nothing itself: the static_assert on IsKeyText ahead of its use ensures 32 digits, so
// HexValue cannot yield -1 here.
constexpr LSXCipher::Key ParseKey(const char* hex) {
  LSXCipher::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint8_t>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  }
  return key;
}

// A short string ends the loop at its NUL, which is no digit, so nothing past the terminator is
// read.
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
  for (std::size_t i = 0; i < size; ++i) std::memcpy(&hex[2 * i], kHexPairs.digits[bytes[i]], 2);
  return hex;
}

}  // namespace

LSXCipher::Key LSXCipher::DefaultKey() { return kDefaultKey; }

LSXCipher::Settings LSXCipher::BuildSettings() {
  return Settings{kDefaultKey, VELMAR_LSX_GENERATOR_SEED};
}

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
    // The casts sign-extend whether or not plain char is signed: the bytes FF 41 give 0xFFFFFFFF *
    // 256 + 0x41, which wraps to 0xFFFFFF41.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(acceptedResponse[i])));
  };
  return signedChar(0) * 256u + signedChar(1);
}

LSXCipher::LSXCipher(uint32_t seed) : LSXCipher(seed, BuildSettings()) {}

LSXCipher::LSXCipher(uint32_t seed, const Settings& settings) {
  if (seed == 0) {
    key = settings.defaultKey;
    return;
  }
  RandGenerator generator(settings.generatorSeed);
  const uint32_t first = generator.Next();
  generator.Seed(first + seed);
  for (uint8_t& byte : key) byte = static_cast<uint8_t>(generator.Next() & 0xFFu);
}

std::string LSXCipher::Encrypt(std::string_view text) const {
  Crypto::Aes128Ecb context;
  std::string out;
  Encrypt(text, context, out);
  return out;
}

bool LSXCipher::Encrypt(std::string_view text, Crypto::Aes128Ecb& context, std::string& out) const {
  const std::size_t pad = Crypto::kAesBlockSize - text.size() % Crypto::kAesBlockSize;
  const std::size_t size = text.size() + pad;
  // The padded plaintext is enciphered in the first half of out, then spread into hexadecimal
  // from the back: byte i becomes characters 2i and 2i + 1, which hold no byte still to be read.
  out.resize(2 * size);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(bytes, text.data(), text.size());
  std::memset(bytes + text.size(), static_cast<int>(pad), pad);
  if (!context.Encrypt(key, bytes, size, bytes)) {
    out.clear();
    return false;
  }
  char* hex = out.data();
  for (std::size_t i = size; i-- > 0;) std::memcpy(hex + 2 * i, kHexPairs.digits[bytes[i]], 2);
  return true;
}

std::string LSXCipher::Decrypt(std::string_view hex) const {
  Crypto::Aes128Ecb context;
  std::string text;
  Decrypt(hex, context, text);
  return text;
}

void LSXCipher::Decrypt(std::string_view hex, Crypto::Aes128Ecb& context, std::string& out) const {
  const std::size_t count = hex.size() / 2;
  if (count == 0 || count % Crypto::kAesBlockSize != 0) {
    out.clear();
    return;
  }
  // Deciphered in place in out, so a large message needs no second block of its size. A
  // character that is not a hexadecimal digit reads as 0.
  out.resize(count);
  const auto* digits = reinterpret_cast<const uint8_t*>(hex.data());
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] =
        static_cast<uint8_t>(kHexValues.high[digits[2 * i]] | kHexValues.value[digits[2 * i + 1]]);
  }
  if (!context.Decrypt(key, bytes, count, bytes)) {
    out.clear();
    return;
  }

  std::size_t length = count;
  const uint8_t pad = bytes[count - 1];
  bool padded = pad >= 1 && pad <= Crypto::kAesBlockSize;
  for (std::size_t i = count - (padded ? pad : 0); padded && i < count; ++i) {
    padded = bytes[i] == pad;
  }
  length -= padded ? pad : Crypto::kAesBlockSize;

  const void* nul = std::memchr(bytes, 0, length);
  out.resize(nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes)
                            : length);
}

std::string MakeNonce(uint32_t ticks) {
  // Shifting fixes the byte order on any host: 0x01020304 is hashed as 04 03 02 01.
  const uint8_t bytes[4] = {static_cast<uint8_t>(ticks), static_cast<uint8_t>(ticks >> 8),
                            static_cast<uint8_t>(ticks >> 16), static_cast<uint8_t>(ticks >> 24)};
  Crypto::Md5Digest digest;
  if (!Crypto::Md5(bytes, sizeof bytes, &digest)) return {};
  return ToHex(digest.data(), digest.size());
}

std::string MakeNonce() { return MakeNonce(Platform::TickCount()); }

}  // namespace Velmar
