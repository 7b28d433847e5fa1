// Micro-benchmarks of the transport: the per-message cipher (a fresh key derivation and AES key
// schedule for every message, as the connection does) and the receive buffer's framing.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "transport/LSXCipher.h"
#include "transport/LSXReceiveBuffer.h"

namespace {

// A typical answer of about 300 bytes.
std::string TypicalDocument() {
  std::string document =
      "<LSX><Response id=\"42\"><Profile UserId=\"1000987654321\" PersonaId=\"1000123456789\" "
      "Persona=\"SkyloopPilot\" Country=\"DE\" Language=\"de_DE\" IsUnderAge=\"false\" "
      "AvatarId=\"\"/></Response></LSX>";
  document.resize(300, ' ');
  return document;
}

void BM_EncryptTypicalDocument(benchmark::State& state) {
  const std::string document = TypicalDocument();
  const uint32_t seed = 0x3132u;
  for (auto _ : state) {
    std::string hex = Velmar::LSXCipher(seed).Encrypt(document);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_EncryptTypicalDocument);

void BM_DecryptTypicalDocument(benchmark::State& state) {
  const uint32_t seed = 0x3132u;
  const std::string hex = Velmar::LSXCipher(seed).Encrypt(TypicalDocument());
  for (auto _ : state) {
    std::string text = Velmar::LSXCipher(seed).Decrypt(hex);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(hex.size()));
}
BENCHMARK(BM_DecryptTypicalDocument);

void BM_KeyDerivation(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state) {
    Velmar::LSXCipher cipher(seed++);
    benchmark::DoNotOptimize(cipher.GetKey());
  }
}
BENCHMARK(BM_KeyDerivation);

void BM_Nonce(benchmark::State& state) {
  uint32_t ticks = 0;
  for (auto _ : state) {
    std::string nonce = Velmar::MakeNonce(ticks++);
    benchmark::DoNotOptimize(nonce);
  }
}
BENCHMARK(BM_Nonce);

// Frames a stream of NUL-terminated documents arriving in chunks of range(0) bytes, taking each
// document as soon as it is complete, as the receive thread and the message thread do together.
void BM_ReceiveBufferFraming(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  std::string stream;
  const std::string document = TypicalDocument();
  while (stream.size() < (1u << 20)) stream += document + '\0';
  Velmar::LSXReceiveBuffer buffer;
  std::size_t documents = 0;
  for (auto _ : state) {
    std::size_t offset = 0;
    while (offset < stream.size()) {
      char* position = buffer.WritePosition();
      const std::size_t n =
          std::min({chunk, stream.size() - offset, std::size_t{buffer.FreeSpace()}});
      std::memcpy(position, stream.data() + offset, n);
      offset += n;
      buffer.Commit(static_cast<uint32_t>(n));
      while (const char* front = buffer.Front()) {
        benchmark::DoNotOptimize(front);
        buffer.Consume(buffer.FrontLength());
        ++documents;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
  state.counters["documents"] =
      benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveBufferFraming)->Arg(64)->Arg(1460)->Arg(65536);

// One document of range(0) bytes arriving in 64 KiB chunks: the buffer grows to hold it.
void BM_ReceiveBufferLargeDocument(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::string stream(size, 'x');
  stream.push_back('\0');
  for (auto _ : state) {
    Velmar::LSXReceiveBuffer buffer;
    std::size_t offset = 0;
    while (offset < stream.size()) {
      char* position = buffer.WritePosition();
      const std::size_t n =
          std::min({std::size_t{65536}, stream.size() - offset, std::size_t{buffer.FreeSpace()}});
      std::memcpy(position, stream.data() + offset, n);
      offset += n;
      buffer.Commit(static_cast<uint32_t>(n));
    }
    benchmark::DoNotOptimize(buffer.Front());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ReceiveBufferLargeDocument)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
