#pragma once

// AES-128 and MD5 from the platform's crypto library: OpenSSL's libcrypto on POSIX, CNG
// (bcrypt) on Windows. Exactly one backend is built.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Velmar::Crypto {

inline constexpr std::size_t kAesBlockSize = 16;
using AesKey = std::array<uint8_t, 16>;
using Md5Digest = std::array<uint8_t, 16>;

// Enciphers or deciphers size bytes (a multiple of kAesBlockSize) block by block in ECB mode,
// with no padding of the library's own. in and out may be the same buffer. The key schedule is
// prepared for every call. Returns false when size is not a multiple of the block size or the
// library failed; out is then unspecified.
bool Aes128EcbEncrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);
bool Aes128EcbDecrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);

// The MD5 digest (RFC 1321) of size bytes. Returns false when the library failed.
bool Md5(const void* data, std::size_t size, Md5Digest* digest);

}  // namespace Velmar::Crypto
