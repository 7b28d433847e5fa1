#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "VelmarBuildSettings.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "transport/Crypto.h"
#include "transport/LSXReceiveBuffer.h"

namespace Velmar {

// The transport between the SDK and the desktop client: one TCP connection to 127.0.0.1 that
// carries NUL-terminated documents in both directions, enciphered (LSXCipher) once the
// handshake has switched encryption on. A receive thread collects the byte stream, cuts it into
// documents and wakes the owner's message thread on the notify condition whenever a document
// has been completed or the socket has been lost. When the receive buffer takes no more bytes
// (full of documents nobody has taken), the receive thread stops reading until Receive has
// made room, so the socket holds the client back.
//
// Threads: the receive thread runs Run; the message thread calls Send, Receive and HasMessage;
// any thread may call Connect, Close, IsConnected, SetEncrypted and SetSeed, but Connect and
// Close must not run at the same time as each other. Connect, Close and the destructor wait for
// the receive thread; they may be called with the notify mutex held, since a receive thread
// that is ending gives up its last wake-up rather than wait for that mutex.
class LSXConnection {
 public:
  // Why the connection has no socket.
  enum class Loss {
    kNone,              // never connected, or connected now
    kClosed,            // Close was called
    kPeerClosed,        // the client closed the connection
    kReceiveFailed,     // a receive reported an error
    kReceiveBufferFull  // the client sent a document longer than the receive buffer may grow
  };

  // How long Connect waits for the client to answer.
  static constexpr uint32_t kConnectTimeoutMs = 1000;

  // Starts the socket library (Windows Sockets 2.2) for this object; its result is not
  // examined, since a failure shows as a failed Connect. receiveBufferLimit caps the receive
  // buffer (LSXReceiveBuffer).
  explicit LSXConnection(uint32_t receiveBufferLimit = VELMAR_RECEIVE_BUFFER_CAP);
  // Closes the connection, waits for the receive thread and ends the socket library.
  ~LSXConnection();
  LSXConnection(const LSXConnection&) = delete;
  LSXConnection& operator=(const LSXConnection&) = delete;

  // Connects to 127.0.0.1:port (host order) and starts the receive thread, which wakes one
  // waiter of notifyCondition under notifyMutex. Closes an open connection first. Every new
  // connection starts unencrypted with an empty receive buffer. Returns whether it is
  // connected with the receive thread running; it returns once the thread has started, even if
  // the client has closed the connection at once. An attempt the client has not answered
  // within kConnectTimeoutMs fails.
  bool Connect(Platform::Condition* notifyCondition, Platform::RecursiveMutex* notifyMutex,
               uint16_t port);

  // Shuts the socket down and closes it, switches encryption off (the seed stays) and waits
  // for the receive thread. Returns true. When no socket is open it only waits for a receive
  // thread that is ending after losing its socket, and returns at once when there is none.
  bool Close();

  // Sends text and its NUL terminator, enciphered when encryption is on, continuing short
  // writes so that a frame is never cut or interleaved with another. Returns false, sending
  // nothing, when no socket is open or the text is empty; false also when the socket failed.
  bool Send(std::string_view text);

  // Takes the oldest complete document, deciphered when encryption is on. Returns false with
  // out empty when no socket is open (documents still held are not delivered) or no document
  // is complete; a document that is empty or does not decipher is consumed and also gives
  // false. The document is deciphered straight from the receive buffer, so a large one is not
  // copied before it is deciphered. Calls may come from more than one thread; they decipher one
  // at a time. When no room can be had for the text (std::bad_alloc), the document is consumed
  // and the exception passes to the caller.
  bool Receive(std::string& out);

  // Whether a socket is open.
  bool IsConnected() const;
  // Whether a socket is open and a complete document is held. False once the socket is lost,
  // so that a document Receive will never deliver does not keep the message thread busy.
  bool HasMessage() const;

  void SetEncrypted(bool on) { encrypted.store(on); }
  bool IsEncrypted() const { return encrypted.load(); }
  void SetSeed(uint32_t value) { seed.store(value); }
  uint32_t GetSeed() const { return seed.load(); }

  // Whether the receive thread's loop is running.
  bool IsReceiving() const { return receiving.load(); }

  // Why there is no socket; kNone while connected.
  Loss GetLoss() const { return loss.load(); }
  // How many sockets have been lost or closed so far; it changes (before the notify condition
  // is signalled) whenever a connection ends, so a waiter learns of a loss it has not seen.
  uint32_t LossCount() const { return lossCount.load(); }

  // Bytes received and not yet taken, and the receive buffer's current size: for diagnostics
  // and tests.
  uint32_t BufferedBytes() const;
  uint32_t BufferCapacity() const;

 private:
  // The receive thread's body for the socket it was started with.
  void Run(Platform::SocketHandle own);
  // Called by the receive thread when its socket failed: closes it unless Close got there
  // first, and records why.
  void Drop(Platform::SocketHandle own, Loss why);
  // Takes the open socket away, recording why, and returns it; with expected given, only when
  // the open socket is that one. Returns kInvalidSocket when there was none to take.
  Platform::SocketHandle TakeSocket(Loss why, Platform::SocketHandle expected);
  // Wakes one waiter of the notify condition under the notify mutex.
  void Wake();

  Platform::Thread receiveThread;  // runs Run; joined by Connect, Close and the destructor
  // Guards receiveBuffer and receiveCipher; the two threads that move documents through the
  // buffer take it for every one, so it is the platform's lock (never taken recursively).
  mutable Platform::RecursiveMutex bufferLock;
  Platform::Condition roomCondition;  // with bufferLock: room was made
  Crypto::Aes128Ecb receiveCipher;    // deciphers every document received; bufferLock
  std::mutex sendLock;                // held while a frame is written and while a socket is closed
  Crypto::Aes128Ecb sendCipher;       // enciphers every frame sent; sendLock
  std::string sendFrame;              // the frame being sent, its storage kept for the next;
                                      // sendLock
  std::atomic<Platform::RecursiveMutex*> notifyMutex{nullptr};  // not owned
  std::atomic<Platform::Condition*> notifyCondition{nullptr};   // not owned; cleared when the
                                                                // receive thread ends
  std::atomic<bool> closing{false};                             // set by Close before it waits
  std::atomic<bool> started{false};                             // set by the receive thread first
  Platform::Semaphore startSignal;     // released by the receive thread once it has set started
  std::atomic<bool> receiving{false};  // true while the receive loop runs
  std::atomic<Platform::SocketHandle> socket{Platform::kInvalidSocket};  // the open socket
  std::atomic<bool> encrypted{false};  // documents are enciphered both ways
  std::atomic<uint32_t> seed{0};       // the message seed of every cipher
  std::mutex lossLock;  // held while an open socket is taken away, with its loss and count
  std::atomic<Loss> loss{Loss::kNone};  // why there is no socket
  std::atomic<uint32_t> lossCount{0};   // sockets lost or closed so far
  bool socketLibraryStarted;            // whether the destructor ends it
  LSXReceiveBuffer receiveBuffer;       // bytes not yet taken; bufferLock
};

}  // namespace Velmar
