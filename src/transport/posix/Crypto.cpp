// AES-128-ECB and MD5 through OpenSSL's EVP interface. The block-level AES_* calls and MD5()
// are deprecated in OpenSSL 3 and are not used.

#include "transport/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Velmar::Crypto {
namespace {

// The library's set-up and the algorithms, made once per process on first use. Initialising
// without the configuration file spares every start-up the reading of it (nothing here needs
// what it configures), and fetching explicitly spares every message the implicit look-up that
// EVP_aes_128_ecb() and EVP_md5() imply. The algorithms are freed when this library is unloaded
// or the process ends; libcrypto's own clean-up at exit, registered while the constructor
// initialises it, runs after that.
struct Algorithms {
  EVP_CIPHER* aes = nullptr;  // AES-128-ECB; null when the library could not provide it
  EVP_MD* md5 = nullptr;      // MD5; null when the library could not provide it

  Algorithms() {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) return;
    aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  }
  ~Algorithms() {
    EVP_CIPHER_free(aes);
    EVP_MD_free(md5);
  }
  Algorithms(const Algorithms&) = delete;
  Algorithms& operator=(const Algorithms&) = delete;
};

const Algorithms& GetAlgorithms() {
  static const Algorithms algorithms;
  return algorithms;
}

// EVP counts in int; larger inputs go through in slices of whole blocks.
constexpr std::size_t kSlice = std::size_t{1} << 20;

}  // namespace

struct Aes128Ecb::State {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  bool prepared = false;  // whether context holds the cipher and has padding switched off
  bool keyed = false;     // whether context is keyed with key for direction
  bool encrypting = false;
  AesKey key{};

  ~State() {
    EVP_CIPHER_CTX_free(context);
    OPENSSL_cleanse(key.data(), key.size());
  }

  // Keys the context for this call unless it already holds this key and direction.
  bool Prepare(bool encrypt, const AesKey& wanted) {
    if (keyed && encrypting == encrypt && key == wanted) return true;
    keyed = false;
    const int direction = encrypt ? 1 : 0;
    if (!prepared) {
      const EVP_CIPHER* aes = GetAlgorithms().aes;
      if (aes == nullptr ||
          EVP_CipherInit_ex(context, aes, nullptr, wanted.data(), nullptr, direction) != 1) {
        return false;
      }
      // The padding rules, and what a bad padding means, belong to the caller. The setting
      // outlasts every later keying of the context.
      if (EVP_CIPHER_CTX_set_padding(context, 0) != 1) return false;
      prepared = true;
    } else if (EVP_CipherInit_ex(context, nullptr, nullptr, wanted.data(), nullptr, direction) !=
               1) {
      // Without a cipher the context keeps its own and only takes the key and direction.
      return false;
    }
    keyed = true;
    encrypting = encrypt;
    key = wanted;
    return true;
  }

  bool Run(bool encrypt, const AesKey& wanted, const uint8_t* in, std::size_t size, uint8_t* out) {
    if (size % kAesBlockSize != 0 || context == nullptr || !Prepare(encrypt, wanted)) {
      return false;
    }
    // Without padding, whole blocks go in and come out at once and the context holds nothing
    // back, so no final call is needed and the context can take the next message under the
    // same key as it stands.
    std::size_t done = 0;
    while (done < size) {
      const std::size_t slice = size - done < kSlice ? size - done : kSlice;
      int produced = 0;
      if (EVP_CipherUpdate(context, out + done, &produced, in + done, static_cast<int>(slice)) !=
              1 ||
          static_cast<std::size_t>(produced) != slice) {
        keyed = false;  // keyed afresh by the next call
        return false;
      }
      done += slice;
    }
    return true;
  }
};

Aes128Ecb::Aes128Ecb() : state(std::make_unique<State>()) {}

Aes128Ecb::~Aes128Ecb() = default;

bool Aes128Ecb::Encrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return state->Run(true, key, in, size, out);
}

bool Aes128Ecb::Decrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return state->Run(false, key, in, size, out);
}

bool Md5(const void* data, std::size_t size, Md5Digest* digest) {
  const EVP_MD* md5 = GetAlgorithms().md5;
  unsigned int length = 0;
  return md5 != nullptr && EVP_Digest(data, size, digest->data(), &length, md5, nullptr) == 1 &&
         length == digest->size();
}

}  // namespace Velmar::Crypto
