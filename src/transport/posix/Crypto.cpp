// AES-128-ECB and MD5 through OpenSSL's EVP interface. The block-level AES_* calls and MD5()
// are deprecated in OpenSSL 3 and are not used.

#include "transport/Crypto.h"

#include <openssl/evp.h>

#include <memory>

namespace Velmar::Crypto {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// EVP counts in int; larger inputs go through in slices of whole blocks.
constexpr std::size_t kSlice = std::size_t{1} << 20;

bool RunCipher(bool encrypt, const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  if (size % kAesBlockSize != 0) return false;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return false;
  if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                        encrypt ? 1 : 0) != 1) {
    return false;
  }
  // The padding rules, and what a bad padding means, belong to the caller.
  if (EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) return false;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t slice = size - done < kSlice ? size - done : kSlice;
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), out + done, &produced, in + done,
                         static_cast<int>(slice)) != 1 ||
        static_cast<std::size_t>(produced) != slice) {
      return false;
    }
    done += slice;
  }
  int tail = 0;
  return EVP_CipherFinal_ex(context.get(), out + done, &tail) == 1 && tail == 0;
}

}  // namespace

bool Aes128EcbEncrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return RunCipher(true, key, in, size, out);
}

bool Aes128EcbDecrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return RunCipher(false, key, in, size, out);
}

bool Md5(const void* data, std::size_t size, Md5Digest* digest) {
  unsigned int length = 0;
  return EVP_Digest(data, size, digest->data(), &length, EVP_md5(), nullptr) == 1 &&
         length == digest->size();
}

}  // namespace Velmar::Crypto
