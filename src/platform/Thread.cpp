#include "platform/Thread.h"

#include <system_error>

namespace Velmar::Platform {

namespace {
std::atomic<ThreadStartRefusal> startRefusal{nullptr};
}  // namespace

void SetThreadStartRefusal(ThreadStartRefusal refusal) { startRefusal.store(refusal); }

bool Thread::Start(const std::string& name, std::function<void()> body) {
  if (thread.joinable()) return false;
  running.store(true, std::memory_order_release);
  try {
    if (const ThreadStartRefusal refusal = startRefusal.load();
        refusal != nullptr && refusal(name)) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    thread = std::thread([this, name, body = std::move(body)] {
      SetCurrentThreadName(name.c_str());
      body();
      running.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    running.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void Thread::Join() {
  if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
  thread.join();
}

}  // namespace Velmar::Platform
