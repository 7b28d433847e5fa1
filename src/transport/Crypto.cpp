// What the crypto backends share: the one-call forms and the early set-up, written once over
// the operations each backend (posix/Crypto.cpp, windows/Crypto.cpp) provides.

#include "transport/Crypto.h"

namespace Velmar::Crypto {

bool Aes128EcbEncrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return Aes128Ecb().Encrypt(key, in, size, out);
}

bool Aes128EcbDecrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return Aes128Ecb().Decrypt(key, in, size, out);
}

bool Prepare() {
  static constexpr uint8_t kBlock[kAesBlockSize] = {};
  uint8_t out[kAesBlockSize];
  Md5Digest digest;
  return Md5(kBlock, sizeof kBlock, &digest) &&
         Aes128EcbEncrypt(AesKey{}, kBlock, sizeof kBlock, out);
}

}  // namespace Velmar::Crypto
