#pragma once

// Collects what the SDK's log passes on (reports, traces, logged documents) while it lives.

#include <cstdint>
#include <string>
#include <vector>

namespace Velmar::Testing {

// Takes the log's sink for its life; the log's threshold is put back as it was found.
//
// The SDK's threads log until its shutdown has ended, so a capture may end while one of them is
// writing a line into it. Every line is delivered under one lock of all captures, and the
// destructor detaches under that lock: it waits for the line being written, and nothing is
// written into the capture once it is gone. Lines logged later reach no capture, so a test that
// reads what the SDK logs up to its end keeps the capture until the SDK has shut down.
//
// One capture at a time: a capture made while another lives takes the lines from then on, and
// the end of the older one leaves the newer one in place.
class LogCapture {
 public:
  // Keeps the log's threshold.
  LogCapture();
  // Sets the log's threshold too: lines whose level is below threshold pass.
  explicit LogCapture(uint32_t threshold);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines collected since the start or the last Take.
  std::vector<std::string> Lines() const;
  // The same, forgetting them.
  std::vector<std::string> Take();

 private:
  static void Deliver(void* context, const char* text);

  std::vector<std::string> lines;  // guarded by the lock of all captures
  uint32_t previousThreshold;
};

}  // namespace Velmar::Testing
