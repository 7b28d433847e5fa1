#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "VelmarBuildSettings.h"

namespace Velmar {

// The bytes an LSX connection has received and not yet handed on, cut into documents at NUL
// bytes. It starts at 128 KiB and moves the unread bytes to the front before a receive when
// they are few or the room behind them runs short.
//
// It grows (doubling up to 1 MiB, then by a quarter) only to make room for a document that does
// not fit yet: while it holds a complete document it does not grow, so a peer that sends faster
// than the reader takes fills it and then waits for the reader (the socket holds the peer back)
// instead of growing it. Once a grown buffer has handed on its complete documents it gives its
// memory back and returns to 128 KiB, unless the unread bytes need more; until then it takes
// no more bytes.
//
// Growth stops at the capacity limit. A peer that sends a document longer than the limit (or
// never sends a NUL at all) then fills the buffer with no complete document in it: IsOverflowed
// reports that, and the connection treats it as the loss of its socket.
//
// Not thread-safe: the owner guards every call with one lock, except Terminator, which may be
// read without it. Only the receiving thread calls WritePosition and Commit; they are the only
// calls that grow or move the bytes.
class LSXReceiveBuffer {
 public:
  static constexpr uint32_t kInitialCapacity = 0x20000;
  // Below this capacity the buffer doubles when it grows; from here on it grows by a quarter.
  static constexpr uint32_t kDoublingLimit = 0x100000;
  static constexpr uint32_t kLargestCapacityLimit = 0x80000000u;

  // threshold 0 means capacity / 16 (8192). capacityLimit is raised to kInitialCapacity and
  // lowered to kLargestCapacityLimit when outside that range.
  explicit LSXReceiveBuffer(uint32_t threshold = 0,
                            uint32_t capacityLimit = VELMAR_RECEIVE_BUFFER_CAP);
  LSXReceiveBuffer(const LSXReceiveBuffer&) = delete;
  LSXReceiveBuffer& operator=(const LSXReceiveBuffer&) = delete;

  // Forgets every byte held (the capacity stays), as for a new connection.
  void Clear();

  // Where the next received bytes go, after growing, shrinking or compacting the buffer as
  // needed, or nullptr when it takes no bytes now: it is full, or it is grown and still holds a
  // complete document. FreeSpace then tells how many bytes may be written there.
  char* WritePosition();
  uint32_t FreeSpace() const { return capacity - write; }

  // Takes n bytes written at the write position (at most FreeSpace). Returns whether they
  // completed a document when none was complete before.
  bool Commit(uint32_t n);

  // The oldest complete document (ending at its NUL), or nullptr when none is held.
  const char* Front() const;
  // Length of the front document with its NUL. Only meaningful when Front is not nullptr.
  uint32_t FrontLength() const;
  // Drops n bytes from the front and finds the next complete document, if any.
  void Consume(uint32_t n);

  // Offset of the NUL ending the oldest complete document, or -1. Safe to read without the lock.
  int32_t Terminator() const { return terminator.load(std::memory_order_acquire); }

  // Whether the buffer is full at its capacity limit without holding a complete document, so
  // that no reader can ever make room again.
  bool IsOverflowed() const;
  // Whether receiving is worth resuming after WritePosition gave nullptr: no complete document
  // is held (so growth or room awaits), or a buffer that has not grown is at least half free.
  // A receiving thread that waits for this is not woken for every document the reader takes.
  bool HasRoom() const;

  uint32_t Capacity() const { return capacity; }
  uint32_t Threshold() const { return threshold; }
  uint32_t CapacityLimit() const { return capacityLimit; }
  // Bytes received and not yet consumed.
  uint32_t Pending() const { return write - read; }

 private:
  // Raises the capacity (up to the limit) and moves the unread bytes to the front. Returns
  // false when the limit is reached or memory is refused; the buffer is then unchanged.
  bool Grow();
  // Returns to kInitialCapacity, keeping the unread bytes (which must fit). Returns false when
  // memory is refused; the buffer is then unchanged.
  bool Shrink();
  // Sets terminator to the first NUL in [from, write), or leaves it at -1.
  void ScanFrom(uint32_t from);

  std::unique_ptr<char[]> data;         // the bytes; capacity long
  uint32_t capacity;                    // size of data
  uint32_t read = 0;                    // offset of the first byte not yet taken
  uint32_t write = 0;                   // offset one past the last byte received
  std::atomic<int32_t> terminator{-1};  // NUL ending the oldest complete document, or -1
  const uint32_t threshold;             // grow when less than this would stay free
  const uint32_t capacityLimit;         // the capacity never grows beyond this
};

}  // namespace Velmar
