#include "impl/HandlerDeadlines.h"

#include <algorithm>

namespace Velmar {

void HandlerDeadlines::File(uint64_t key, uint32_t deadline, int64_t now, bool arriving) {
  int64_t due = kNoDue;
  if (deadline != Platform::kNoDeadline) {
    // The deadline lies less than 2^31 ticks from now either way (Clock.h), and the 64-bit
    // count's low half is the 32-bit one: this is the deadline on the count that does not
    // wrap, and its low 32 bits are the deadline itself.
    const int32_t ahead = static_cast<int32_t>(deadline - static_cast<uint32_t>(now));
    if (arriving || ahead >= 0) due = now + ahead;
  }
  auto [entry, inserted] = dueByKey.emplace(key, due);
  if (!inserted) {
    order.erase({entry->second, key});
    entry->second = due;
  }
  order.emplace(due, key);
  PublishEarliest();
}

void HandlerDeadlines::Unfile(uint64_t key) {
  auto entry = dueByKey.find(key);
  if (entry == dueByKey.end()) return;
  order.erase({entry->second, key});
  dueByKey.erase(entry);
  PublishEarliest();
}

const std::vector<uint64_t>& HandlerDeadlines::Due(int64_t now) {
  const bool everyKey = checkRequested.exchange(false, std::memory_order_acq_rel);
  dueKeys.clear();
  for (const auto& [due, key] : order) {
    // A deadline d has passed when d < now, as DeadlinePassed reads it.
    if (!everyKey && due >= now) break;
    dueKeys.push_back(key);
  }
  std::sort(dueKeys.begin(), dueKeys.end());
  return dueKeys;
}

void HandlerDeadlines::Clear() {
  dueByKey.clear();
  order.clear();
  checkRequested.store(false, std::memory_order_release);
  PublishEarliest();
}

void HandlerDeadlines::PublishEarliest() {
  uint32_t deadline = Platform::kNoDeadline;
  if (!order.empty() && order.begin()->first != kNoDue) {
    deadline = static_cast<uint32_t>(order.begin()->first);
  }
  earliest.store(deadline, std::memory_order_release);
}

}  // namespace Velmar
