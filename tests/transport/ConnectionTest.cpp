#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HeapCounter.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "transport/LSXCipher.h"
#include "transport/LSXConnection.h"

namespace Velmar {
namespace {

using Platform::DeadlineAfter;
using Platform::Socket;
using Platform::WaitResult;

constexpr uint32_t kPatienceMs = 10000;

// Polls pred until it holds or the patience runs out; returns pred's last value.
template <typename Pred>
bool Eventually(Pred pred, uint32_t timeoutMs = kPatienceMs) {
  const uint32_t deadline = DeadlineAfter(timeoutMs);
  while (!pred()) {
    if (Platform::DeadlinePassed(deadline)) return pred();
    Platform::SleepMs(1);
  }
  return true;
}

// The desktop client's end of the connection, listening on an ephemeral loopback port.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    Platform::StartupSocketLibrary();
    listener = Platform::ListenLoopback(0);
    port = Platform::LocalPort(listener.Get());
  }
  ~LoopbackPeer() {
    connection.Close();
    listener.Close();
    Platform::CleanupSocketLibrary();
  }

  bool Accept() {
    return Platform::AcceptUntil(listener.Get(), DeadlineAfter(kPatienceMs), &connection) ==
           WaitResult::kReady;
  }
  bool SendRaw(const std::string& bytes) {
    Platform::SetNoDelay(connection.Get(), true);
    return Platform::SendAll(connection.Get(), bytes.data(), bytes.size());
  }
  // The next frame without its NUL; nothing when the connection closed or stayed silent.
  std::optional<std::string> ReadFrame() {
    for (;;) {
      const std::size_t nul = pending.find('\0');
      if (nul != std::string::npos) {
        std::string frame = pending.substr(0, nul);
        pending.erase(0, nul + 1);
        return frame;
      }
      if (Platform::WaitReadable(connection.Get(), DeadlineAfter(kPatienceMs)) !=
          WaitResult::kReady) {
        return std::nullopt;
      }
      char chunk[65536];
      const int32_t n = Platform::ReceiveSome(connection.Get(), chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Whether the SDK's end closed the connection (reads up to the end of the stream).
  bool SeesClose() {
    char chunk[4096];
    for (;;) {
      if (Platform::WaitReadable(connection.Get(), DeadlineAfter(kPatienceMs)) !=
          WaitResult::kReady) {
        return false;
      }
      const int32_t n = Platform::ReceiveSome(connection.Get(), chunk, sizeof chunk);
      if (n <= 0) return true;
    }
  }

  Socket listener;
  uint16_t port = 0;
  Socket connection;
  std::string pending;  // bytes read past the last frame
};

// Counts the wake-ups of a thread waiting on the notify condition as the message thread does:
// under the notify mutex, with a predicate evaluated once per wake-up.
class WakeCounter {
 public:
  WakeCounter() {
    waiter = std::thread([this] {
      std::unique_lock<Platform::RecursiveMutex> lock(mutex);
      bool first = true;
      waiting = true;
      condition.WaitUntil(lock, Platform::kNoDeadline, [&] {
        if (!first) ++wakes;
        first = false;
        return stop;
      });
    });
    // Once the waiter is waiting it has released the mutex; taking it here proves that.
    EXPECT_TRUE(Eventually([this] { return waiting.load(); }));
    std::lock_guard<Platform::RecursiveMutex> guard(mutex);
  }
  ~WakeCounter() {
    {
      std::lock_guard<Platform::RecursiveMutex> guard(mutex);
      stop = true;
    }
    condition.NotifyAll();
    waiter.join();
  }

  Platform::RecursiveMutex mutex;
  Platform::Condition condition;
  std::atomic<int> wakes{0};

 private:
  std::atomic<bool> waiting{false};
  bool stop = false;  // guarded by mutex
  std::thread waiter;
};

class LSXConnectionTest : public ::testing::Test {
 protected:
  void ConnectBoth() {
    ASSERT_TRUE(connection.Connect(&wake.condition, &wake.mutex, peer.port));
    ASSERT_TRUE(peer.Accept());
  }
  // Waits until the connection holds the given number of bytes received and not taken.
  bool Buffered(uint32_t bytes) {
    return Eventually([&] { return connection.BufferedBytes() == bytes; });
  }

  LoopbackPeer peer;
  WakeCounter wake;
  LSXConnection connection;
};

TEST_F(LSXConnectionTest, FramesTravelBothWaysInPlainText) {
  ConnectBoth();
  EXPECT_TRUE(connection.IsConnected());
  EXPECT_FALSE(connection.IsEncrypted());
  EXPECT_TRUE(connection.Send("<LSX><Request id=\"1\"/></LSX>"));
  EXPECT_TRUE(connection.Send("second"));
  EXPECT_EQ(peer.ReadFrame(), "<LSX><Request id=\"1\"/></LSX>");
  EXPECT_EQ(peer.ReadFrame(), "second");

  ASSERT_TRUE(peer.SendRaw(std::string("<LSX><Event/></LSX>\0", 20)));
  ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }));
  std::string document;
  EXPECT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "<LSX><Event/></LSX>");
  EXPECT_FALSE(connection.HasMessage());
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_EQ(document, "");
}

TEST_F(LSXConnectionTest, MergedFramesComeOutInOrderAfterOneWakeUp) {
  ConnectBoth();
  ASSERT_TRUE(peer.SendRaw(std::string("one\0two\0three\0", 14)));
  ASSERT_TRUE(Buffered(14));
  ASSERT_TRUE(Eventually([&] { return wake.wakes.load() >= 1; }));
  std::vector<std::string> got;
  std::string document;
  while (connection.Receive(document)) got.push_back(document);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(wake.wakes.load(), 1);
}

TEST_F(LSXConnectionTest, ASplitFrameWakesOnlyWhenItsNulArrives) {
  ConnectBoth();
  const std::string pieces[] = {"<LSX>", "<Response id=\"7\"", " code=\"0\"/>", "</LSX>"};
  uint32_t sent = 0;
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(peer.SendRaw(piece));
    sent += static_cast<uint32_t>(piece.size());
    ASSERT_TRUE(Buffered(sent));  // each piece was received on its own
    EXPECT_FALSE(connection.HasMessage());
  }
  EXPECT_EQ(wake.wakes.load(), 0);
  ASSERT_TRUE(peer.SendRaw(std::string("\0", 1)));
  ASSERT_TRUE(Eventually([&] { return wake.wakes.load() == 1; }));
  EXPECT_TRUE(connection.HasMessage());
  std::string document;
  EXPECT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "<LSX><Response id=\"7\" code=\"0\"/></LSX>");
  EXPECT_EQ(wake.wakes.load(), 1);
}

TEST_F(LSXConnectionTest, LargeFramesForceGrowthAndArriveWhole) {
  ConnectBoth();
  std::string big(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  ASSERT_TRUE(peer.SendRaw(big + '\0' + "after" + '\0'));
  ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }));
  EXPECT_GE(connection.BufferCapacity(), big.size());
  std::string document;
  ASSERT_TRUE(connection.Receive(document));
  EXPECT_TRUE(document == big);
  ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }));
  ASSERT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "after");
  // Both taken: the receive thread gives the grown block back.
  EXPECT_TRUE(Eventually(
      [&] { return connection.BufferCapacity() == LSXReceiveBuffer::kInitialCapacity; }));

  // And the other way: far more than the socket buffers hold in one frame.
  std::optional<std::string> frame;
  std::thread reader([&] { frame = peer.ReadFrame(); });
  EXPECT_TRUE(connection.Send(big));
  reader.join();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, big);
}

TEST_F(LSXConnectionTest, EmptyDocumentsAreConsumedAsNothingReceived) {
  ConnectBoth();
  EXPECT_FALSE(connection.Send(""));
  EXPECT_TRUE(connection.Send("x"));
  EXPECT_EQ(peer.ReadFrame(), "x");  // the empty text wrote no lone NUL before it

  ASSERT_TRUE(peer.SendRaw(std::string("\0real\0", 6)));
  ASSERT_TRUE(Buffered(6));
  std::string document = "stale";
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_EQ(document, "");
  EXPECT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "real");
}

TEST_F(LSXConnectionTest, EncryptedRoundTripWithANonZeroSeed) {
  ConnectBoth();
  const uint32_t seed = 0x3566u;
  connection.SetSeed(seed);
  connection.SetEncrypted(true);
  ASSERT_TRUE(connection.Send("<LSX><Request id=\"2\"/></LSX>"));
  const std::optional<std::string> frame = peer.ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->size(), 64u);
  EXPECT_EQ(LSXCipher(seed).Decrypt(*frame), "<LSX><Request id=\"2\"/></LSX>");

  // A frame that does not decipher is dropped; the one after it still arrives.
  const std::string reply = LSXCipher(seed).Encrypt("<LSX><Response id=\"2\"/></LSX>");
  const std::string wrongKey = LSXCipher(seed + 1).Encrypt("<LSX><Response id=\"2\"/></LSX>");
  ASSERT_TRUE(peer.SendRaw(std::string("not hex at all") + '\0' + wrongKey.substr(0, 40) + '\0' +
                           reply + '\0'));
  ASSERT_TRUE(Buffered(static_cast<uint32_t>(15 + 41 + reply.size() + 1)));
  std::string document;
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "<LSX><Response id=\"2\"/></LSX>");
}

TEST_F(LSXConnectionTest, EveryFrameTakesTheSeedOfItsMomentBothWays) {
  ConnectBoth();
  struct Case {
    bool encrypted;
    uint32_t seed;
    std::string text;
  };
  // The seed changes and comes back, encryption goes off and on, and a frame larger than the
  // connection keeps storage for comes between small ones.
  const Case cases[] = {
      {true, 0x3132u, std::string(300, 'a')},
      {true, 0x3132u, "<LSX/>"},
      {true, 0x4142u, "<LSX><Request id=\"3\"/></LSX>"},
      {false, 0x4142u, "plain"},
      {true, 0u, "default key"},
      {true, 0x3132u, std::string(70000, 'b')},
      {true, 0x3132u, "after the large one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seed << ", " << c.text.size() << " bytes");
    connection.SetSeed(c.seed);
    connection.SetEncrypted(c.encrypted);
    const std::string wire = c.encrypted ? LSXCipher(c.seed).Encrypt(c.text) : c.text;
    ASSERT_TRUE(connection.Send(c.text));
    EXPECT_EQ(peer.ReadFrame(), wire);

    ASSERT_TRUE(peer.SendRaw(wire + '\0'));
    ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }));
    std::string document;
    EXPECT_TRUE(connection.Receive(document));
    EXPECT_EQ(document, c.text);
  }
}

TEST_F(LSXConnectionTest, APeerCloseLosesTheSocketAndDropsLeftovers) {
  ConnectBoth();
  ASSERT_TRUE(peer.SendRaw(std::string("left\0over\0", 10)));
  ASSERT_TRUE(Buffered(10));
  ASSERT_TRUE(Eventually([&] { return wake.wakes.load() == 1; }));  // "left" completed
  peer.connection.Close();
  ASSERT_TRUE(Eventually([&] { return !connection.IsConnected(); }));
  ASSERT_TRUE(Eventually([&] { return wake.wakes.load() == 2; }));
  EXPECT_EQ(connection.GetLoss(), LSXConnection::Loss::kPeerClosed);
  EXPECT_FALSE(connection.HasMessage());
  std::string document;
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_FALSE(connection.Send("anything"));
  ASSERT_TRUE(Eventually([&] { return !connection.IsReceiving(); }));
  EXPECT_TRUE(connection.Close());
}

TEST_F(LSXConnectionTest, CloseIsIdempotentAndKeepsTheSeed) {
  EXPECT_TRUE(connection.Close());  // never connected
  ConnectBoth();
  connection.SetSeed(0x4142u);
  connection.SetEncrypted(true);
  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_FALSE(connection.IsEncrypted());
  EXPECT_EQ(connection.GetSeed(), 0x4142u);
  EXPECT_EQ(connection.GetLoss(), LSXConnection::Loss::kClosed);
  EXPECT_FALSE(connection.IsReceiving());
  EXPECT_TRUE(peer.SeesClose());
  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.Send("late"));
}

TEST_F(LSXConnectionTest, ConnectingAgainStartsAFreshPlainConnection) {
  ConnectBoth();
  connection.SetSeed(9);
  connection.SetEncrypted(true);
  ASSERT_TRUE(peer.SendRaw(std::string("stale\0", 6)));
  ASSERT_TRUE(Buffered(6));
  peer.connection.Close();
  ASSERT_TRUE(Eventually([&] { return !connection.IsConnected(); }));

  ConnectBoth();
  EXPECT_FALSE(connection.IsEncrypted());
  EXPECT_FALSE(connection.HasMessage());
  EXPECT_TRUE(connection.Send("hello again"));
  EXPECT_EQ(peer.ReadFrame(), "hello again");
  // Connecting while connected closes the old connection first.
  Socket first = std::move(peer.connection);
  ConnectBoth();
  char byte;
  EXPECT_EQ(Platform::ReceiveSome(first.Get(), &byte, 1), 0);
  EXPECT_TRUE(connection.Send("third"));
  EXPECT_EQ(peer.ReadFrame(), "third");
}

TEST_F(LSXConnectionTest, ConnectReturnsWhenThePeerClosesAtOnce) {
  std::atomic<bool> done{false};
  std::thread closer([&] {
    while (!done) {
      Socket accepted;
      if (Platform::AcceptUntil(peer.listener.Get(), DeadlineAfter(20), &accepted) ==
          WaitResult::kReady) {
        accepted.Close();
      }
    }
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(connection.Connect(&wake.condition, &wake.mutex, peer.port));
    ASSERT_TRUE(Eventually([&] { return !connection.IsConnected(); }));
    EXPECT_EQ(connection.GetLoss(), LSXConnection::Loss::kPeerClosed);
  }
  done = true;
  closer.join();
}

TEST_F(LSXConnectionTest, FailedConnectsNeitherHangNorLeaveAThread) {
  const uint16_t closed = peer.port;
  peer.listener.Close();
  for (int attempt = 0; attempt < 30; ++attempt) {
    EXPECT_FALSE(connection.Connect(&wake.condition, &wake.mutex, closed));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.IsReceiving());
  }
  EXPECT_EQ(wake.wakes.load(), 0);
}

// A receive thread the system refuses to start leaves nothing for Close to wait for, and the
// next connect starts one as usual.
TEST_F(LSXConnectionTest, AReceiveThreadTheSystemRefusesFailsTheConnectAndCloseReturns) {
  Platform::SetThreadStartRefusal([](const std::string& name) { return name == "LSX receive"; });
  const bool connected = connection.Connect(&wake.condition, &wake.mutex, peer.port);
  Platform::SetThreadStartRefusal(nullptr);
  EXPECT_FALSE(connected);
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_TRUE(connection.Close());
  // The socket of the refused attempt was closed.
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(peer.SeesClose());
  ConnectBoth();
  ASSERT_TRUE(connection.Send("<after/>"));
  EXPECT_EQ(peer.ReadFrame(), "<after/>");
}

TEST_F(LSXConnectionTest, CloseRacingTheReceiveThreadIsSafe) {
  std::atomic<bool> done{false};
  std::thread talker([&] {
    const std::string burst = std::string(3000, 'b') + '\0';
    while (!done) {
      Socket accepted;
      if (Platform::AcceptUntil(peer.listener.Get(), DeadlineAfter(20), &accepted) !=
          WaitResult::kReady) {
        continue;
      }
      for (int i = 0; i < 20 && Platform::SendAll(accepted.Get(), burst.data(), burst.size());
           ++i) {
      }
    }
  });
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(connection.Connect(&wake.condition, &wake.mutex, peer.port));
    std::string document;
    for (int j = 0; j < i % 4; ++j) connection.Receive(document);
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.IsReceiving());
  }
  done = true;
  talker.join();
}

TEST_F(LSXConnectionTest, CloseReturnsWhileItsCallerHoldsTheNotifyMutex) {
  ConnectBoth();
  std::lock_guard<Platform::RecursiveMutex> guard(wake.mutex);
  // The receive thread completes a document and waits for the notify mutex to report it.
  ASSERT_TRUE(peer.SendRaw(std::string("held\0", 5)));
  ASSERT_TRUE(Buffered(5));
  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.IsReceiving());
}

TEST_F(LSXConnectionTest, CloseEndsASendBlockedOnAPeerThatDoesNotRead) {
  ConnectBoth();
  const std::string huge(64 * 1024 * 1024, 'h');
  std::atomic<int> result{-1};
  std::thread sender([&] { result = connection.Send(huge) ? 1 : 0; });
  // The peer reads nothing, so the send fills the socket buffers and blocks.
  ASSERT_TRUE(Eventually([&] {
    return Platform::WaitReadable(peer.connection.Get(), DeadlineAfter(0)) == WaitResult::kReady;
  }));
  EXPECT_TRUE(connection.Close());
  sender.join();
  EXPECT_EQ(result.load(), 0);
}

TEST_F(LSXConnectionTest, ADocumentNearTheCapCostsAtMostTwiceItsFrameAndItsMemoryComesBack) {
  ConnectBoth();
  const uint32_t seed = 0x2b2bu;
  connection.SetSeed(seed);
  connection.SetEncrypted(true);
  // An enciphered document whose frame comes close to the 64 MiB cap.
  std::string frame;
  {
    std::string text = "<LSX>" + std::string(31 * 1024 * 1024, 'p') + "</LSX>";
    frame = LSXCipher(seed).Encrypt(text);
  }
  ASSERT_LT(frame.size(), size_t{VELMAR_RECEIVE_BUFFER_CAP});
  frame.push_back('\0');
  const size_t before = Testing::HeapInUse();
  Testing::ResetHeapPeak();

  std::thread sender([&] { peer.SendRaw(frame); });
  ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }, 60000));
  std::string document;
  ASSERT_TRUE(connection.Receive(document));
  sender.join();
  const size_t peak = Testing::HeapPeak() - before;
  EXPECT_EQ(document.size(), 31u * 1024 * 1024 + 11);
  // The buffer while it grows and the deciphered text beside it: never three copies.
  EXPECT_LE(peak, 2 * frame.size());
  RecordProperty("FrameBytes", std::to_string(frame.size()));
  RecordProperty("PeakBytes", std::to_string(peak));

  // Taken: the receive buffer goes back to its first size.
  std::string().swap(document);
  EXPECT_TRUE(Eventually(
      [&] { return connection.BufferCapacity() == LSXReceiveBuffer::kInitialCapacity; }));
  EXPECT_LE(Testing::HeapInUse(), before + LSXReceiveBuffer::kInitialCapacity);
  // And the connection goes on as before.
  ASSERT_TRUE(peer.SendRaw(LSXCipher(seed).Encrypt("<LSX/>") + '\0'));
  ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); }));
  ASSERT_TRUE(connection.Receive(document));
  EXPECT_EQ(document, "<LSX/>");
}

TEST_F(LSXConnectionTest, APeerFasterThanTheReaderIsHeldBackWithoutGrowth) {
  ConnectBoth();
  // Far more small documents than the socket buffers hold, and nobody reads for a while.
  std::string stream;
  int count = 0;
  while (stream.size() < 48u * 1024 * 1024) {
    std::string document = std::to_string(count++);
    document.resize(200, '.');
    stream += document + '\0';
  }
  std::thread sender([&] { peer.SendRaw(stream); });
  ASSERT_TRUE(
      Eventually([&] { return connection.BufferedBytes() >= connection.BufferCapacity() - 200; }));
  EXPECT_EQ(connection.BufferCapacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_TRUE(connection.IsConnected());
  for (int i = 0; i < count; ++i) {
    std::string document;
    ASSERT_TRUE(Eventually([&] { return connection.Receive(document); })) << i;
    ASSERT_EQ(document.substr(0, document.find('.')), std::to_string(i));
    ASSERT_LE(connection.BufferCapacity(), LSXReceiveBuffer::kInitialCapacity) << i;
  }
  sender.join();
}

TEST(LSXConnectionLimitTest, ADocumentBeyondTheBufferLimitLosesTheSocket) {
  LoopbackPeer peer;
  WakeCounter wake;
  LSXConnection connection(LSXReceiveBuffer::kInitialCapacity);
  ASSERT_TRUE(connection.Connect(&wake.condition, &wake.mutex, peer.port));
  ASSERT_TRUE(peer.Accept());
  // A peer that never sends a NUL.
  std::thread flooder([&] {
    const std::string chunk(65536, 'f');
    for (int i = 0; i < 64 && peer.SendRaw(chunk); ++i) {
    }
  });
  ASSERT_TRUE(Eventually([&] { return !connection.IsConnected(); }));
  EXPECT_EQ(connection.GetLoss(), LSXConnection::Loss::kReceiveBufferFull);
  EXPECT_EQ(connection.BufferCapacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_TRUE(Eventually([&] { return wake.wakes.load() == 1; }));
  EXPECT_FALSE(connection.HasMessage());
  std::string document;
  EXPECT_FALSE(connection.Receive(document));
  EXPECT_FALSE(connection.Send("x"));
  flooder.join();
}

TEST(LSXConnectionLimitTest, AFullBufferPausesWakesAndLosesNothing) {
  LoopbackPeer peer;
  WakeCounter wake;
  LSXConnection connection(LSXReceiveBuffer::kInitialCapacity);
  ASSERT_TRUE(connection.Connect(&wake.condition, &wake.mutex, peer.port));
  ASSERT_TRUE(peer.Accept());
  // Numbered documents filling the buffer three times over; nobody reads until it is full.
  std::string stream;
  int count = 0;
  while (stream.size() < 3 * LSXReceiveBuffer::kInitialCapacity) {
    std::string document = std::to_string(count++);
    document.resize(1000, '.');
    stream += document + '\0';
  }
  std::thread sender([&] { peer.SendRaw(stream); });
  ASSERT_TRUE(
      Eventually([&] { return connection.BufferedBytes() == connection.BufferCapacity(); }));
  // The receive thread keeps waking the message thread while it pauses.
  const int before = wake.wakes.load();
  EXPECT_TRUE(Eventually([&] { return wake.wakes.load() >= before + 2; }));
  EXPECT_TRUE(connection.IsConnected());

  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(Eventually([&] { return connection.HasMessage(); })) << i;
    std::string document;
    ASSERT_TRUE(connection.Receive(document));
    EXPECT_EQ(document.substr(0, document.find('.')), std::to_string(i));
  }
  sender.join();
  EXPECT_EQ(connection.BufferCapacity(), LSXReceiveBuffer::kInitialCapacity);
}

}  // namespace
}  // namespace Velmar
