// The receive buffer far past its first 128 KiB and up to its capacity limit: long documents
// arriving in pieces, documents taken now and then, the buffer growing, moving its unread bytes
// to the front, and filling up at the limit. A model of the byte stream says what the buffer
// must hold at every step:
//   - the bytes pending, and the oldest complete document, byte for byte;
//   - it takes bytes until exactly the limit is pending and then offers no room; full at the
//     limit, it is overflowed exactly when it holds no complete document; below the limit it
//     refuses room only while it holds a complete document and is full or has grown, and is
//     then not overflowed;
//   - its capacity never exceeds the limit.
//
// Input: the first byte picks the limit (128, 256 or 512 KiB); then operations of three bytes
// each: an operation byte and a 16-bit count. Writes of up to 256 KiB at a time make the large
// sizes reachable from short inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "transport/LSXReceiveBuffer.h"

namespace {

using Velmar::LSXReceiveBuffer;

using Velmar::Fuzz::Check;

class Driver {
 public:
  explicit Driver(uint32_t limit) : buffer(0, limit) {}

  // Offers n bytes of document text the way the receive thread does (at most the free space per
  // receive, in pieces of at most piece bytes), ending with a NUL when terminate is set. Stops
  // when the buffer has no room.
  void Receive(std::size_t n, std::size_t piece, bool terminate) {
    const std::size_t total = n + (terminate ? 1 : 0);
    std::size_t offset = 0;
    while (offset < total) {
      const std::size_t capacityBefore = buffer.Capacity();
      char* position = buffer.WritePosition();
      {
        // Room is refused exactly at the limit, or while a complete document waits in a buffer
        // that is full or grown.
        const bool complete = firstNul != std::string::npos;
        const bool waits = complete && (capacityBefore > LSXReceiveBuffer::kInitialCapacity ||
                                        model.size() == capacityBefore);
        Check((position == nullptr) == (model.size() == buffer.CapacityLimit() || waits),
              "room is refused exactly at the limit or while a document waits");
      }
      if (position == nullptr) {
        const bool complete = firstNul != std::string::npos;
        if (model.size() == buffer.CapacityLimit()) {
          Check(buffer.IsOverflowed() == !complete,
                "a full buffer is overflowed exactly when it holds no complete document");
        } else {
          // Below the limit room is refused only while a complete document waits for the
          // reader: when the buffer is full with it (it does not grow for a slow reader), or
          // when it has grown (the reader takes it first so the block can be given back).
          Check(complete, "room is refused below the limit only while a document waits");
          Check(buffer.Capacity() > LSXReceiveBuffer::kInitialCapacity ||
                    model.size() == buffer.Capacity(),
                "room is refused below the limit only by a full or a grown buffer");
          Check(!buffer.IsOverflowed(), "a buffer with room left is not overflowed");
        }
        break;
      }
      const std::size_t room = buffer.FreeSpace();
      Check(room > 0, "a write position comes with room");
      std::size_t take = total - offset;
      if (take > piece) take = piece;
      if (take > room) take = room;
      // Text that changes with every byte, so a byte moved to the wrong place shows.
      for (std::size_t i = 0; i < take; ++i) {
        position[i] = offset + i < n ? static_cast<char>('a' + (phase + offset + i) % 26) : '\0';
      }
      const bool hadDocument = firstNul != std::string::npos;
      const std::size_t before = model.size();
      model.append(position, take);
      const bool completed = buffer.Commit(static_cast<uint32_t>(take));
      if (!hadDocument) firstNul = model.find('\0', before);
      Check(completed == (!hadDocument && firstNul != std::string::npos),
            "a commit reports the first document it completes");
      offset += take;
      Verify();
    }
    phase += n;
  }

  // Takes up to count complete documents, each compared with the model.
  void Take(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const char* front = buffer.Front();
      const std::size_t nul = firstNul;
      Check((front != nullptr) == (nul != std::string::npos),
            "a document is offered when complete");
      if (front == nullptr) return;
      const uint32_t length = buffer.FrontLength();
      Check(length == nul + 1, "the document ends at its NUL");
      Check(std::memcmp(front, model.data(), length) == 0, "the document holds the bytes received");
      buffer.Consume(length);
      model.erase(0, length);
      firstNul = model.find('\0');
      Verify();
    }
  }

  void Verify() const {
    Check(buffer.Pending() == model.size(), "every byte received and not taken is pending");
    Check(buffer.Capacity() <= buffer.CapacityLimit(), "the capacity stays within its limit");
    Check(buffer.Capacity() >= buffer.Pending(), "the pending bytes fit the capacity");
    const bool complete = firstNul != std::string::npos;
    // Between receives a buffer may be full below its limit; the next receive grows it.
    Check(!buffer.IsOverflowed() || (model.size() == buffer.Capacity() && !complete),
          "overflowed only when full without a complete document");
    Check((buffer.Terminator() != -1) == complete, "the terminator marks a complete document");
  }

 private:
  LSXReceiveBuffer buffer;
  std::string model;                         // the bytes the buffer must hold, oldest first
  std::size_t firstNul = std::string::npos;  // where the oldest document in model ends
  std::size_t phase = 0;  // document bytes offered so far; shifts the text of the next
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limit = LSXReceiveBuffer::kInitialCapacity << (data[0] % 3);
  Driver driver(limit);
  for (std::size_t at = 1; at + 3 <= size; at += 3) {
    const uint8_t operation = data[at];
    const uint32_t count = static_cast<uint32_t>(data[at + 1]) | (data[at + 2] << 8);
    switch (operation % 5) {
      case 0:  // a piece of a document, up to 256 KiB, in one receive where there is room
        driver.Receive(count * 4u, SIZE_MAX, false);
        break;
      case 1:  // the end of a document
        driver.Receive(count % 64u, SIZE_MAX, true);
        break;
      case 2:  // a document in small receives, as a slow sender gives it
        driver.Receive(count % 4096u, 1 + (operation >> 3), true);
        break;
      case 3:  // the reader takes some documents
        driver.Take(1 + count % 4u);
        break;
      default:  // the reader takes every document
        driver.Take(UINT32_MAX);
        break;
    }
  }
  driver.Take(UINT32_MAX);
  return 0;
}
