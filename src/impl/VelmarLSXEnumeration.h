#pragma once

// A list query whose answer the caller reads later, through a handle, in pieces.

#include <cstdint>

#include "impl/VelmarLSXRequest.h"

namespace Velmar {

// The operations of an enumeration seen through its handle.
class IEnumeration {
 public:
  virtual ~IEnumeration() = default;
  // Records in the answer; 0 until the enumeration is complete.
  virtual uint32_t GetCount() = 0;
  virtual uint32_t GetTotalCount() = 0;
  // Size of one caller record.
  virtual uint32_t GetElementSize() = 0;
  // Blocks until the answer arrived or the deadline passed; true when it can be read.
  virtual bool WaitForCompletion() = 0;
  // Writes count records from startIndex into buffer (bufferSize bytes); the number written goes
  // to countRead.
  virtual VelmarErrorT ConvertData(void* buffer, uint32_t bufferSize, uint32_t startIndex,
                                   uint32_t count, uint32_t* countRead) = 0;
  // The status: the result when complete, VELMAR_PENDING while waiting, or the error.
  virtual VelmarErrorT GetErrorCode() = 0;
  // The handler behind the enumeration (the handle's object).
  virtual IMessageHandler* Handler() = 0;
};

template <typename Req, typename Resp, typename Out>
class LSXEnumeration : public LSXRequest<Req, Resp, Out>, public IEnumeration {
  using Base = LSXRequest<Req, Resp, Out>;

 public:
  // Writes count records of the answer, from startIndex, into buffer.
  using ConvertFunction = VelmarErrorT (VelmarSDK::*)(LSXEnumeration* enumeration, void* buffer,
                                                      uint32_t startIndex, uint32_t count,
                                                      Resp* answer);
  // The number of records in an answer.
  using CountFunction = uint32_t (*)(const Resp& answer);

  LSXEnumeration(const std::string& recipient, VelmarSDK* instance, ConvertFunction convert,
                 CountFunction count)
      : Base(recipient, instance), convertFunction(convert), countFunction(count) {}

  uint32_t GetCount() override { return this->complete ? countFunction(this->response.record) : 0; }
  uint32_t GetTotalCount() override { return GetCount(); }
  uint32_t GetElementSize() override { return sizeof(Out); }

  bool WaitForCompletion() override {
    if (this->complete) {
      // A query that gave up waiting is complete too, but has no answer to read.
      return this->result != VELMAR_ERROR_LSX_NO_RESPONSE;
    }
    // Never sent (no connection): nothing will arrive, so there is nothing to wait for.
    if (this->result != VELMAR_SUCCESS) return false;
    this->sdk->BeginSynchronousWait();
    const bool answered = this->completion.WaitUntil(this->deadline);
    this->sdk->EndSynchronousWait();
    if (!answered) {
      this->result = VELMAR_ERROR_LSX_NO_RESPONSE;
      return false;
    }
    this->completion.Release();  // later reads find it complete without waiting
    return this->result == VELMAR_SUCCESS;
  }

  VelmarErrorT ConvertData(void* buffer, uint32_t bufferSize, uint32_t startIndex, uint32_t count,
                           uint32_t* countRead) override {
    if (this->sdk == nullptr || convertFunction == nullptr) return VELMAR_ERROR_SDK_INTERNAL_ERROR;
    if (!this->complete) return VELMAR_PENDING;
    if (countRead == nullptr) return VELMAR_ERROR_INVALID_ARGUMENT;
    const uint32_t capacity = bufferSize / GetElementSize();
    const uint32_t available = GetCount();
    // Room is needed for the rest of the answer from startIndex; an index past the end wraps
    // and is refused the same way.
    if (capacity < available - startIndex) return VELMAR_ERROR_BUFFER_TOO_SMALL;
    uint32_t number = count;
    if (static_cast<uint64_t>(startIndex) + count > available) number = available - startIndex;
    *countRead = number;
    if (number > capacity) return VELMAR_ERROR_BUFFER_TOO_SMALL;
    if (number > 0 && buffer == nullptr) return VELMAR_ERROR_INVALID_ARGUMENT;
    return (this->sdk->*convertFunction)(this, buffer, startIndex, number, &this->response.record);
  }

  VelmarErrorT GetErrorCode() override {
    if (this->complete) return this->result;
    if (Platform::DeadlinePassed(this->deadline)) {
      this->result = VELMAR_ERROR_LSX_NO_RESPONSE;
      return this->result;
    }
    return this->result != VELMAR_SUCCESS ? this->result.load() : VELMAR_PENDING;
  }

  // Enumerations of this system have no callback.
  bool HasCallback() override { return false; }

  IMessageHandler* Handler() override { return this; }

 private:
  ConvertFunction convertFunction;  // fills caller records from the answer
  CountFunction countFunction;      // the number of records in the answer
};

// The enumeration behind a kind-2 resource object, or null.
inline IEnumeration* AsEnumeration(void* object) {
  return dynamic_cast<IEnumeration*>(static_cast<IMessageHandler*>(object));
}

}  // namespace Velmar
