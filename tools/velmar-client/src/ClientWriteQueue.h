#pragma once

// The outgoing side of one session: the frames still to be written, in order of due time, and
// the loop that writes them, with the misbehaviour that changes how they leave (a frame in
// pieces, frames merged into one write, a close after part of a frame, a flood of events
// between them). Internal to the client library.
//
// A frame that is due now, asks for nothing unusual and finds the queue idle (nothing being
// written, nothing queued that is due, no merged write being gathered and no flood) is written
// at once by the thread that delivers it; everything else waits for the writer thread, which
// only then needs waking.
//
// Threads and locks: Queue, Deliver, Close and IsClosed may be called from any thread; Run runs
// on one thread, the writer, until the queue is closed. The queue's lock guards the items and
// the flags below it and is never held while bytes are written or the target is called. At
// most one thread writes at a time (the writer, or one caller of Deliver), so the target's calls
// never overlap and the bytes of two frames never interleave. A caller of Deliver that writes
// blocks while the connection takes the bytes, as the writer would.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ClientFaults.h"

namespace Velmar::Client {

// One thing to write, due at a tick.
struct Outgoing {
  uint32_t due = 0;              // tick count at which it leaves
  bool close = false;            // close the connection (after closeAfterBytes of frame)
  std::string frame;             // the bytes to write, NUL included
  std::string document;          // the document the frame carries, for the record; empty for noise
  std::string note;              // what a frame that is no document is, for the trace
  uint32_t splitBytes = 0;       // write the frame in pieces of this size
  uint32_t splitPauseMs = 0;     // ... with this pause between them
  uint32_t merge = 0;            // this and the next merge - 1 frames leave in one write
  uint32_t mergeWaitMs = 0;      // ... or what was gathered when this much time has passed
  uint32_t closeAfterBytes = 0;  // bytes of frame written before closing
  std::optional<FloodPlan> flood;  // no frame: a flood begins once the items before it left
};

// What a write queue writes through: the session's connection, its record and its log. Called
// by the thread that writes (see above), one call at a time, never under the queue's lock.
class WriteTarget {
 public:
  virtual ~WriteTarget() = default;

  // Writes bytes to the connection; counted: noted as one write in the session's record of
  // write sizes. False when the connection broke.
  virtual bool Send(const char* data, std::size_t size, bool counted) = 0;
  // A document is about to leave, for the record and the trace.
  virtual void DocumentSent(const std::string& document) = 0;
  // A frame that is no document is about to leave; note says what it is, for the trace.
  virtual void FrameSent(const std::string& note) = 0;
  virtual void Log(const std::string& line) = 0;

  // The frame of one event of the flood the plan asks for, as the session enciphers now, or
  // nothing when the flood cannot begin.
  virtual std::optional<std::string> BeginFlood(const FloodPlan& plan) = 0;
  // count more events of the flood have been written.
  virtual void FloodWritten(uint64_t count) = 0;
  // The flood of event is over: sent events in elapsedMs.
  virtual void FloodEnded(const std::string& event, uint64_t sent, uint32_t elapsedMs) = 0;
};

class WriteQueue {
 public:
  explicit WriteQueue(WriteTarget& writeTarget) : target(writeTarget) {}
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues item for the writer; items due at the same tick leave in the order they were
  // queued. False, dropping it, once the queue is closed.
  bool Queue(Outgoing item);
  // Writes item on the calling thread when it is plain (no close, pieces, merge or flood), due
  // now, and the queue is idle; the caller then keeps item as it was, buffers and all, for
  // reuse. Otherwise queues it as Queue does, moving from it. False once the queue is closed,
  // and when the write failed (the queue is then closed).
  bool Deliver(Outgoing& item);

  // Stops writing: queued items are dropped, Queue and Deliver refuse, and Run returns once a
  // write in progress has ended.
  void Close();
  bool IsClosed() const;

  // Writes what is due until the queue is closed, by Close or by itself (a close item, a write
  // that failed). On the writer thread only; once.
  void Run();

 private:
  // A flood in progress. Run's thread only.
  struct Flood {
    std::string event;  // the event, for the log
    std::string batch;  // copies of its frame, written at once
    std::size_t frameSize = 0;
    uint64_t left = 0;     // events still to send; UINT64_MAX: no count
    bool timed = false;    // it ends at until
    uint32_t until = 0;    // tick at which it ends
    uint32_t started = 0;  // tick at which it began
    uint64_t sent = 0;     // events sent so far
  };

  // A queued item with its place in the queueing order.
  struct Queued {
    Outgoing item;
    uint64_t order = 0;  // ties between equal due times go in this order
  };

  // The steps of Run, called without the lock; those that return bool return false when the
  // connection broke. WriteItem writes an item that is neither a close nor a flood: it joins or
  // begins a merged write, or leaves in pieces, or whole.
  bool WriteItem(const Outgoing& item);
  bool FlushMerged();
  void WriteClose(const Outgoing& item);
  void BeginFlood(const FloodPlan& plan);
  // Writes the next batch of the flood; ends it when it is over or the write failed.
  bool ContinueFlood();
  void EndFlood();
  void NoteSent(const Outgoing& item);

  WriteTarget& target;

  mutable std::mutex lock;       // guards the fields up to the next blank line
  std::condition_variable wake;  // wakes the writer: an item queued, a delivery over, a close
  std::vector<Queued> items;     // not yet written
  uint64_t nextOrder = 0;        // order of the next queued item
  bool closed = false;           // no more writing
  bool delivering = false;       // a caller of Deliver is writing
  bool writerBusy = false;       // the writer writes, gathers a merged write or floods

  // Run's thread only.
  std::string merged;                   // frames gathered for one merged write
  std::vector<std::string> mergedDocs;  // the documents they carry
  uint32_t mergeLeft = 0;               // frames still to join the merged write
  uint32_t mergeDeadline = 0;           // tick at which what was gathered leaves anyway
  std::optional<Flood> flood;           // the flood going on, if any
};

}  // namespace Velmar::Client
