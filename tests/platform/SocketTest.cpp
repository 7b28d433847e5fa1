#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FullListener.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Platform {
namespace {

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupSocketLibrary());
    listener = ListenLoopback(0);
    ASSERT_TRUE(listener.IsValid());
    port = LocalPort(listener.Get());
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    listener.Close();
    CleanupSocketLibrary();
  }

  // Connects a client to the listener and returns both ends.
  void Pair(Socket* client, Socket* server) {
    *client = ConnectToLoopback(port);
    ASSERT_TRUE(client->IsValid());
    ASSERT_EQ(AcceptUntil(listener.Get(), DeadlineAfter(10000), server), WaitResult::kReady);
    ASSERT_TRUE(server->IsValid());
  }

  // Reads until size bytes arrived or the peer closed.
  static std::string ReadExactly(SocketHandle socket, std::size_t size) {
    std::string got;
    char chunk[4096];
    while (got.size() < size) {
      const int32_t n = ReceiveSome(socket, chunk, std::min(sizeof chunk, size - got.size()));
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }

  Socket listener;
  uint16_t port = 0;
};

TEST_F(SocketTest, BytesTravelBothWaysAndPeerCloseReadsAsZero) {
  Socket client, server;
  Pair(&client, &server);
  EXPECT_TRUE(SetNoDelay(client.Get(), true));
  EXPECT_NE(LocalPort(client.Get()), 0);

  ASSERT_TRUE(SendAll(client.Get(), "hello\0", 6));
  EXPECT_EQ(ReadExactly(server.Get(), 6), std::string("hello\0", 6));
  ASSERT_TRUE(SendAll(server.Get(), "back", 4));
  EXPECT_EQ(ReadExactly(client.Get(), 4), "back");

  server.Close();
  char byte;
  EXPECT_EQ(ReceiveSome(client.Get(), &byte, 1), 0);
}

TEST_F(SocketTest, LargeSendArrivesWhole) {
  Socket client, server;
  Pair(&client, &server);
  // Far more than the socket buffers hold, so the writer has to continue after short writes.
  std::vector<char> big(8 * 1024 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::thread reader([&] { received = ReadExactly(server.Get(), big.size()); });
  EXPECT_TRUE(SendAll(client.Get(), big.data(), big.size()));
  reader.join();
  ASSERT_EQ(received.size(), big.size());
  EXPECT_EQ(std::memcmp(received.data(), big.data(), big.size()), 0);
}

TEST_F(SocketTest, WritingToAClosedPeerFailsWithoutASignal) {
  Socket client, server;
  Pair(&client, &server);
  server.Close();
  char byte;
  ASSERT_EQ(ReceiveSome(client.Get(), &byte, 1), 0);
  // The first write may still be accepted locally; later ones must fail, and none may raise
  // SIGPIPE (which would end this test program).
  std::vector<char> block(65536, 'x');
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i)
    failed = !SendAll(client.Get(), block.data(), block.size());
  EXPECT_TRUE(failed);
}

TEST_F(SocketTest, ShutdownWakesABlockedReceive) {
  Socket client, server;
  Pair(&client, &server);
  int32_t result = 1;
  std::thread reader([&] {
    char byte;
    result = ReceiveSome(client.Get(), &byte, 1);
  });
  // The reader may or may not have entered its receive yet; either way it must return.
  ShutdownSocket(client.Get());
  reader.join();
  EXPECT_LE(result, 0);
}

TEST_F(SocketTest, SendingWhileAnotherThreadIsBlockedInAReceive) {
  Socket client, server;
  Pair(&client, &server);
  std::string received;
  std::thread reader([&] { received = ReadExactly(client.Get(), 4); });
  // The reader may already be blocked in its receive on the same socket; the send must not
  // wait for it.
  ASSERT_TRUE(SendAll(client.Get(), "ping", 4));
  EXPECT_EQ(ReadExactly(server.Get(), 4), "ping");
  ASSERT_TRUE(SendAll(server.Get(), "pong", 4));
  reader.join();
  EXPECT_EQ(received, "pong");
}

TEST_F(SocketTest, WaitAndAcceptHonourTheirDeadlines) {
  Socket none;
  const uint32_t start = TickCount();
  EXPECT_EQ(AcceptUntil(listener.Get(), DeadlineAfter(50), &none), WaitResult::kTimedOut);
  EXPECT_GE(TickCount() - start, 40u);
  EXPECT_FALSE(none.IsValid());

  Socket client, server;
  Pair(&client, &server);
  EXPECT_EQ(WaitReadable(server.Get(), TickCount() - 1), WaitResult::kTimedOut);
  ASSERT_TRUE(SendAll(client.Get(), "x", 1));
  EXPECT_EQ(WaitReadable(server.Get(), kNoDeadline), WaitResult::kReady);
}

TEST_F(SocketTest, ConnectingToAClosedPortFails) {
  const uint16_t closed = port;
  listener.Close();
  EXPECT_FALSE(ConnectToLoopback(closed).IsValid());
  Socket fresh = CreateTcpSocket();
  ASSERT_TRUE(fresh.IsValid());
  EXPECT_FALSE(ConnectLoopback(fresh.Get(), closed, kNoDeadline));
  // The refusal ends the attempt; it does not wait for the deadline.
  Socket another = CreateTcpSocket();
  ASSERT_TRUE(another.IsValid());
  const uint32_t start = TickCount();
  EXPECT_FALSE(ConnectLoopback(another.Get(), closed, DeadlineAfter(60000)));
  EXPECT_LT(TickCount() - start, 30000u);
}

TEST_F(SocketTest, ConnectToAListenerThatNeverAnswersEndsAtItsDeadline) {
  Testing::FullListener full;
  ASSERT_TRUE(full.Fill());
  for (const uint32_t timeoutMs : {0u, 200u, 700u}) {
    SCOPED_TRACE(timeoutMs);
    Socket socket = CreateTcpSocket();
    ASSERT_TRUE(socket.IsValid());
    const uint32_t start = TickCount();
    EXPECT_FALSE(ConnectLoopback(socket.Get(), full.Port(), DeadlineAfter(timeoutMs)));
    const uint32_t elapsed = TickCount() - start;
    EXPECT_GE(elapsed + 20, timeoutMs);  // the tick counter may step by 16 ms on Windows
    EXPECT_LT(elapsed, timeoutMs + 20000);
  }
  const uint32_t start = TickCount();
  EXPECT_FALSE(ConnectToLoopback(full.Port(), DeadlineAfter(100)).IsValid());
  EXPECT_LT(TickCount() - start, 20000u);
  // A listener with room still connects, and the socket carries data both ways afterwards.
  Socket client = ConnectToLoopback(port, DeadlineAfter(10000));
  ASSERT_TRUE(client.IsValid());
  Socket server;
  ASSERT_EQ(AcceptUntil(listener.Get(), DeadlineAfter(10000), &server), WaitResult::kReady);
  ASSERT_TRUE(SendAll(client.Get(), "up", 2));
  EXPECT_EQ(ReadExactly(server.Get(), 2), "up");
  ASSERT_TRUE(SendAll(server.Get(), "down", 4));
  EXPECT_EQ(ReadExactly(client.Get(), 4), "down");
}

TEST_F(SocketTest, OwnershipMovesAndReleases) {
  Socket a = CreateTcpSocket();
  ASSERT_TRUE(a.IsValid());
  const SocketHandle raw = a.Get();
  Socket b(std::move(a));
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(b.Get(), raw);
  Socket c;
  c = std::move(b);
  EXPECT_EQ(c.Get(), raw);
  const SocketHandle released = c.Release();
  EXPECT_EQ(released, raw);
  EXPECT_FALSE(c.IsValid());
  CloseSocket(released);
  CloseSocket(kInvalidSocket);
}

TEST_F(SocketTest, AFixedPortInUseCannotBeBoundTwice) {
  EXPECT_FALSE(ListenLoopback(port).IsValid());
}

}  // namespace
}  // namespace Velmar::Platform
