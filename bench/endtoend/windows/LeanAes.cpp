// Lean AES-128-ECB through CNG: the algorithm handles are opened once, and each call makes its
// key in a key object buffer that is kept. Deciphering runs as one CBC call with a zero vector,
// each block then XORed with the ciphertext block before it (ECB in one call of the library,
// where some implementations run ECB a block at a time).

#include "LeanAes.h"

// winsock2.h before windows.h, and both before bcrypt.h.
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace Velmar::Bench {

struct LeanAes::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_ALG_HANDLE chained = nullptr;  // CBC, for deciphering
  std::vector<UCHAR> keyObject;         // the key object of every call
  std::vector<UCHAR> copy;              // the ciphertext of a decipherment

  State() {
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) {
      algorithm = nullptr;
      return;
    }
    BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                      reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                      sizeof(BCRYPT_CHAIN_MODE_ECB), 0);
    DWORD length = 0;
    ULONG written = 0;
    if (BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length),
                          sizeof length, &written, 0) == 0) {
      keyObject.resize(length);
    }
    if (BCryptOpenAlgorithmProvider(&chained, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0 ||
        BCryptSetProperty(chained, BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                          sizeof(BCRYPT_CHAIN_MODE_CBC), 0) != 0) {
      chained = nullptr;
    }
  }
  ~State() {
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (chained != nullptr) BCryptCloseAlgorithmProvider(chained, 0);
  }

  bool Run(bool encrypt, const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
    if (algorithm == nullptr || chained == nullptr || size % 16 != 0) return false;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!encrypt) {
      copy.assign(in, in + size);
      in = copy.data();
    }
    if (BCryptGenerateSymmetricKey(encrypt ? algorithm : chained, &handle, keyObject.data(),
                                   static_cast<ULONG>(keyObject.size()),
                                   const_cast<PUCHAR>(key.data()), 16, 0) != 0) {
      return false;
    }
    ULONG done = 0;
    UCHAR vector[16] = {};
    const NTSTATUS status =
        encrypt ? BCryptEncrypt(handle, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr,
                                nullptr, 0, out, static_cast<ULONG>(size), &done, 0)
                : BCryptDecrypt(handle, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr,
                                vector, sizeof vector, out, static_cast<ULONG>(size), &done, 0);
    BCryptDestroyKey(handle);
    if (!encrypt) {
      for (size_t i = 16; i < size; ++i) out[i] ^= in[i - 16];
    }
    return status == 0 && done == size;
  }
};

LeanAes::LeanAes() : state(std::make_unique<State>()) {}
LeanAes::~LeanAes() = default;

bool LeanAes::Encrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
  return state->Run(true, key, in, size, out);
}

bool LeanAes::Decrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out) {
  return state->Run(false, key, in, size, out);
}

}  // namespace Velmar::Bench
