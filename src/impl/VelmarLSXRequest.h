#pragma once

// One request to the client and the wait for its answer, for every message type: a template
// over the request record, the response record, the output handed to a callback and the
// callback's type.

#include <mutex>
#include <string>

#include "impl/MurmurHash2.h"
#include "impl/VelmarHandlerFailure.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXEnvelope.h"
#include "lsx/LSXRecords.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

namespace Velmar {

namespace Request {
// The output of a request that hands no data to a callback.
struct Dummy {};
}  // namespace Request

// "Velmar::LSXRequest<struct lsx::GetConfigT,struct lsx::GetConfigResponseT>::Method", the
// function name reports of an instantiation carry.
std::string RequestFunctionName(const char* requestName, const char* responseName,
                                const char* method);

template <typename Req, typename Resp, typename Out = Request::Dummy,
          typename Callback = int32_t (*)(void*, Out*, uint32_t, VelmarErrorT)>
class LSXRequest : public IMessageHandler {
 public:
  // Turns the response record into the output: (request, output, output size, response).
  using Converter = VelmarErrorT (VelmarSDK::*)(LSXRequest* request, Out* output,
                                                uint32_t* outputSize, Resp* response);

  // The recipient of the request is also the sender the response must come from. Starts with
  // no reference; the creator takes the first.
  LSXRequest(const std::string& recipient, VelmarSDK* instance) : sdk(instance) {
    request.kind = lsx::kRequestKind;
    request.peer = recipient;
    response.kind = lsx::kResponseKind;
    response.peer = recipient;
  }

  // Sends and waits until the answer arrived, the time-out (0xFFFFFFFF: none) passed or the
  // connection was lost. Returns whether the result is 0; the response record and GetErrorCode
  // tell the rest.
  bool Send(uint32_t timeout) {
    if (!Queue(timeout)) return false;
    sdk->BeginSynchronousWait();
    const bool answered = completion.WaitUntil(deadline);
    sdk->EndSynchronousWait();
    if (!answered) {
      std::lock_guard<Platform::RecursiveMutex> guard(lock);
      if (!complete) {
        sdk->UnregisterHandler(key).Reset();
        result = VELMAR_ERROR_LSX_NO_RESPONSE;
        complete = true;
      }
    }
    return result == VELMAR_SUCCESS;
  }

  // Sends and returns whether it was queued; the answer, or its absence at the deadline or
  // when the connection is lost, reaches the callback in a later Update.
  bool Post(uint32_t timeout) { return Queue(timeout); }

  std::string BuildXml(uint64_t id) { return lsx::BuildXml(request, id); }

  uint32_t GetKey() override { return RoutingHash(Resp::kElementName); }

  VelmarErrorT HandleMessage(LSXDocument& document) override {
    sdk->UnregisterHandler(key).Reset();  // a request takes one answer only
    if (!lock.TryLock()) {
      // The waiting thread is giving up right now; it owns the outcome.
      return ReportError(VELMAR_ERROR_LSX_NO_RESPONSE, nullptr, __FILE__, __LINE__,
                         HandleMessageName());
    }
    std::lock_guard<Platform::RecursiveMutex> guard(lock, std::adopt_lock);
    if (complete) {
      return ReportError(VELMAR_ERROR_LSX_NO_RESPONSE, nullptr, __FILE__, __LINE__,
                         HandleMessageName());
    }
    // An answer over its document's budget, or an exception while it is read, completes the
    // request with the error all the same: its waiter or callback learns of it at once.
    VelmarErrorT code = VELMAR_SUCCESS;
    std::string refusal;
    try {
      if (!lsx::ReadMessage(document, response)) {
        if (document.Budget().Refused()) {
          code = VELMAR_ERROR_LSX_INVALID_RESPONSE;
          refusal = RefusalDescription(document);
        } else {
          lsx::Envelope<lsx::ErrorSuccessT> error;
          error.kind = response.kind;
          error.peer = response.peer;
          error.peerAttribute = response.peerAttribute;
          code = lsx::ReadMessage(document, error) ? error.record.Code
                                                   : VELMAR_ERROR_LSX_INVALID_RESPONSE;
        }
      }
    } catch (...) {
      code = CaughtErrorCode();
    }
    // What a failed reading left in the record is not the answer.
    if (code != VELMAR_SUCCESS) response.record = Resp{};
    result = code;
    // Complete before the waiter is released, so it never wakes to a request that looks
    // unanswered.
    complete = true;
    completion.Release();
    return ReportError(code, refusal.empty() ? nullptr : refusal.c_str(), __FILE__, __LINE__,
                       HandleMessageName());
  }

  bool IsComplete() override { return complete; }

  // Gives up as the time-out would: the result is VELMAR_ERROR_LSX_NO_RESPONSE and a waiter
  // returns at once. An answer or a waiter giving up that holds the lock decides instead.
  void ConnectionLost() override {
    if (!lock.TryLock()) return;
    std::lock_guard<Platform::RecursiveMutex> guard(lock, std::adopt_lock);
    if (complete) return;
    result = VELMAR_ERROR_LSX_NO_RESPONSE;
    complete = true;
    completion.Release();
  }

  bool IsExpired() override {
    if (complete) return false;
    if (!Platform::DeadlinePassed(deadline)) return false;
    if (result == VELMAR_SUCCESS) result = VELMAR_ERROR_LSX_NO_RESPONSE;
    return true;
  }

  uint32_t ExpiryDeadline() override { return deadline; }

  bool HasCallback() override { return converter != nullptr; }
  VelmarErrorT GetErrorCode() override { return result; }

  VelmarErrorT DoCallback() override {
    if (HasCallback()) {
      if (!complete && result == VELMAR_SUCCESS) return VELMAR_PENDING;
      if (complete && result == VELMAR_SUCCESS) {
        result = (sdk->*converter)(this, &output, &outputSize, &response.record);
      }
      if (callback != nullptr) {
        if (GetErrorCode() != VELMAR_SUCCESS) {
          callback(callbackContext, nullptr, 0, GetErrorCode());
        } else {
          callback(callbackContext, &output, outputSize, VELMAR_SUCCESS);
        }
      }
    }
    return ReportError(VELMAR_SUCCESS, nullptr, __FILE__, __LINE__, DoCallbackName());
  }

  lsx::Envelope<Req> request;    // what is sent
  lsx::Envelope<Resp> response;  // what is expected back
  uint64_t key = 0;              // the routing key it is registered under
  std::atomic<VelmarErrorT> result{VELMAR_SUCCESS};
  Platform::Semaphore completion;  // released once when the answer is taken
  Platform::RecursiveMutex lock;   // decides between the answer and the time-out
  std::atomic<bool> complete{false};
  uint32_t deadline = Platform::kNoDeadline;
  VelmarSDK* sdk;                   // not owned
  Converter converter = nullptr;    // set for asynchronous requests
  Callback callback = nullptr;      // the caller's callback
  void* callbackContext = nullptr;  // passed back unchanged
  uint32_t outputSize = 0;
  Out output{};  // the converted answer

 private:
  // Steps shared by Send and Post: connection check, id, deadline, registration, queueing.
  // Returns whether the request was queued.
  bool Queue(uint32_t timeout) {
    if (!sdk->Connection().IsConnected()) {
      result = VELMAR_ERROR_CORE_NOTLOADED;
      return false;
    }
    const uint64_t id = sdk->GetNextRequestId();
    deadline =
        timeout == Platform::kNoDeadline ? Platform::kNoDeadline : Platform::DeadlineAfter(timeout);
    key = sdk->RegisterHandler(this, id);
    // Once queued, the answer may be handled on the message thread before SendXml returns
    // here: its result must not be overwritten, so result is written only on failure. A
    // document that could not be built or queued for lack of memory takes the registration
    // with it, and the exception passes.
    VelmarErrorT queued = VELMAR_SUCCESS;
    try {
      queued = sdk->SendXml(BuildXml(id));
    } catch (...) {
      sdk->UnregisterHandler(key).Reset();
      throw;
    }
    if (queued != VELMAR_SUCCESS) {
      result = queued;
      return false;
    }
    // A connection lost after the check above may have been noticed by the message thread
    // before this request was registered; then no answer can come, and nobody else ends the
    // wait.
    if (!sdk->Connection().IsConnected()) {
      ConnectionLost();
      // Still registered with its failure: the next Update removes it (and queues its
      // callback).
      sdk->RequestExpiryCheck();
    }
    return true;
  }

  // The function names reports of this instantiation carry; built on first use.
  static const char* HandleMessageName() {
    static const std::string name =
        RequestFunctionName(Req::kElementName, Resp::kElementName, "HandleMessage");
    return name.c_str();
  }
  static const char* DoCallbackName() {
    static const std::string name =
        RequestFunctionName(Req::kElementName, Resp::kElementName, "DoCallback");
    return name.c_str();
  }
};

}  // namespace Velmar
