#pragma once

// One SDK connection: the handshake from the client's side, the answers, the timeline and the
// misbehaviour. Two threads serve it: the reader takes frames off the socket and answers them;
// the writer sends what is due, in order of due time, so that a delayed answer holds back
// nothing else. Internal to the client library.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ClientFaults.h"
#include "ClientScenario.h"
#include "DesktopClient.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "transport/LSXCipher.h"

namespace Velmar {
class LSXDocument;
}

namespace Velmar::Client {

class ClientCore;
struct Reply;

class Session {
 public:
  Session(ClientCore& core, uint32_t id, Platform::Socket socket);
  ~Session();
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
  // One thing to write, due at a tick.
  struct Outgoing {
    uint32_t due = 0;           // tick count at which it leaves
    uint64_t order = 0;         // ties between equal due times go in queueing order
    bool close = false;         // close the connection (after closeAfterBytes of frame)
    std::string frame;          // the bytes to write, NUL included
    std::string document;       // the document the frame carries, for the record; empty for noise
    std::string note;           // what a frame that is no document is, for the trace
    uint32_t splitBytes = 0;    // write the frame in pieces of this size
    uint32_t splitPauseMs = 0;  // ... with this pause between them
    uint32_t merge = 0;         // this and the next merge - 1 frames leave in one write
    uint32_t mergeWaitMs = 0;   // ... or what was gathered when this much time has passed
    uint32_t closeAfterBytes = 0;    // bytes of frame written before closing
    std::optional<FloodPlan> flood;  // no frame: a flood begins once the items before it left
  };

  // A flood in progress, kept by the writer.
  struct Flood {
    std::string element;  // the event, for the log
    std::string batch;    // copies of its frame, written at once
    std::size_t frameSize = 0;
    uint64_t left = 0;     // events still to send; UINT64_MAX: no count
    bool timed = false;    // it ends at until
    uint32_t until = 0;    // tick at which it ends
    uint32_t started = 0;  // tick at which it began
    uint64_t sent = 0;     // events sent so far
  };

  void ReadLoop();
  void WriteLoop();

  // The reader's handling of one frame and one deciphered document.
  void HandleFrame(const std::string& frame);
  void HandleDocument(const std::string& text);
  void HandleChallengeResponse(LSXDocument& doc, const std::string& requestId,
                               const std::string& recipient, const std::optional<FaultRule>& rule);
  // Queues the reply to a request (id empty: the request had none) as the fault rule, if any,
  // says.
  void SendReply(const Reply& reply, const std::string& requestId, const std::string& sender,
                 const std::optional<FaultRule>& rule);
  // Queues the start of the flood the rule asks for, if any, due with the answer.
  void QueueFlood(const std::optional<FaultRule>& rule, uint32_t due);
  // Queues the timeline entries that follow the moment named after, counted from base.
  void ScheduleTimeline(const std::string& after, uint32_t base);

  // The frame of a document as the session enciphers now.
  std::string MakeFrame(const std::string& text) const;
  std::string NoiseFrame(Noise noise, const std::string& document);
  void Queue(Outgoing item);
  void SetState(SessionState state);
  // Writes bytes to the socket, noting the size unless noted is false. False when the
  // connection broke.
  bool Write(const char* data, std::size_t size, bool noted = true);
  // Prepares the flood a rule asks for, from the session's cipher as it is now.
  std::optional<Flood> BeginFlood(const FloodPlan& plan);
  // Writes the next batch of the flood; false when the connection broke. Sets done when the
  // flood is over.
  bool ContinueFlood(Flood& flood, bool& done);
  // Logs how a flood went and notes that it is over.
  void EndFlood(const Flood& flood);
  void LogLine(const std::string& text);

  ClientCore& core;
  const uint32_t id;
  Platform::Socket socket;                         // the connection; closed by the destructor
  const std::shared_ptr<const Scenario> scenario;  // handshake and timeline come from this
  Platform::Thread reader;                         // runs ReadLoop
  Platform::Thread writer;                         // runs WriteLoop

  // Held from framing a document on demand to queueing it, and by the handshake from queueing
  // its ChallengeAccepted to switching to encryption, so that a frame sent on demand is made
  // either before that answer is queued (plain, and it leaves first) or after the switch.
  std::mutex framing;

  mutable std::mutex lock;                  // guards every field below
  mutable std::condition_variable changed;  // notified on queueing, state changes and stopping
  SessionInfo info;                         // what the session learnt; guarded
  std::string nonce;                        // the SDK's nonce from its ChallengeResponse
  std::vector<Outgoing> outgoing;           // not yet written; guarded
  uint64_t nextOrder = 0;                   // order of the next queued item; guarded
  bool stopping = false;                    // no more writing; guarded
  bool readerDone = false;                  // ReadLoop has returned; guarded
  bool writerDone = false;                  // WriteLoop has returned; guarded
  std::vector<uint32_t> firedTimeline;      // how often each timeline entry was queued; guarded
};

}  // namespace Velmar::Client
