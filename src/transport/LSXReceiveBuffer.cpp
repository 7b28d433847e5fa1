#include "transport/LSXReceiveBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Velmar {
namespace {

static_assert(VELMAR_RECEIVE_BUFFER_CAP >= LSXReceiveBuffer::kInitialCapacity &&
                  VELMAR_RECEIVE_BUFFER_CAP <= LSXReceiveBuffer::kLargestCapacityLimit,
              "the receive buffer cap must lie between 128 KiB and 2 GiB");

uint32_t ClampLimit(uint32_t limit) {
  return std::clamp(limit, LSXReceiveBuffer::kInitialCapacity,
                    LSXReceiveBuffer::kLargestCapacityLimit);
}

}  // namespace

LSXReceiveBuffer::LSXReceiveBuffer(uint32_t compactThreshold, uint32_t largestCapacity)
    : data(new char[kInitialCapacity]),
      capacity(kInitialCapacity),
      threshold(compactThreshold != 0 ? compactThreshold : kInitialCapacity / 16),
      capacityLimit(ClampLimit(largestCapacity)) {}

void LSXReceiveBuffer::Clear() {
  read = 0;
  write = 0;
  terminator.store(-1, std::memory_order_release);
}

bool LSXReceiveBuffer::Grow() {
  if (capacity >= capacityLimit) return false;
  // Doubling while small; from kDoublingLimit on by a quarter, so that for a large document
  // the buffer is at most a quarter larger than the document, and the old block and the new
  // one, which exist together while the bytes move, stay near twice the document. Growing from
  // below the limit cannot overflow: the limit is at most 2^31.
  const uint32_t step = capacity < kDoublingLimit ? capacity : capacity / 4;
  const uint32_t grown = std::min(capacity + step, capacityLimit);
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
  if (!bigger) return false;
  // Only the unread bytes move, to the front.
  const uint32_t pending = write - read;
  std::memcpy(bigger.get(), data.get() + read, pending);
  const int32_t t = terminator.load(std::memory_order_relaxed);
  if (t != -1) terminator.store(t - static_cast<int32_t>(read), std::memory_order_release);
  data = std::move(bigger);
  capacity = grown;
  read = 0;
  write = pending;
  return true;
}

bool LSXReceiveBuffer::Shrink() {
  std::unique_ptr<char[]> smaller(new (std::nothrow) char[kInitialCapacity]);
  if (!smaller) return false;
  const uint32_t pending = write - read;
  std::memcpy(smaller.get(), data.get() + read, pending);
  const int32_t t = terminator.load(std::memory_order_relaxed);
  if (t != -1) terminator.store(t - static_cast<int32_t>(read), std::memory_order_release);
  data = std::move(smaller);
  capacity = kInitialCapacity;
  read = 0;
  write = pending;
  return true;
}

char* LSXReceiveBuffer::WritePosition() {
  const bool holdsDocument = terminator.load(std::memory_order_relaxed) != -1;
  if (capacity > kInitialCapacity) {
    // A grown buffer has served a large document. The reader takes what is complete before
    // anything more is received, so that the block can be given back right after.
    if (holdsDocument) return nullptr;
    if (write - read + threshold <= kInitialCapacity) Shrink();
  }
  if (!holdsDocument && capacity - (write - read) < threshold) Grow();
  if (capacity - write + read == 0) return nullptr;
  // The unread bytes move to the front when they are few, or when the room behind them runs
  // short; a buffer full of documents waiting for the reader is not moved for every few bytes
  // received.
  if (read != 0 && (write - read <= threshold || capacity - write < threshold)) {
    std::memmove(data.get(), data.get() + read, write - read);
    write -= read;
    const int32_t t = terminator.load(std::memory_order_relaxed);
    if (t != -1) terminator.store(t - static_cast<int32_t>(read), std::memory_order_release);
    read = 0;
  }
  return data.get() + write;
}

void LSXReceiveBuffer::ScanFrom(uint32_t from) {
  if (from >= write) return;
  const void* nul = std::memchr(data.get() + from, 0, write - from);
  if (nul != nullptr) {
    terminator.store(static_cast<int32_t>(static_cast<const char*>(nul) - data.get()),
                     std::memory_order_release);
  }
}

bool LSXReceiveBuffer::Commit(uint32_t n) {
  const uint32_t from = write;
  write += std::min(n, capacity - write);
  // The oldest document keeps its terminator; Consume finds any later NUL when it rescans.
  if (terminator.load(std::memory_order_relaxed) != -1) return false;
  // With no complete document held, [read, from) holds no NUL (the last scan found none there),
  // so only the new bytes need looking at; a long document arriving in many chunks is then
  // scanned once instead of once per chunk.
  ScanFrom(std::max(from, read));
  return terminator.load(std::memory_order_relaxed) != -1;
}

const char* LSXReceiveBuffer::Front() const {
  if (read == write || terminator.load(std::memory_order_relaxed) == -1) return nullptr;
  return data.get() + read;
}

uint32_t LSXReceiveBuffer::FrontLength() const {
  // With read 10 and the NUL at 14, the length is 5.
  return static_cast<uint32_t>(terminator.load(std::memory_order_relaxed)) - read + 1;
}

void LSXReceiveBuffer::Consume(uint32_t n) {
  read += std::min(n, write - read);
  // Must come before the scan, which stores nothing when it finds no NUL.
  terminator.store(-1, std::memory_order_release);
  ScanFrom(read);
}

bool LSXReceiveBuffer::HasRoom() const {
  if (terminator.load(std::memory_order_relaxed) == -1) return true;
  if (capacity > kInitialCapacity) return false;
  return capacity - (write - read) >= capacity / 2;
}

bool LSXReceiveBuffer::IsOverflowed() const {
  return write - read == capacity && terminator.load(std::memory_order_relaxed) == -1;
}

}  // namespace Velmar
