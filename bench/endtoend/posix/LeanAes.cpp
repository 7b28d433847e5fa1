// Lean AES-128-ECB through libcrypto: one explicit fetch, one context per direction, re-keyed
// for every call without fetching again.

#include "LeanAes.h"

#include <openssl/evp.h>

namespace Velmar::Bench {

struct LeanAes::State {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  EVP_CIPHER_CTX* contexts[2] = {EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_new()};  // decrypt, encrypt
  bool prepared[2] = {false, false};  // whether the context has its cipher and no padding

  ~State() {
    for (EVP_CIPHER_CTX* context : contexts) EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
  }

  bool Run(int encrypt, const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
    EVP_CIPHER_CTX* context = contexts[encrypt];
    if (cipher == nullptr || context == nullptr || size % 16 != 0) return false;
    if (!prepared[encrypt]) {
      if (EVP_CipherInit_ex2(context, cipher, key.data(), nullptr, encrypt, nullptr) != 1 ||
          EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        return false;
      }
      prepared[encrypt] = true;
    } else if (EVP_CipherInit_ex2(context, nullptr, key.data(), nullptr, encrypt, nullptr) != 1) {
      return false;
    }
    int produced = 0;
    return EVP_CipherUpdate(context, out, &produced, in, static_cast<int>(size)) == 1 &&
           static_cast<size_t>(produced) == size;
  }
};

LeanAes::LeanAes() : state(std::make_unique<State>()) {}
LeanAes::~LeanAes() = default;

bool LeanAes::Encrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
  return state->Run(1, key, in, size, out);
}

bool LeanAes::Decrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
  return state->Run(0, key, in, size, out);
}

}  // namespace Velmar::Bench
