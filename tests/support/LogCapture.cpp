#include "LogCapture.h"

#include <mutex>
#include <utility>

#include "impl/VelmarReport.h"

namespace Velmar::Testing {

namespace {

// The capture that lines go to, and the lock under which they are delivered.
struct Delivery {
  std::mutex lock;
  LogCapture* current = nullptr;  // guarded by lock
};

// Never destroyed: a thread may still log while the program's statics go.
Delivery& TheDelivery() {
  static Delivery* const delivery = new Delivery;
  return *delivery;
}

}  // namespace

LogCapture::LogCapture() : previousThreshold(LogThreshold()) {
  Delivery& delivery = TheDelivery();
  std::lock_guard<std::mutex> guard(delivery.lock);
  delivery.current = this;
  SetLogSink(&LogCapture::Deliver, nullptr);
}

LogCapture::LogCapture(uint32_t threshold) : LogCapture() { SetLogThreshold(threshold); }

LogCapture::~LogCapture() {
  {
    Delivery& delivery = TheDelivery();
    std::lock_guard<std::mutex> guard(delivery.lock);
    if (delivery.current == this) {
      delivery.current = nullptr;
      SetLogSink(nullptr, nullptr);
    }
  }
  SetLogThreshold(previousThreshold);
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> guard(TheDelivery().lock);
  return lines;
}

std::vector<std::string> LogCapture::Take() {
  std::lock_guard<std::mutex> guard(TheDelivery().lock);
  return std::exchange(lines, {});
}

void LogCapture::Deliver(void*, const char* text) {
  Delivery& delivery = TheDelivery();
  std::lock_guard<std::mutex> guard(delivery.lock);
  if (delivery.current != nullptr) delivery.current->lines.emplace_back(text);
}

}  // namespace Velmar::Testing
