#pragma once

// The reference-counted base of every object that waits for a message from the client:
// requests, events, enumerations and event subscriptions.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "impl/VelmarTypes.h"
#include "platform/Clock.h"

namespace Velmar {

class LSXDocument;

class IMessageHandler {
 public:
  virtual ~IMessageHandler() {
    for (void* block : ownedBlocks) std::free(block);
  }

  // Takes a reference. Returns the new count.
  virtual int32_t AddRef() { return referenceCount.fetch_add(1) + 1; }
  // Drops a reference; the last one deletes the handler. Returns the new count.
  virtual int32_t Release() {
    const int32_t left = referenceCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  // High 32 bits of the routing key when registered without an id.
  virtual uint32_t GetKey() = 0;
  // Takes a parsed document addressed to this handler. Called on the message thread, under
  // dispatchLock.
  virtual VelmarErrorT HandleMessage(LSXDocument& document) = 0;
  // The answer has been taken, or the wait has been given up.
  virtual bool IsComplete() = 0;
  // The deadline has passed without an answer; sets the error code when it has.
  virtual bool IsExpired() = 0;
  // Whether the handler may ever expire or fail while registered; false for a subscription,
  // which Update's expiry never has to look at.
  virtual bool CanExpire() { return true; }
  // The tick count (Clock.h) from which IsExpired may hold, or kNoDeadline: read when the
  // handler is registered and again after its deadline was reached without it expiring.
  virtual uint32_t ExpiryDeadline() { return Platform::kNoDeadline; }
  // A callback is to be run from Update.
  virtual bool HasCallback() = 0;
  virtual VelmarErrorT GetErrorCode() = 0;
  // Runs the callback on the caller's thread, outside every SDK lock.
  virtual VelmarErrorT DoCallback() = 0;
  // Takes ownership of a block from std::malloc holding converted output; freed with the
  // handler.
  virtual void KeepAllocation(void* block) {
    if (block != nullptr) ownedBlocks.push_back(block);
  }
  // The connection its answer would come on is gone: a handler waiting for an answer gives up
  // at once, as it would at its deadline (its error code tells so and its waiter is released).
  // Subscriptions, which wait for no single answer, ignore it. Called on the message thread,
  // or by a request that finds the connection gone just after it was queued.
  virtual void ConnectionLost() {}

 protected:
  IMessageHandler() = default;
  IMessageHandler(const IMessageHandler&) = delete;
  IMessageHandler& operator=(const IMessageHandler&) = delete;

 private:
  std::atomic<int32_t> referenceCount{0};  // starts at 0; the creator takes the first reference
  std::vector<void*> ownedBlocks;          // converted output, freed with the handler
};

// A counted reference to a handler: takes a reference on construction from a raw pointer
// (unless adopted) and drops it on destruction.
template <typename T>
class HandlerRef {
 public:
  HandlerRef() = default;
  explicit HandlerRef(T* counted) : handler(counted) {
    if (handler != nullptr) handler->AddRef();
  }
  // Wraps a pointer whose reference the caller hands over.
  static HandlerRef Adopt(T* adopted) {
    HandlerRef ref;
    ref.handler = adopted;
    return ref;
  }
  HandlerRef(const HandlerRef& other) : HandlerRef(other.handler) {}
  HandlerRef(HandlerRef&& other) noexcept : handler(std::exchange(other.handler, nullptr)) {}
  template <typename U>
  HandlerRef(HandlerRef<U>&& other) noexcept : handler(other.Detach()) {}
  HandlerRef& operator=(HandlerRef other) noexcept {
    std::swap(handler, other.handler);
    return *this;
  }
  ~HandlerRef() { Reset(); }

  void Reset() {
    if (T* dropped = std::exchange(handler, nullptr)) dropped->Release();
  }
  // Gives up the reference without dropping it.
  T* Detach() { return std::exchange(handler, nullptr); }

  T* get() const { return handler; }
  T* operator->() const { return handler; }
  T& operator*() const { return *handler; }
  explicit operator bool() const { return handler != nullptr; }

 private:
  T* handler = nullptr;
};

using MessageHandlerRef = HandlerRef<IMessageHandler>;

}  // namespace Velmar
