#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Velmar::Platform {

// Names the calling thread for debuggers (cut to 15 characters on POSIX).
void SetCurrentThreadName(const char* name);

// Test seam: while a refusal is installed, Thread::Start asks it about each name and fails for
// every name it answers true for, as a system with no thread left to give would (a real refusal
// cannot be brought about on demand): the refusal takes the path of the system's own, at the
// point where the thread would be created. Null removes it.
using ThreadStartRefusal = bool (*)(const std::string& name);
void SetThreadStartRefusal(ThreadStartRefusal refusal);

// A named thread that can be polled for its end. A thread that was started is joined exactly
// once: by Join or by the destructor, even when its body has already returned.
class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread named name. Returns false if a thread is already held or the
  // system refused to start one.
  bool Start(const std::string& name, std::function<void()> body);

  // Whether the body is still running.
  bool IsRunning() const { return running.load(std::memory_order_acquire); }

  // Whether a thread was started and not yet joined.
  bool IsStarted() const { return thread.joinable(); }

  // Waits for the body to return. Does nothing when no thread is held or when called from the
  // thread itself (which then stays joinable for the owner).
  void Join();

 private:
  std::thread thread;
  std::atomic<bool> running{false};  // set before the body starts, cleared after it returns
};

}  // namespace Velmar::Platform
