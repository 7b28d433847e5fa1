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
  // Doubling from below the limit cannot overflow: the limit is at most 2^31.
  const uint32_t grown = std::min(capacity * 2u, capacityLimit);
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
  if (!bigger) return false;
  std::memcpy(bigger.get(), data.get(), capacity);
  data = std::move(bigger);
  capacity = grown;
  return true;
}

char* LSXReceiveBuffer::WritePosition() {
  if (capacity - (write - read) < threshold) Grow();
  if (capacity - write + read == 0) return nullptr;
  if (read != 0) {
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
  return static_cast<uint32_t>(terminator.load(std::memory_order_relaxed)) - read + 1;
}

void LSXReceiveBuffer::Consume(uint32_t n) {
  read += std::min(n, write - read);
  terminator.store(-1, std::memory_order_release);
  ScanFrom(read);
}

bool LSXReceiveBuffer::IsOverflowed() const {
  return write - read == capacity && terminator.load(std::memory_order_relaxed) == -1;
}

}  // namespace Velmar
