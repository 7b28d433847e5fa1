#include "transport/LSXConnection.h"

#include <string_view>
#include <utility>

#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "platform/SocketLibrary.h"
#include "transport/LSXCipher.h"

namespace Velmar {

using Platform::kInvalidSocket;
using Platform::SocketHandle;

namespace {

// How long the receive thread waits at most, when the buffer takes no more bytes, before it
// wakes the message thread again; Receive ends the wait as soon as it has made room.
constexpr uint32_t kFullBufferPauseMs = 100;

// The largest storage the frame being sent keeps for the next one.
constexpr std::size_t kKeptFrameCapacity = 64 * 1024;

}  // namespace

LSXConnection::LSXConnection(uint32_t receiveBufferLimit)
    : socketLibraryStarted(Platform::StartupSocketLibrary()),
      receiveBuffer(0, receiveBufferLimit) {}

LSXConnection::~LSXConnection() {
  // Also joins a receive thread that ended by itself, before the members it uses go away.
  Close();
  if (socketLibraryStarted) Platform::CleanupSocketLibrary();
}

bool LSXConnection::Connect(Platform::Condition* condition, Platform::RecursiveMutex* mutex,
                            uint16_t port) {
  // Ends an open connection, and joins a receive thread that ended by itself.
  Close();

  Platform::Socket fresh = Platform::CreateTcpSocket();
  if (!fresh.IsValid()) return false;
  if (!Platform::ConnectLoopback(fresh.Get(), port, Platform::DeadlineAfter(kConnectTimeoutMs))) {
    return false;
  }

  notifyCondition.store(condition);
  notifyMutex.store(mutex);
  encrypted.store(false);
  {
    std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
    receiveBuffer.Clear();
  }
  const SocketHandle own = fresh.Release();
  loss.store(Loss::kNone);
  closing.store(false);
  started.store(false);
  socket.store(own);
  if (!receiveThread.Start("LSX receive", [this, own] { Run(own); })) {
    socket.store(kInvalidSocket);
    Platform::CloseSocket(own);
    notifyCondition.store(nullptr);
    return false;
  }
  // Waits for the thread to have started, not for it to be receiving: a client that closes at
  // once may already have ended it. The thread signals its start, which usually ends the wait
  // within the first millisecond; after that the wait goes on as alertable sleeps of 1 ms.
  if (!started.load()) startSignal.WaitUntil(Platform::DeadlineAfter(1));
  while (!started.load()) Platform::SleepAlertable(1);
  return true;
}

bool LSXConnection::Close() {
  closing.store(true);
  const SocketHandle old = TakeSocket(Loss::kClosed, kInvalidSocket);
  if (old == kInvalidSocket) {
    // The socket may have been lost on the receive thread, which is then ending by itself;
    // after Close no thread of this connection runs. Its end is polled with alertable sleeps,
    // as everywhere the connection waits for its thread: the closing thread keeps running the
    // asynchronous calls queued to it, which a plain join would hold off.
    while (receiveThread.IsRunning()) Platform::SleepAlertable(1);
    receiveThread.Join();
    return true;
  }
  // Shutting down wakes the receive thread and any blocked send; the handle itself is closed
  // only once neither can touch it any more, so neither ever uses a number the system has
  // handed out again.
  Platform::ShutdownSocket(old);
  encrypted.store(false);
  {
    // A receive thread waiting for room sees the socket gone.
    std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
  }
  roomCondition.NotifyAll();
  // The receive thread may have been entering its receive just as the socket was shut down;
  // shutting down again ends such a receive too.
  while (receiveThread.IsRunning()) {
    Platform::SleepAlertable(1);
    Platform::ShutdownSocket(old);
  }
  receiveThread.Join();
  std::lock_guard<std::mutex> guard(sendLock);
  Platform::CloseSocket(old);
  return true;
}

bool LSXConnection::Send(std::string_view text) {
  if (text.empty()) return false;
  std::lock_guard<std::mutex> guard(sendLock);
  const SocketHandle own = socket.load();
  if (own == kInvalidSocket) return false;
  if (encrypted.load()) {
    if (!LSXCipher(seed.load()).Encrypt(text, sendCipher, sendFrame)) return false;
  } else {
    sendFrame.assign(text);
  }
  // The frame's terminator is the string's own.
  const bool sent = Platform::SendAll(own, sendFrame.data(), sendFrame.size() + 1);
  // A rare large frame does not keep its storage for the life of the connection.
  if (sendFrame.capacity() > kKeptFrameCapacity) std::string().swap(sendFrame);
  return sent;
}

bool LSXConnection::Receive(std::string& out) {
  out.clear();
  if (socket.load() == kInvalidSocket) return false;
  const bool decipher = encrypted.load();
  bool roomMade = false;
  {
    // Deciphered under the lock, straight from the buffer: only the receive thread moves the
    // bytes, and it does so under this lock.
    std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
    const char* front = receiveBuffer.Front();
    if (front == nullptr) return false;
    const uint32_t length = receiveBuffer.FrontLength();
    try {
      if (decipher) {
        LSXCipher(seed.load()).Decrypt(std::string_view(front, length - 1), receiveCipher, out);
      } else {
        out.assign(front, length - 1);
      }
    } catch (...) {
      // No room for the text (an allocation failed): the document is dropped, so that the
      // next one can be taken, and the caller learns why.
      receiveBuffer.Consume(length);
      out.clear();
      throw;
    }
    receiveBuffer.Consume(length);
    // The receive thread is woken only once there is room worth receiving into.
    roomMade = receiveBuffer.HasRoom();
  }
  if (roomMade) roomCondition.NotifyOne();
  return !out.empty();
}

bool LSXConnection::IsConnected() const { return socket.load() != kInvalidSocket; }

bool LSXConnection::HasMessage() const { return IsConnected() && receiveBuffer.Terminator() != -1; }

uint32_t LSXConnection::BufferedBytes() const {
  std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
  return receiveBuffer.Pending();
}

uint32_t LSXConnection::BufferCapacity() const {
  std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
  return receiveBuffer.Capacity();
}

void LSXConnection::Wake() {
  Platform::RecursiveMutex* mutex = notifyMutex.load();
  Platform::Condition* condition = notifyCondition.load();
  if (mutex == nullptr || condition == nullptr) return;
  // A thread in Close waits for this one to end and may hold the notify mutex meanwhile; it
  // needs no wake-up, so the wait for the mutex is a polled one that gives up once closing has
  // begun. The mutex is rarely held for long: the message thread waits with it released.
  while (!mutex->TryLock()) {
    if (closing.load()) return;
    Platform::SleepMs(1);
  }
  condition->NotifyOne();
  mutex->Unlock();
}

SocketHandle LSXConnection::TakeSocket(Loss why, SocketHandle expected) {
  // The reason and the count change before the socket is seen gone, so whoever sees it gone
  // (IsConnected, a waiter) also sees why.
  std::lock_guard<std::mutex> guard(lossLock);
  const SocketHandle own = socket.load();
  if (own == kInvalidSocket || (expected != kInvalidSocket && own != expected)) {
    return kInvalidSocket;
  }
  loss.store(why);
  lossCount.fetch_add(1);
  socket.store(kInvalidSocket);
  return own;
}

void LSXConnection::Drop(SocketHandle own, Loss why) {
  if (TakeSocket(why, own) == kInvalidSocket) return;  // Close has it
  Platform::ShutdownSocket(own);
  std::lock_guard<std::mutex> guard(sendLock);
  Platform::CloseSocket(own);
}

void LSXConnection::Run(SocketHandle own) {
  receiving.store(true);
  started.store(true);
  startSignal.Release();
  while (socket.load() == own) {
    char* position;
    uint32_t space = 0;
    bool overflowed = false;
    {
      std::unique_lock<Platform::RecursiveMutex> guard(bufferLock);
      position = receiveBuffer.WritePosition();
      if (position == nullptr && !receiveBuffer.IsOverflowed()) {
        // Documents the message thread has not taken yet fill the buffer: nothing is read, so
        // the socket holds the client back, until Receive has made room.
        roomCondition.WaitUntil(guard, Platform::DeadlineAfter(kFullBufferPauseMs),
                                [&] { return socket.load() != own || receiveBuffer.HasRoom(); });
        if (socket.load() == own) position = receiveBuffer.WritePosition();
      }
      if (position != nullptr) {
        space = receiveBuffer.FreeSpace();
      } else {
        overflowed = receiveBuffer.IsOverflowed();
      }
    }
    if (overflowed) {
      // Nothing the message thread takes can ever make room: the client is sending a document
      // longer than the buffer may grow. That is the end of this connection.
      Drop(own, Loss::kReceiveBufferFull);
    } else if (space < 1) {
      // Still no room after the pause (or the socket is gone): wake the message thread again.
    } else {
      const int32_t received = Platform::ReceiveSome(own, position, space);
      if (received > 0) {
        bool completed;
        {
          std::lock_guard<Platform::RecursiveMutex> guard(bufferLock);
          completed = receiveBuffer.Commit(static_cast<uint32_t>(received));
        }
        if (!completed) continue;
      } else {
        Drop(own, received == 0 ? Loss::kPeerClosed : Loss::kReceiveFailed);
      }
    }
    Wake();
  }
  receiving.store(false);
  notifyCondition.store(nullptr);
}

}  // namespace Velmar
