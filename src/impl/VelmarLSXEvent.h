#pragma once

// A wait for one unsolicited event from the client, for every event record.

#include <mutex>
#include <string>

#include "impl/MurmurHash2.h"
#include "impl/VelmarHandlerFailure.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarReport.h"
#include "lsx/LSXEnvelope.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

namespace Velmar {

class VelmarSDK;

// "Velmar::LSXEvent<struct lsx::ChallengeT>::Method".
std::string EventFunctionName(const char* eventName, const char* method);

template <typename T>
class LSXEvent : public IMessageHandler {
 public:
  using Callback = void (*)(VelmarSDK* sdk, T* record);

  // The event must come from sender.
  LSXEvent(const std::string& sender, VelmarSDK* instance) : sdk(instance) {
    event.kind = lsx::kEventKind;
    event.peer = sender;
  }

  // Enters the event in the handler table under H(element) + H(sender) and sets its deadline.
  // Returns the key.
  uint64_t Register(uint32_t timeout);

  // Waits for the event until the time-out passes or the connection is lost; returns whether
  // the result is 0.
  bool Wait(uint32_t timeout) {
    deadline =
        timeout == Platform::kNoDeadline ? Platform::kNoDeadline : Platform::DeadlineAfter(timeout);
    // The deadline Update's expiry holds for it has moved.
    RequestExpiryCheck();
    if (!arrival.WaitUntil(deadline)) {
      result = VELMAR_ERROR_LSX_NO_RESPONSE;
      RequestExpiryCheck();
    }
    return result == VELMAR_SUCCESS;
  }

  uint32_t GetKey() override { return RoutingHash(T::kElementName) + RoutingHash(event.peer); }

  // Called on the message thread. A later copy of the event overwrites the record; one that
  // does not read leaves the record as it was.
  VelmarErrorT HandleMessage(LSXDocument& document) override {
    lsx::Envelope<T> arrived;
    bool read = false;
    VelmarErrorT code = VELMAR_ERROR_LSX_INVALID_RESPONSE;
    std::string refusal;
    try {
      arrived.kind = event.kind;
      arrived.peer = event.peer;
      arrived.peerAttribute = event.peerAttribute;
      read = lsx::ReadMessage(document, arrived);
      if (read) code = VELMAR_SUCCESS;
      if (!read) refusal = RefusalDescription(document);
    } catch (...) {
      read = false;
      code = CaughtErrorCode();
    }
    {
      std::lock_guard<Platform::RecursiveMutex> guard(lock);
      if (read) {
        event.record = std::move(arrived.record);
        event.id = arrived.id;
      }
      result = code;
      received = true;
    }
    arrival.Release();
    return ReportError(code, refusal.empty() ? nullptr : refusal.c_str(), __FILE__, __LINE__,
                       HandleMessageName());
  }

  // A copy of the record as the last arrival that read left it. Taken under the lock, so a
  // copy of the event arriving meanwhile cannot change it half-way.
  T Record() {
    std::lock_guard<Platform::RecursiveMutex> guard(lock);
    return event.record;
  }

  bool IsComplete() override { return received; }
  // An event that has not arrived yet never will: the wait ends at once with
  // VELMAR_ERROR_LSX_NO_RESPONSE. Called on the message thread, as HandleMessage is.
  void ConnectionLost() override {
    if (received) return;
    if (result == VELMAR_SUCCESS) result = VELMAR_ERROR_LSX_NO_RESPONSE;
    arrival.Release();
  }
  uint32_t ExpiryDeadline() override { return deadline; }
  bool IsExpired() override {
    if (received) return false;
    if (!Platform::DeadlinePassed(deadline)) return false;
    if (result == VELMAR_SUCCESS) result = VELMAR_ERROR_LSX_NO_RESPONSE;
    return true;
  }
  bool HasCallback() override { return callback != nullptr; }
  VelmarErrorT GetErrorCode() override { return result; }
  VelmarErrorT DoCallback() override {
    if (callback == nullptr) {
      return ReportError(VELMAR_SUCCESS, nullptr, __FILE__, __LINE__, DoCallbackName());
    }
    if (!received) return VELMAR_PENDING;
    std::lock_guard<Platform::RecursiveMutex> guard(lock);
    callback(sdk, &event.record);
    return VELMAR_SUCCESS;
  }

  lsx::Envelope<T> event;  // the record (lock) and the sender it must come from
  uint64_t key = 0;        // the routing key it is registered under
  std::atomic<VelmarErrorT> result{VELMAR_SUCCESS};
  Platform::Semaphore arrival;  // released once per arrival
  std::atomic<bool> received{false};
  uint32_t deadline = Platform::kNoDeadline;
  VelmarSDK* sdk;               // not owned
  Callback callback = nullptr;  // called with the instance and the record
  // Guards the record and its id: the message thread writes them while the waiting thread
  // reads them.
  Platform::RecursiveMutex lock;

 private:
  // Asks the instance's next Update to look at this handler's deadline and result again.
  void RequestExpiryCheck();

  // The function names reports of this instantiation carry; built on first use.
  static const char* HandleMessageName() {
    static const std::string name = EventFunctionName(T::kElementName, "HandleMessage");
    return name.c_str();
  }
  static const char* DoCallbackName() {
    static const std::string name = EventFunctionName(T::kElementName, "DoCallback");
    return name.c_str();
  }
};

}  // namespace Velmar

#include "impl/VelmarSDK.h"

template <typename T>
uint64_t Velmar::LSXEvent<T>::Register(uint32_t timeout) {
  deadline =
      timeout == Platform::kNoDeadline ? Platform::kNoDeadline : Platform::DeadlineAfter(timeout);
  key = sdk->RegisterHandler(this, 0);
  return key;
}

template <typename T>
void Velmar::LSXEvent<T>::RequestExpiryCheck() {
  sdk->RequestExpiryCheck();
}
