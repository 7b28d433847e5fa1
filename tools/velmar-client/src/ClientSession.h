#pragma once

// One SDK connection: the handshake from the client's side, the answers, the timeline and the
// misbehaviour. Two threads serve it: the reader takes frames off the socket and answers them;
// the writer runs the session's write queue (ClientWriteQueue.h), which sends what is due in
// order of due time, so that a delayed answer holds back nothing else. Internal to the client
// library.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientFaults.h"
#include "ClientScenario.h"
#include "ClientTypes.h"
#include "ClientWriteQueue.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "transport/Crypto.h"
#include "transport/LSXCipher.h"

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

class ClientCore;
struct Reply;

class Session : private WriteTarget {
 public:
  Session(ClientCore& core, uint32_t id, Platform::Socket socket);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts both threads; the Challenge leaves as the scenario says.
  bool Start();
  // Closes the connection; both threads end soon after.
  void RequestStop();
  // Waits for both threads. Not from the session's own threads.
  void Join();
  // Both threads have ended (Join then returns at once).
  bool IsFinished() const;
  // Closes the socket. Only after Join: no thread of the session may use it any more.
  void CloseConnection() { socket.Close(); }

  uint32_t Id() const { return id; }
  SessionInfo Info() const;
  bool WaitForState(SessionState state, uint32_t timeoutMs) const;

  // Queue something to send now. Return false once the connection is closed.
  bool QueueEvent(const EventPlan& event, std::string* error);
  bool QueueDocument(const std::string& text);
  bool QueueBytes(const std::string& bytes);
  bool QueueClose();

 private:
  void ReadLoop();
  // The writer thread: the queue's loop, then the end of the session's writing.
  void WriteLoop();

  // The reader's handling of one frame (without its NUL) and one deciphered document.
  void HandleFrame(std::string_view frame);
  void HandleDocument(const std::string& text);
  void HandleChallengeResponse(LSXDocument& doc, const std::string& requestId,
                               const std::string& recipient, const std::optional<FaultRule>& rule);
  // Sends the reply to a request (id empty: the request had none) as the fault rule, if any,
  // says: queued for the writer, or without a rule delivered (written at once from the reader
  // when the write queue is idle).
  void SendReply(const Reply& reply, const std::string& requestId, const std::string& sender,
                 const std::optional<FaultRule>& rule);
  // Queues the start of the flood the rule asks for, if any, due with the answer.
  void QueueFlood(const std::optional<FaultRule>& rule, uint32_t due);
  // Queues the timeline entries that follow the moment named after, counted from base.
  void ScheduleTimeline(const std::string& after, uint32_t base);

  // The frame of a document as the session enciphers now, through context when given (one
  // the calling thread owns) or a fresh one.
  std::string MakeFrame(const std::string& text, Crypto::Aes128Ecb* context = nullptr) const;
  // The same into frame, whose storage is reused.
  void MakeFrame(const std::string& text, Crypto::Aes128Ecb* context, std::string& frame) const;
  // A frame that is not a proper answer, made from the answer's document, due at due.
  Outgoing NoiseItem(Noise noise, const std::string& document, uint32_t due);
  void LogLine(const std::string& text);

  // WriteTarget: what the write queue writes through, from the thread that writes.
  bool Send(const char* data, std::size_t size, bool counted) override;
  void DocumentSent(const std::string& document) override;
  void FrameSent(const std::string& note) override;
  void Log(const std::string& line) override;
  std::optional<std::string> BeginFlood(const FloodPlan& plan) override;
  void FloodWritten(uint64_t count) override;
  void FloodEnded(const std::string& event, uint64_t sent, uint32_t elapsedMs) override;

  ClientCore& core;
  const uint32_t id;
  Platform::Socket socket;                         // the connection; closed by the destructor
  const std::shared_ptr<const Scenario> scenario;  // handshake and timeline come from this
  WriteQueue queue;                                // what is still to be written; its own lock
  Platform::Thread reader;                         // runs ReadLoop
  Platform::Thread writer;                         // runs WriteLoop

  // Held from framing a document on demand to queueing it, and by the handshake from queueing
  // its ChallengeAccepted to switching to encryption, so that a frame sent on demand is made
  // either before that answer is queued (plain, and it leaves first) or after the switch.
  std::mutex framing;

  // The reader thread's own, kept from one request to the next so that a request and its
  // answer cost no fresh cipher context, parse document or text buffer (text buffers only up
  // to a bound: a larger one is given back once used).
  Crypto::Aes128Ecb readerDecipher;     // deciphers what arrives
  Crypto::Aes128Ecb readerEncipher;     // enciphers the reader's frames
  std::unique_ptr<LSXDocument> parsed;  // each request is parsed into this
  uint64_t requestsHandled = 0;         // requests after the handshake so far; the reader's own
  std::string received;                 // the deciphered text of the frame being handled
  Outgoing answer;                      // the answer on the common path, until delivered

  mutable std::mutex lock;                  // guards every field below
  mutable std::condition_variable changed;  // notified on state changes and flood progress
  SessionInfo info;                         // what the session learnt; guarded
  bool readerDone = false;                  // ReadLoop has returned; guarded
  bool writerDone = false;                  // WriteLoop has returned; guarded
  std::vector<uint32_t> firedTimeline;      // how often each timeline entry was queued; guarded
};

}  // namespace Velmar::Client
