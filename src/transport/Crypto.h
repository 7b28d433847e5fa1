#pragma once

// AES-128 and MD5 from the platform's crypto library: OpenSSL's libcrypto on POSIX, CNG
// (bcrypt) on Windows. Exactly one backend is built. The library is set up once per process,
// on first use: libcrypto without reading its configuration file, the algorithms looked up
// once; bcrypt's algorithm providers opened once and kept open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velmar::Crypto {

inline constexpr std::size_t kAesBlockSize = 16;
using AesKey = std::array<uint8_t, 16>;
using Md5Digest = std::array<uint8_t, 16>;

// An AES-128-ECB context that is made once and takes the key of every call, so that a connection
// pays for the library's cipher object once rather than per message. A call under the key and
// direction of the call before it uses the key schedule already made; any other key is set up
// afresh. Calls on one object must not overlap: the owner serialises them (one object per
// direction, or a lock).
class Aes128Ecb {
 public:
  Aes128Ecb();
  ~Aes128Ecb();
  Aes128Ecb(const Aes128Ecb&) = delete;
  Aes128Ecb& operator=(const Aes128Ecb&) = delete;

  // Enciphers or deciphers size bytes (a multiple of kAesBlockSize) block by block under key,
  // with no padding of the library's own. in and out may be the same buffer. Returns false when
  // size is not a multiple of the block size or the library failed; out is then unspecified.
  // A failed call leaves the object usable for the next one.
  bool Encrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);
  bool Decrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> state;  // the library's context and what is kept with it
};

// The same with a context made for this one call.
bool Aes128EcbEncrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);
bool Aes128EcbDecrypt(const AesKey& key, const uint8_t* in, std::size_t size, uint8_t* out);

// The MD5 digest (RFC 1321) of size bytes. Returns false when the library failed.
bool Md5(const void* data, std::size_t size, Md5Digest* digest);

// Sets the library up now, as the first use would, and runs one digest and one block through
// it, so that a caller with time to spare (waiting for a peer) spares the first message that
// set-up. False when the library could not provide the algorithms; calling it is never needed.
bool Prepare();

}  // namespace Velmar::Crypto
