// AES-128-ECB and MD5 through CNG (bcrypt).

#include "transport/Crypto.h"

// bcrypt.h needs the types of windows.h (.clang-format keeps windows.h first).
#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace Velmar::Crypto {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm providers are opened once, on first use, and stay open for the life of the
// process: opening one is far dearer than a message, and closing them while the process ends
// could call into an already unloaded bcrypt.
struct Providers {
  BCRYPT_ALG_HANDLE aes = nullptr;  // AES with ECB chaining; null when it could not be opened
  BCRYPT_ALG_HANDLE md5 = nullptr;  // MD5; null when it could not be opened

  Providers() {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      aes = nullptr;
    } else if (!Succeeded(BCryptSetProperty(
                   aes, BCRYPT_CHAINING_MODE,
                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                   sizeof(BCRYPT_CHAIN_MODE_ECB), 0))) {
      // The default chaining mode is CBC, which must never be used in its place.
      BCryptCloseAlgorithmProvider(aes, 0);
      aes = nullptr;
    }
    if (!Succeeded(BCryptOpenAlgorithmProvider(&md5, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
      md5 = nullptr;
    }
  }
};

const Providers& GetProviders() {
  static const Providers providers;
  return providers;
}

// The size of the object a provider needs for one key or hash.
bool ObjectLength(BCRYPT_ALG_HANDLE algorithm, ULONG* length) {
  ULONG written = 0;
  return Succeeded(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(length), sizeof *length, &written,
                                     0));
}

// ULONG counts are 32-bit; larger inputs go through in slices of whole blocks.
constexpr std::size_t kSlice = std::size_t{1} << 20;

bool RunCipher(bool encrypt, const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  if (size % kAesBlockSize != 0) return false;
  const BCRYPT_ALG_HANDLE aes = GetProviders().aes;
  ULONG objectLength = 0;
  if (aes == nullptr || !ObjectLength(aes, &objectLength)) return false;
  std::vector<UCHAR> object(objectLength);
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (!Succeeded(BCryptGenerateSymmetricKey(aes, &handle, object.data(), objectLength,
                                            const_cast<PUCHAR>(key.data()),
                                            static_cast<ULONG>(key.size()), 0))) {
    return false;
  }
  // No initialisation vector (ECB) and no BCRYPT_BLOCK_PADDING: the padding rules belong to
  // the caller. The input is copied first, so in and out may be the same buffer.
  std::vector<UCHAR> slice;
  bool ok = true;
  for (std::size_t done = 0; ok && done < size; done += slice.size()) {
    slice.assign(in + done, in + done + (size - done < kSlice ? size - done : kSlice));
    ULONG produced = 0;
    const ULONG length = static_cast<ULONG>(slice.size());
    const NTSTATUS status = encrypt ? BCryptEncrypt(handle, slice.data(), length, nullptr, nullptr,
                                                    0, out + done, length, &produced, 0)
                                    : BCryptDecrypt(handle, slice.data(), length, nullptr, nullptr,
                                                    0, out + done, length, &produced, 0);
    ok = Succeeded(status) && produced == length;
  }
  BCryptDestroyKey(handle);
  return ok;
}

}  // namespace

bool Aes128EcbEncrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return RunCipher(true, key, in, size, out);
}

bool Aes128EcbDecrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out) {
  return RunCipher(false, key, in, size, out);
}

bool Md5(const void* data, std::size_t size, Md5Digest* digest) {
  const BCRYPT_ALG_HANDLE md5 = GetProviders().md5;
  ULONG objectLength = 0;
  if (md5 == nullptr || !ObjectLength(md5, &objectLength)) return false;
  std::vector<UCHAR> object(objectLength);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Succeeded(BCryptCreateHash(md5, &hash, object.data(), objectLength, nullptr, 0, 0))) {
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
