#include "ClientWriteQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Client {

namespace {

// Whether tick a comes at or before tick b, on the wrapping 32-bit counter.
bool AtOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }

// A flood writes about this many bytes of frames at a time.
constexpr std::size_t kFloodBatchBytes = 16384;

// Whether an item asks for nothing but to be written whole.
bool IsPlain(const Outgoing& item) {
  return !item.close && !item.flood && item.splitBytes == 0 && item.merge <= 1;
}

}  // namespace

bool WriteQueue::Queue(Outgoing item) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (closed) return false;
    items.push_back(Queued{std::move(item), nextOrder++});
  }
  wake.notify_one();
  return true;
}

bool WriteQueue::Deliver(Outgoing& item) {
  {
    std::unique_lock<std::mutex> guard(lock);
    if (closed) return false;
    const uint32_t now = Platform::TickCount();
    const bool idle = !delivering && !writerBusy &&
                      std::none_of(items.begin(), items.end(), [now](const Queued& queued) {
                        return AtOrBefore(queued.item.due, now);
                      });
    if (!idle || !IsPlain(item) || !AtOrBefore(item.due, now)) {
      items.push_back(Queued{std::move(item), nextOrder++});
      guard.unlock();
      wake.notify_one();
      return true;
    }
    delivering = true;
  }
  NoteSent(item);
  const bool ok = target.Send(item.frame.data(), item.frame.size(), true);
  bool wakeWriter = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    delivering = false;
    if (!ok) closed = true;
    // The writer may wait for this write to end before it writes what became due meanwhile.
    wakeWriter = closed || !items.empty();
  }
  if (wakeWriter) wake.notify_one();
  return ok;
}

void WriteQueue::Close() {
  {
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    items.clear();
  }
  wake.notify_one();
}

bool WriteQueue::IsClosed() const {
  std::lock_guard<std::mutex> guard(lock);
  return closed;
}

void WriteQueue::Run() {
  std::unique_lock<std::mutex> guard(lock);
  while (!closed) {
    if (delivering) {
      wake.wait(guard);
      continue;
    }
    const uint32_t now = Platform::TickCount();
    const auto next =
        std::min_element(items.begin(), items.end(), [now](const Queued& a, const Queued& b) {
          const int32_t dueA = static_cast<int32_t>(a.item.due - now);
          const int32_t dueB = static_cast<int32_t>(b.item.due - now);
          return dueA != dueB ? dueA < dueB : a.order < b.order;
        });
    const bool due = next != items.end() && AtOrBefore(next->item.due, now);
    bool ok = true;
    if (mergeLeft > 0 && AtOrBefore(mergeDeadline, now)) {
      writerBusy = true;
      guard.unlock();
      ok = FlushMerged();
      guard.lock();
    } else if (!due && flood && mergeLeft == 0) {
      // Nothing else is due: the flood goes on, and between its batches whatever becomes due
      // is written first.
      writerBusy = true;
      guard.unlock();
      ok = ContinueFlood();
      guard.lock();
    } else if (!due) {
      int64_t waitMs = -1;
      if (next != items.end()) waitMs = static_cast<int32_t>(next->item.due - now);
      if (mergeLeft > 0) {
        const int64_t mergeWait = static_cast<int32_t>(mergeDeadline - now);
        waitMs = waitMs < 0 ? mergeWait : std::min(waitMs, mergeWait);
      }
      if (waitMs < 0) {
        wake.wait(guard);
      } else {
        wake.wait_for(guard, std::chrono::milliseconds(waitMs));
      }
      continue;
    } else {
      const Outgoing item = std::move(next->item);
      items.erase(next);
      writerBusy = true;
      guard.unlock();
      if (item.close) {
        WriteClose(item);
        guard.lock();
        closed = true;
        break;
      }
      if (item.flood) {
        ok = FlushMerged();
        if (ok) BeginFlood(*item.flood);
      } else {
        ok = WriteItem(item);
      }
      guard.lock();
    }
    writerBusy = mergeLeft > 0 || flood.has_value();
    if (!ok) closed = true;
  }
  writerBusy = false;
  guard.unlock();
  // A flood ends with the session.
  if (flood) EndFlood();
}

bool WriteQueue::WriteItem(const Outgoing& item) {
  if (mergeLeft > 0) {
    merged += item.frame;
    if (!item.document.empty()) mergedDocs.push_back(item.document);
    return --mergeLeft > 0 || FlushMerged();
  }
  if (item.merge > 1) {
    merged = item.frame;
    mergedDocs.clear();
    if (!item.document.empty()) mergedDocs.push_back(item.document);
    mergeLeft = item.merge - 1;
    mergeDeadline = Platform::TickCount() + item.mergeWaitMs;
    return true;
  }
  NoteSent(item);
  if (item.splitBytes > 0 && item.frame.size() > item.splitBytes) {
    bool ok = true;
    for (std::size_t offset = 0; ok && offset < item.frame.size(); offset += item.splitBytes) {
      if (offset > 0 && item.splitPauseMs > 0) Platform::SleepMs(item.splitPauseMs);
      ok = target.Send(item.frame.data() + offset,
                       std::min<std::size_t>(item.splitBytes, item.frame.size() - offset), true);
    }
    return ok;
  }
  return target.Send(item.frame.data(), item.frame.size(), true);
}

// Documents are noted just before their write, so that the record and the trace show them
// before anything the peer sends in reply.
bool WriteQueue::FlushMerged() {
  if (merged.empty()) return true;
  for (const std::string& document : mergedDocs) target.DocumentSent(document);
  const bool ok = target.Send(merged.data(), merged.size(), true);
  merged.clear();
  mergedDocs.clear();
  mergeLeft = 0;
  return ok;
}

void WriteQueue::WriteClose(const Outgoing& item) {
  const bool ok = FlushMerged();
  if (ok && item.closeAfterBytes > 0) {
    const std::size_t count = std::min<std::size_t>(item.closeAfterBytes, item.frame.size());
    target.FrameSent("(the first " + std::to_string(count) + " bytes of a frame)");
    target.Send(item.frame.data(), count, true);
  }
  target.Log(item.closeAfterBytes > 0 ? "closes the connection in the middle of a frame"
                                      : "closes the connection");
}

void WriteQueue::BeginFlood(const FloodPlan& plan) {
  const std::optional<std::string> frame = target.BeginFlood(plan);
  if (!frame) {
    flood.reset();
    return;
  }
  Flood next;
  next.event = plan.event;
  next.frameSize = frame->size();
  for (std::size_t i = 0; i == 0 || next.batch.size() + frame->size() <= kFloodBatchBytes; ++i) {
    next.batch += *frame;
  }
  next.left = plan.count > 0 ? plan.count : UINT64_MAX;
  next.timed = plan.durationMs > 0;
  next.started = Platform::TickCount();
  next.until = next.started + plan.durationMs;
  flood = std::move(next);
}

bool WriteQueue::ContinueFlood() {
  Flood& current = *flood;
  const std::size_t frames = static_cast<std::size_t>(
      std::min<uint64_t>(current.left, current.batch.size() / current.frameSize));
  const bool ok = target.Send(current.batch.data(), frames * current.frameSize, false);
  if (ok) {
    current.sent += frames;
    if (current.left != UINT64_MAX) current.left -= frames;
    target.FloodWritten(frames);
  }
  if (!ok || current.left == 0 ||
      (current.timed && AtOrBefore(current.until, Platform::TickCount()))) {
    EndFlood();
  }
  return ok;
}

void WriteQueue::EndFlood() {
  target.FloodEnded(flood->event, flood->sent, Platform::TickCount() - flood->started);
  flood.reset();
}

void WriteQueue::NoteSent(const Outgoing& item) {
  if (!item.document.empty()) {
    target.DocumentSent(item.document);
  } else if (!item.note.empty()) {
    target.FrameSent(item.note);
  }
}

}  // namespace Velmar::Client
