// Deciphering arbitrary text must never crash and never yield more than it could hold; text
// that Encrypt produced must always come back.
//
// Input: four bytes of message seed, then the text handed to Decrypt.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "transport/LSXCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t seed = 0;
  if (size >= 4) {
    std::memcpy(&seed, data, 4);
    data += 4;
    size -= 4;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Velmar::LSXCipher cipher(seed);

  const std::string plain = cipher.Decrypt(input);
  if (plain.size() > input.size() / 2) std::abort();
  if (plain.find('\0') != std::string::npos) std::abort();

  // The input taken as a plaintext goes through Encrypt and back up to its first NUL, with
  // either letter case of the hexadecimal text.
  const std::string hex = cipher.Encrypt(input);
  if (hex.size() != 2 * (size + 16 - size % 16)) std::abort();
  const std::string_view expected = input.substr(0, input.find('\0'));
  if (cipher.Decrypt(hex) != expected) std::abort();
  std::string upper = hex;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  if (cipher.Decrypt(upper) != expected) std::abort();
  return 0;
}
