#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace Velmar::Testing {
namespace {

// Every block carries its size in front of it, so that delete knows what to take off.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::size_t);

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> limit{0};
thread_local std::size_t failCountdown = 0;  // allocations until the armed failure; 0: none
thread_local bool injectedFailure = false;   // the armed failure has happened

void* Allocate(std::size_t size) noexcept {
  if (failCountdown != 0 && --failCountdown == 0) {
    injectedFailure = true;
    return nullptr;
  }
  const std::size_t most = limit.load(std::memory_order_relaxed);
  if (most != 0 && inUse.load(std::memory_order_relaxed) + size > most) return nullptr;
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  inUse.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

std::size_t HeapInUse() { return inUse.load(std::memory_order_relaxed); }
std::size_t HeapPeak() { return peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { peak.store(inUse.load(std::memory_order_relaxed)); }

void FailAllocationOnThisThread(std::size_t nth) {
  failCountdown = nth;
  injectedFailure = false;
}

bool InjectedFailureHappened() { return injectedFailure; }

void SetHeapLimit(std::size_t bytes) { limit.store(bytes); }

}  // namespace Velmar::Testing

void* operator new(std::size_t size) { return Velmar::Testing::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return Velmar::Testing::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Velmar::Testing::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Velmar::Testing::Allocate(size);
}
void operator delete(void* pointer) noexcept { Velmar::Testing::Free(pointer); }
void operator delete[](void* pointer) noexcept { Velmar::Testing::Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Velmar::Testing::Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Velmar::Testing::Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Velmar::Testing::Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Velmar::Testing::Free(pointer);
}
