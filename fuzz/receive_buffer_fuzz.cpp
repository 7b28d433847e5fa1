// The receive buffer cut at arbitrary chunk sizes must hand out exactly the NUL-terminated
// documents of the stream, in order, and keep the rest.
//
// Input: the first byte picks the chunk size, the rest is the byte stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "transport/LSXReceiveBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] * 37u;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string_view> expected;
  std::size_t start = 0;
  for (std::size_t nul; (nul = stream.find('\0', start)) != std::string_view::npos;
       start = nul + 1) {
    expected.push_back(stream.substr(start, nul - start));
  }

  // A small threshold makes growth and compaction happen often.
  Velmar::LSXReceiveBuffer buffer(16);
  std::size_t taken = 0;
  std::size_t offset = 0;
  const auto takeAll = [&] {
    while (const char* front = buffer.Front()) {
      const uint32_t length = buffer.FrontLength();
      if (taken >= expected.size() || std::string_view(front, length - 1) != expected[taken]) {
        std::abort();
      }
      buffer.Consume(length);
      ++taken;
    }
  };
  while (offset < stream.size()) {
    char* position = buffer.WritePosition();
    if (position == nullptr) {
      // Full of documents nobody took, or grown and holding one: it takes bytes again once
      // they are taken. Far below the limit it then always has room.
      takeAll();
      position = buffer.WritePosition();
      if (position == nullptr) std::abort();
    }
    std::size_t n = stream.size() - offset;
    if (n > chunk) n = chunk;
    if (n > buffer.FreeSpace()) n = buffer.FreeSpace();
    std::memcpy(position, stream.data() + offset, n);
    offset += n;
    buffer.Commit(static_cast<uint32_t>(n));
    // Take documents only now and then, so that several pile up.
    if ((offset / chunk) % 3 != 0) continue;
    takeAll();
  }
  takeAll();
  if (taken != expected.size()) std::abort();
  if (buffer.Pending() != stream.size() - start) std::abort();
  return 0;
}
