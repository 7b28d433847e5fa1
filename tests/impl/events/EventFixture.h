#pragma once

// The fixture of the event tests: the SDK started against the substitute client (without the
// overlay events of its default timeline), callbacks that record every delivery with its
// payload written out while the callback runs, and a barrier that tells when every event sent
// so far has been dispatched.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "SdkFixture.h"

namespace Velmar::Testing {

// One call of a recording callback.
struct Delivery {
  char callback;           // which recording callback was called: its tag
  uint32_t eventId;        // the identifier it was called with
  void* context;           // the context it was called with
  uint32_t count;          // the number of payload items
  std::string payload;     // DescribePayload of the items, taken during the call
  std::thread::id thread;  // the thread that called it
};

// The payload items of an event, read as the type the event hands out: the fields of each item
// in record order, separated by ",", items separated by " | ". Texts appear as they are, bools
// as "true" or "false".
std::string DescribePayload(uint32_t eventId, const void* data, uint32_t count);

class EventTest : public SdkTest {
 public:
  // A callback that appends a Delivery tagged Tag to the fixture's log.
  template <char Tag>
  static int32_t Record(uint32_t eventId, void* context, void* data, uint32_t count) {
    Append(Delivery{Tag, eventId, context, count, DescribePayload(eventId, data, count),
                    std::this_thread::get_id()});
    return 0;
  }
  static void Append(Delivery delivery);

  static std::vector<Delivery> deliveries;  // what the recording callbacks saw, in order

 protected:
  void SetUp() override;
  void TearDown() override;

  // The event element with its fields, from the sender of its facility, or from sender.
  void Send(const std::string& element, const nlohmann::json& fields = nlohmann::json::object());
  void SendFrom(const std::string& sender, const std::string& element,
                const nlohmann::json& fields = nlohmann::json::object());
  // Returns once every document the client sent before has been dispatched: the answer to a
  // synchronous request follows them on the connection.
  void Barrier();
  // Barrier, then one VelmarUpdate.
  void Deliver();
  // The service name the client gives facility (by its name).
  std::string Service(const char* facility) const;
  // Starts collecting log lines. The capture lives until the SDK has been shut down, so no
  // thread of the SDK still logs into it when it goes; the log threshold is restored then too.
  LogCapture& CollectLog();

 private:
  std::unique_ptr<LogCapture> logCapture;
  uint32_t savedThreshold = 0;
};

}  // namespace Velmar::Testing
