// Sockets in a process that has no descriptor left to give.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Socket.h"

namespace Velmar::Platform {
namespace {

// Lowers the soft limit of open descriptors to the lowest free one for the object's life, so
// that the process can make no new descriptor.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    if (getrlimit(RLIMIT_NOFILE, &previous) != 0) return;
    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0) return;
    close(lowest);
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(lowest);
    applied = setrlimit(RLIMIT_NOFILE, &limited) == 0;
  }
  ~NoDescriptorLeft() {
    if (applied) setrlimit(RLIMIT_NOFILE, &previous);
  }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

  bool Applied() const { return applied; }

 private:
  rlimit previous{};
  bool applied = false;
};

// The operations that make a socket stop at the failed one and leave its error, not that of
// a call made on the socket that was never made; a connection waiting to be accepted stays
// queued.
TEST(SocketDescriptorLimitTest, OperationsThatMakeASocketFailWithTheSystemsReason) {
  Socket listener = ListenLoopback(0);
  ASSERT_TRUE(listener.IsValid());
  const uint16_t port = LocalPort(listener.Get());
  Socket client = ConnectToLoopback(port, DeadlineAfter(10000));
  ASSERT_TRUE(client.IsValid());
  {
    NoDescriptorLeft limit;
    ASSERT_TRUE(limit.Applied());
    errno = 0;
    EXPECT_FALSE(ConnectToLoopback(port, DeadlineAfter(10000)).IsValid());
    EXPECT_EQ(LastSocketError(), static_cast<uint32_t>(EMFILE));
    errno = 0;
    EXPECT_FALSE(ListenLoopback(0).IsValid());
    EXPECT_EQ(LastSocketError(), static_cast<uint32_t>(EMFILE));
    Socket accepted;
    errno = 0;
    EXPECT_EQ(AcceptUntil(listener.Get(), DeadlineAfter(10000), &accepted), WaitResult::kFailed);
    EXPECT_EQ(LastSocketError(), static_cast<uint32_t>(EMFILE));
    EXPECT_FALSE(accepted.IsValid());
  }
  Socket accepted;
  ASSERT_EQ(AcceptUntil(listener.Get(), DeadlineAfter(10000), &accepted), WaitResult::kReady);
  ASSERT_TRUE(SendAll(client.Get(), "x", 1));
  char byte = 0;
  EXPECT_EQ(ReceiveSome(accepted.Get(), &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
}  // namespace Velmar::Platform
