#include "RawStream.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "BenchSystem.h"

namespace Velmar::Bench {

double RawStreamRate(const std::string& chunk, int chunks,
                     const std::function<bool(std::string_view)>& decode) {
  uint16_t port = 0;
  const RawSocket listener = RawListen(&port);
  if (listener == kNoRawSocket) return -1;
  const RawSocket writer = RawConnect(port);
  const RawSocket reader = writer != kNoRawSocket ? RawAccept(listener) : kNoRawSocket;
  RawClose(listener);
  if (reader == kNoRawSocket) {
    RawClose(writer);
    return -1;
  }
  const int64_t start = NowNs();
  std::thread sender([&] {
    for (int k = 0; k < chunks; ++k) {
      if (!RawSend(writer, chunk.data(), chunk.size())) break;
    }
    RawShutdown(writer);
  });
  std::string buffer(256 * 1024, '\0');
  size_t kept = 0;  // the start of a frame whose NUL has not come yet
  uint64_t decoded = 0;
  bool ok = true;
  for (;;) {
    if (kept == buffer.size()) buffer.resize(2 * buffer.size());
    const int64_t received = RawReceive(reader, buffer.data() + kept, buffer.size() - kept);
    if (received <= 0) break;
    const char* next = buffer.data();
    const char* end = buffer.data() + kept + received;
    while (const char* nul = static_cast<const char*>(std::memchr(next, 0, end - next))) {
      ok = decode(std::string_view(next, static_cast<size_t>(nul - next))) && ok;
      ++decoded;
      next = nul + 1;
    }
    kept = static_cast<size_t>(end - next);
    std::memmove(buffer.data(), next, kept);
  }
  const int64_t took = NowNs() - start;
  sender.join();
  RawClose(writer);
  RawClose(reader);
  uint64_t expected = 0;
  for (const char c : chunk) expected += c == '\0';
  expected *= static_cast<uint64_t>(chunks);
  if (!ok || kept != 0 || decoded != expected || took <= 0) return -1;
  return static_cast<double>(decoded) / (static_cast<double>(took) * 1e-9);
}

}  // namespace Velmar::Bench
