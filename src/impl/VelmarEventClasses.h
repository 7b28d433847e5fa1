#pragma once

// The subscription side of the event handlers: one handler per event type, created at start-up,
// entered in the pending-request table for the life of the instance, and holding the callbacks
// subscribed to its event. The handlers themselves (Velmar::EventHandler, one instantiation per
// event of the catalogue) live in VelmarEventClasses.cpp.

#include <cstdint>
#include <vector>

#include "impl/VelmarTypes.h"
#include "platform/Sync.h"

namespace Velmar {

class VelmarSDK;

class IEventHandler {
 public:
  explicit IEventHandler(uint32_t id) : eventId(id) {}
  virtual ~IEventHandler() = default;
  IEventHandler(const IEventHandler&) = delete;
  IEventHandler& operator=(const IEventHandler&) = delete;

  // Enters the handler in sdk's pending-request table under its routing key and takes the
  // reference the instance's handler table holds.
  virtual void Attach(VelmarSDK& sdk) = 0;
  // Removes its pending-request entry (when the entry is still its own) and drops both
  // references; the handler is destroyed with its subscriptions and queued records.
  virtual void Detach(VelmarSDK& sdk) = 0;
  // Guards the subscriptions and the record queue; recursive, so a callback may change the
  // subscriptions of the handler delivering to it.
  virtual Platform::RecursiveMutex& GetLock() = 0;

  // Hands one payload (data, count items) to every subscribed callback in order of
  // subscription, or, when there is none, to the all-events callback. The list is walked by
  // position and read again before every step, so a callback may subscribe or unsubscribe.
  // The lock is taken for each step only; a caller that holds it, as a delivery does, keeps it
  // across the calls.
  VelmarErrorT DoEventCallback(void* data, uint32_t count);

  // Appends (callback, context); false when exactly that pair is subscribed already.
  bool AddCallback(VelmarEventCallbackT callback, void* context);
  // Removes the first subscription equal to (callback, context), keeping the order of the
  // others; false when there is none.
  bool RemoveCallback(VelmarEventCallbackT callback, void* context);
  // Sets the all-events callback; a null callback clears it.
  void SetDefaultCallback(VelmarEventCallbackT callback, void* context);

  uint32_t EventId() const { return eventId; }

 protected:
  // Whether a delivery would reach anyone. The caller holds the lock.
  bool HasSubscriber() const { return !callbacks.empty() || defaultCallback != nullptr; }

 private:
  struct Subscription {
    VelmarEventCallbackT callback;  // never null in the list
    void* context;                  // passed back unchanged
  };

  const uint32_t eventId;                          // passed to every callback as its first argument
  std::vector<Subscription> callbacks;             // in order of subscription; GetLock()
  VelmarEventCallbackT defaultCallback = nullptr;  // the all-events subscription; GetLock()
  void* defaultContext = nullptr;                  // GetLock()
};

}  // namespace Velmar
