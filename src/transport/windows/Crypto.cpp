// AES-128-ECB and MD5 through CNG (bcrypt).
//
// Deciphering goes through AES in CBC mode, each block then XORed with the ciphertext block
// before it: that gives every block deciphered on its own, as ECB does, in one call of the
// library. Some CNG implementations (Wine's) run an ECB call one block at a time, setting the
// cipher up again for each: 0.86 ms for 64 KiB against 0.08 ms.

#include "transport/Crypto.h"

// bcrypt.h needs the types of windows.h (.clang-format keeps windows.h first).
#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace Velmar::Crypto {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The size of the object a provider needs for one key or hash; 0 when it cannot be read.
ULONG ObjectLength(BCRYPT_ALG_HANDLE algorithm) {
  ULONG length = 0;
  ULONG written = 0;
  if (!Succeeded(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                   reinterpret_cast<PUCHAR>(&length), sizeof length, &written,
                                   0))) {
    return 0;
  }
  return length;
}

// The algorithm providers are opened once, on first use, and stay open for the life of the
// process: opening one is far dearer than a message, and closing them while the process ends
// could call into an already unloaded bcrypt.
struct Providers {
  BCRYPT_ALG_HANDLE aes = nullptr;     // AES with ECB chaining; null when it could not be opened
  BCRYPT_ALG_HANDLE aesCbc = nullptr;  // AES with CBC chaining, for deciphering; null: use aes
  BCRYPT_ALG_HANDLE md5 = nullptr;     // MD5; null when it could not be opened
  ULONG aesObjectLength = 0;           // the size of one AES key object, of either
  ULONG md5ObjectLength = 0;           // the size of one MD5 hash object

  Providers() {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      aes = nullptr;
    } else if (!Succeeded(BCryptSetProperty(
                   aes, BCRYPT_CHAINING_MODE,
                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                   sizeof(BCRYPT_CHAIN_MODE_ECB), 0)) ||
               (aesObjectLength = ObjectLength(aes)) == 0) {
      // The default chaining mode is CBC, which must never be used in its place.
      BCryptCloseAlgorithmProvider(aes, 0);
      aes = nullptr;
    }
    if (aes != nullptr &&
        Succeeded(BCryptOpenAlgorithmProvider(&aesCbc, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      if (!Succeeded(BCryptSetProperty(
              aesCbc, BCRYPT_CHAINING_MODE,
              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
              sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) ||
          ObjectLength(aesCbc) > aesObjectLength) {
        BCryptCloseAlgorithmProvider(aesCbc, 0);
        aesCbc = nullptr;
      }
    } else {
      aesCbc = nullptr;
    }
    if (!Succeeded(BCryptOpenAlgorithmProvider(&md5, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
      md5 = nullptr;
    } else if ((md5ObjectLength = ObjectLength(md5)) == 0) {
      BCryptCloseAlgorithmProvider(md5, 0);
      md5 = nullptr;
    }
  }
};

const Providers& GetProviders() {
  static const Providers providers;
  return providers;
}

// ULONG counts are 32-bit; larger inputs go through in slices of whole blocks.
constexpr std::size_t kSlice = std::size_t{1} << 20;
// The cipher copies its input one slice at a time and keeps that copy's storage for the next
// call, so its slices are small: a large document leaves no large block behind.
constexpr std::size_t kCipherSlice = std::size_t{16} << 10;

}  // namespace

struct Aes128Ecb::State {
  std::vector<UCHAR> keyObject;        // where the key handle's object lives
  BCRYPT_KEY_HANDLE handle = nullptr;  // the key of the last call; null before the first
  AesKey key{};                        // what handle was made from
  bool chained = false;                // handle was made for chained deciphering
  std::vector<UCHAR> input;            // a copy of the slice being enciphered, so in may equal out;
                                       // at most kCipherSlice bytes and one block
  std::vector<UCHAR> output;           // a chained decipherment's output, as large

  ~State() { Forget(); }

  void Forget() {
    if (handle != nullptr) BCryptDestroyKey(handle);
    handle = nullptr;
    SecureZeroMemory(key.data(), key.size());
  }

  // Makes the key handle for this call unless it already holds this key for this use.
  bool Prepare(const AesKey& wanted, bool chain) {
    if (handle != nullptr && key == wanted && chained == chain) return true;
    Forget();
    const Providers& providers = GetProviders();
    if (providers.aes == nullptr) return false;
    keyObject.resize(providers.aesObjectLength);
    if (!Succeeded(BCryptGenerateSymmetricKey(
            chain ? providers.aesCbc : providers.aes, &handle, keyObject.data(),
            static_cast<ULONG>(keyObject.size()), const_cast<PUCHAR>(wanted.data()),
            static_cast<ULONG>(wanted.size()), 0))) {
      handle = nullptr;
      return false;
    }
    key = wanted;
    chained = chain;
    return true;
  }

  bool Run(bool encrypt, const AesKey& wanted, const uint8_t* in, std::size_t size, uint8_t* out) {
    const bool chain = !encrypt && GetProviders().aesCbc != nullptr;
    if (size % kAesBlockSize != 0 || !Prepare(wanted, chain)) return false;
    // No BCRYPT_BLOCK_PADDING: the padding rules belong to the caller.
    bool ok = true;
    if (!chain) {
      for (std::size_t done = 0; ok && done < size; done += input.size()) {
        input.assign(in + done,
                     in + done + (size - done < kCipherSlice ? size - done : kCipherSlice));
        ULONG produced = 0;
        const ULONG length = static_cast<ULONG>(input.size());
        const NTSTATUS status = encrypt
                                    ? BCryptEncrypt(handle, input.data(), length, nullptr, nullptr,
                                                    0, out + done, length, &produced, 0)
                                    : BCryptDecrypt(handle, input.data(), length, nullptr, nullptr,
                                                    0, out + done, length, &produced, 0);
        ok = Succeeded(status) && produced == length;
      }
    } else {
      // Each slice is deciphered behind a block of zeros whose own output is dropped: the
      // vector, and whatever chain a kept key carries on from its last call (Wine's does when
      // the vector is unchanged), reach that block only. Every block after it comes out XORed
      // with the ciphertext block before it, undone here.
      for (std::size_t done = 0; ok && done < size; done += input.size() - kAesBlockSize) {
        const std::size_t slice = size - done < kCipherSlice ? size - done : kCipherSlice;
        input.assign(kAesBlockSize, 0);
        input.insert(input.end(), in + done, in + done + slice);
        output.resize(input.size());
        UCHAR vector[kAesBlockSize] = {};  // the library writes over it
        ULONG produced = 0;
        const ULONG length = static_cast<ULONG>(input.size());
        ok = Succeeded(BCryptDecrypt(handle, input.data(), length, nullptr, vector, sizeof vector,
                                     output.data(), length, &produced, 0)) &&
             produced == length;
        for (std::size_t i = 0; ok && i < slice; ++i) {
          out[done + i] = output[kAesBlockSize + i] ^ input[i];
        }
      }
    }
    if (!ok) Forget();
    return ok;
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
  const Providers& providers = GetProviders();
  if (providers.md5 == nullptr) return false;
  std::vector<UCHAR> object(providers.md5ObjectLength);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Succeeded(BCryptCreateHash(providers.md5, &hash, object.data(),
                                  static_cast<ULONG>(object.size()), nullptr, 0, 0))) {
    return false;
  }
  bool ok = true;
  const UCHAR* next = static_cast<const UCHAR*>(data);
  while (ok && size > 0) {
    const ULONG length = static_cast<ULONG>(size < kSlice ? size : kSlice);
    ok = Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(next), length, 0));
    next += length;
    size -= length;
  }
  ok = ok &&
       Succeeded(BCryptFinishHash(hash, digest->data(), static_cast<ULONG>(digest->size()), 0));
  BCryptDestroyHash(hash);
  return ok;
}

}  // namespace Velmar::Crypto
