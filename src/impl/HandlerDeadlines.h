#pragma once

// The deadlines of the registered handlers that can expire, for Update's expiry: which handlers
// an Update has to look at, and the one figure an idle Update reads to learn that it has none.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace Velmar {

// Handlers are filed under their routing key, earliest deadline first. Deadlines are kept on
// the 64-bit tick count, which does not wrap; a handler filed without a deadline that may pass
// sits behind all others and only a check of everything looks at it.
//
// Locking: the caller holds the instance's requestLock for every operation except
// RequestCheck, MayBeDue and Earliest, which any thread may call without a lock.
class HandlerDeadlines {
 public:
  // Files key under deadline (a tick count, or kNoDeadline), replacing an earlier filing. A
  // deadline that has passed counts as due now when the handler is arriving (a time-out of 0),
  // and as none otherwise: it was reached once and the handler did not expire, so it is
  // complete and can only fail. now is TickCount64().
  void File(uint64_t key, uint32_t deadline, int64_t now, bool arriving);
  // Takes key out; nothing happens when it is not filed.
  void Unfile(uint64_t key);
  bool IsFiled(uint64_t key) const { return dueByKey.count(key) != 0; }
  // The keys an Update has to look at, in key order: those whose deadline has passed by now,
  // or every filed one when a check was asked for. The request is taken before the keys are
  // collected, so one made later asks again. The list is valid until the next call.
  const std::vector<uint64_t>& Due(int64_t now);
  // Forgets every filing (and no check is pending any more).
  void Clear();

  // Asks the next Due to return every filed key, whatever its deadline: a handler may have
  // failed, or moved its deadline, since it was filed.
  void RequestCheck() { checkRequested.store(true, std::memory_order_release); }
  // Whether Due may return anything: a check was asked for or the earliest deadline passed.
  // An idle Update looks at this and nothing else.
  bool MayBeDue() const {
    return checkRequested.load(std::memory_order_acquire) ||
           Platform::DeadlinePassed(earliest.load(std::memory_order_acquire));
  }
  // The earliest deadline that may pass, as a 32-bit tick count; kNoDeadline when none.
  uint32_t Earliest() const { return earliest.load(std::memory_order_acquire); }

 private:
  // The place of a key filed without a deadline that may pass.
  static constexpr int64_t kNoDue = INT64_MAX;

  void PublishEarliest();

  std::map<uint64_t, int64_t> dueByKey;          // key -> its place in order
  std::set<std::pair<int64_t, uint64_t>> order;  // (due, key), earliest first
  std::vector<uint64_t> dueKeys;                 // Due's answer, kept for its capacity
  // The deadline of order's first entry, for the unlocked look of MayBeDue.
  std::atomic<uint32_t> earliest{Platform::kNoDeadline};
  std::atomic<bool> checkRequested{false};
};

}  // namespace Velmar
