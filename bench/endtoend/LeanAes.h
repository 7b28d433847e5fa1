#pragma once

// AES-128 in ECB mode the lean way: the cipher is fetched once and one context per direction is
// kept and re-keyed for every message (libcrypto on POSIX; on Windows one algorithm handle and
// one key object buffer). The anchor of the benchmark's codec figures; the SDK's own cipher is
// transport/LSXCipher.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velmar::Bench {

class LeanAes {
 public:
  using Key = std::array<uint8_t, 16>;

  LeanAes();
  ~LeanAes();
  LeanAes(const LeanAes&) = delete;
  LeanAes& operator=(const LeanAes&) = delete;

  // Enciphers or deciphers size bytes (a multiple of 16) under key, block by block, without
  // padding; in may equal out. Returns false when the library failed.
  bool Encrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out);
  bool Decrypt(const Key& key, const uint8_t* in, size_t size, uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> state;  // the library's handles
};

}  // namespace Velmar::Bench
