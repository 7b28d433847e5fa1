#pragma once

// What the client has sent that the game has not taken yet, and whether the message thread may
// read more: the caps on the received documents waiting for dispatch and on the callbacks
// waiting for Update, the pause that holds the client back through the socket, and the
// synchronous waits that read on past it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "impl/VelmarCallbackQueue.h"
#include "lsx/LSXDecodeBudget.h"

namespace Velmar {

// Reads the instance's incoming queue and callback queue, which the instance owns and fills,
// and keeps the callbacks that Update has taken from the callback queue and not run yet.
//
// Locking: the caller holds the instance's queueLock for every operation, except TakeCallback,
// which only the caller's thread calls, inside Update, without it. The run queue is touched on
// the caller's thread only; its size and document bytes are mirrored in two atomic counters for
// the message thread's caps, raised under queueLock and lowered by TakeCallback without it.
class ReceiveBacklog {
 public:
  // Memory is counted as what a document holds once read: the bytes its records allocated
  // (LSXDecodeBudget.h) and kQueuedEntryBytes for the record itself and its queue entries. A
  // document not read yet counts as the most it may come to, DocumentCostBound of its length.
  static constexpr uint32_t kQueuedEntryBytes = 256;
  static constexpr uint64_t kMostPerDocument = lsx::DecodeBudget::kMaxBytes + kQueuedEntryBytes;
  static uint64_t DocumentCostBound(size_t length) {
    return lsx::DecodeBudget::LimitFor(length) + kQueuedEntryBytes;
  }
  // The message thread takes at most this many received documents (or, once their bounds come
  // to this much, no further one) from the connection before it sends and dispatches again.
  static constexpr size_t kIncomingQueueDocuments = 64;
  static constexpr uint64_t kIncomingQueueCost = 4 * 1024 * 1024;
  // The most the callbacks waiting for Update (and the records they deliver) may hold,
  // whatever the client sends: reading stops before the backlog can pass it.
  static constexpr uint64_t kBacklogMemoryBound = 128 * 1024 * 1024;
  // While a caller waits in a synchronous request, its answer may lie behind events that the
  // game cannot take meanwhile (the waiting thread is usually the one that runs Update), so
  // reading goes on past the caps below, up to these: no document is taken once the backlog
  // and the bounds of the documents taken and not yet dispatched come to them, and the one
  // taken last adds kMostPerDocument at most.
  static constexpr size_t kWaitingBacklogDocuments = 65536;
  static constexpr uint64_t kWaitingBacklogBytes = kBacklogMemoryBound - kMostPerDocument;
  // Once this many callbacks (or callbacks whose documents hold this much) wait for Update, the
  // message thread reads nothing more from the client until Update has run them all.
  static constexpr size_t kCallbackBacklogDocuments = kWaitingBacklogDocuments / 4;
  static constexpr uint64_t kCallbackBacklogBytes = kWaitingBacklogBytes / 4;

  ReceiveBacklog(const std::deque<std::string>& incomingQueue, const CallbackQueue& callbackQueue)
      : incoming(incomingQueue), queued(callbackQueue) {}
  ReceiveBacklog(const ReceiveBacklog&) = delete;
  ReceiveBacklog& operator=(const ReceiveBacklog&) = delete;

  // --- The message thread ---

  // Whether another received document may be taken from the connection now.
  bool MayReceive() const {
    if (paused && Documents() != 0) {
      if (synchronousWaits == 0) return false;
      // What is queued counts at what it holds, what is taken and not dispatched at the most it
      // may come to.
      if (Documents() + incoming.size() >= kWaitingBacklogDocuments ||
          Bytes() + incomingCost >= kWaitingBacklogBytes) {
        return false;
      }
    }
    return incoming.size() < kIncomingQueueDocuments && incomingCost < kIncomingQueueCost;
  }
  // A document of length bytes joined the incoming queue.
  void Received(size_t length) { incomingCost += DocumentCostBound(length); }
  // The incoming queue was taken whole for dispatch.
  void IncomingTaken() { incomingCost = 0; }
  // After a dispatched batch: when the callbacks waiting for Update reached a cap, reading
  // pauses until Update has run them all, so that the socket holds the client back.
  void PauseIfFull() {
    if (Documents() >= kCallbackBacklogDocuments || Bytes() >= kCallbackBacklogBytes) {
      paused = true;
    }
  }

  // --- A caller's wait for a synchronous answer: while one lasts, reading paused for the
  // backlog goes on up to the waiting caps. The caller wakes the message thread after Begin.
  void BeginSynchronousWait() { ++synchronousWaits; }
  void EndSynchronousWait() { --synchronousWaits; }

  // --- Update, on the caller's thread ---

  // Moves the callback queue's entries, in one move, behind those an outer Update has not run
  // yet. Returns how many the run queue holds now.
  // A move that fails for lack of memory (std::bad_alloc) leaves both queues and the counters
  // as they were.
  size_t TakeForUpdate(CallbackQueue& callbacks) {
    if (!callbacks.empty()) {
      const size_t moved = callbacks.size();
      const uint64_t movedBytes = callbacks.Bytes();
      runQueue.Append(callbacks);
      runningLeft += moved;
      runningLeftBytes += movedBytes;
    }
    return runQueue.size();
  }
  // The oldest taken callback, with its reference, or null when there is none left (a callback
  // that ran Update has run them). drained tells whether it was the last one taken; the caller
  // then calls ResumeIfDrained under queueLock.
  IMessageHandler* TakeCallback(bool& drained) {
    drained = false;
    if (runQueue.empty()) return nullptr;
    IMessageHandler* handler = runQueue.front();
    runningLeftBytes.fetch_sub(runQueue.FrontLength());
    runQueue.pop_front();
    drained = runningLeft.fetch_sub(1) == 1;
    return handler;
  }
  // Ends a pause once nothing waits for Update any more; returns whether it did, and the
  // caller then wakes the message thread.
  bool ResumeIfDrained() {
    if (!paused || Documents() != 0) return false;
    paused = false;
    return true;
  }
  // Shutdown: releases every callback taken and not run (those an Update abandoned when a
  // callback shut the instance down come first), then those of callbacks.
  void ReleaseAll(CallbackQueue& callbacks);

  // --- Queries ---

  // The callbacks waiting for Update: those queued and those an Update has taken and not run
  // yet; and the memory their documents hold.
  size_t Documents() const { return queued.size() + runningLeft.load(); }
  uint64_t Bytes() const { return queued.Bytes() + runningLeftBytes.load(); }
  // Whether more callbacks wait than the caps let reading go on for: reading went past them
  // for a synchronous wait.
  bool BeyondCaps() const {
    return Documents() > kCallbackBacklogDocuments || Bytes() > kCallbackBacklogBytes;
  }
  // Whether reading is paused for the backlog. It pauses after dispatching the batch that
  // reached a cap, so once this is true no further callbacks for received documents come.
  bool IsPaused() const { return paused && Documents() != 0; }

 private:
  const std::deque<std::string>& incoming;  // the instance's incomingQueue
  const CallbackQueue& queued;              // the instance's callbackQueue
  uint64_t incomingCost = 0;                // incoming's documents' DocumentCostBound, summed
  // The backlog reached its cap and has not been emptied since.
  bool paused = false;
  uint32_t synchronousWaits = 0;  // callers waiting for a synchronous answer
  // The callbacks Update has taken from the callback queue and not run yet; a callback that
  // runs Update goes on with them. Caller's thread only, with its counters on cache lines of
  // their own: the message thread writes the fields above for every document it takes.
  alignas(64) CallbackQueue runQueue;
  std::atomic<size_t> runningLeft{0};         // runQueue's size, for the message thread
  std::atomic<uint64_t> runningLeftBytes{0};  // and the memory its documents hold
};

}  // namespace Velmar
