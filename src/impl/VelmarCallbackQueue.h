#pragma once

// The queue of handlers whose callbacks Update runs, with the size of what waits in it: every
// entry carries the memory the document it was queued for holds once read (0 for an entry no
// document brought, such as a request that expired), so the instance can stop reading from the
// client while too much waits for the game.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Velmar {

class IMessageHandler;

// A FIFO of handler pointers (each holding one reference, which the owner manages) that keeps
// the summed size of its entries' documents. Not thread-safe: the owner's queueLock guards it.
class CallbackQueue {
 public:
  using iterator = std::deque<IMessageHandler*>::iterator;

  // Either both the entry and its length are added, or, when an allocation fails, neither.
  void push_back(IMessageHandler* handler, uint32_t documentSize = 0) {
    lengths.push_back(documentSize);
    try {
      handlers.push_back(handler);
    } catch (...) {
      lengths.pop_back();
      throw;
    }
    bytes += documentSize;
  }
  IMessageHandler* front() const { return handlers.front(); }
  // The document size the front entry was queued with.
  uint32_t FrontLength() const { return lengths.front(); }
  void pop_front() {
    bytes -= lengths.front();
    handlers.pop_front();
    lengths.pop_front();
  }
  iterator begin() { return handlers.begin(); }
  iterator end() { return handlers.end(); }
  void erase(iterator entry) {
    const auto index = entry - handlers.begin();
    bytes -= lengths[static_cast<std::size_t>(index)];
    lengths.erase(lengths.begin() + index);
    handlers.erase(entry);
  }
  // Moves every entry of other, in order, behind this queue's; other is left empty.
  void Append(CallbackQueue& other) {
    if (handlers.empty()) {
      handlers.swap(other.handlers);
      lengths.swap(other.lengths);
    } else {
      // As push_back: all of other or, when an allocation fails, nothing.
      lengths.insert(lengths.end(), other.lengths.begin(), other.lengths.end());
      try {
        handlers.insert(handlers.end(), other.handlers.begin(), other.handlers.end());
      } catch (...) {
        lengths.resize(handlers.size());
        throw;
      }
      other.handlers.clear();
      other.lengths.clear();
    }
    bytes += other.bytes;
    other.bytes = 0;
  }
  bool empty() const { return handlers.empty(); }
  std::size_t size() const { return handlers.size(); }
  // The summed document size of the entries.
  uint64_t Bytes() const { return bytes; }

 private:
  std::deque<IMessageHandler*> handlers;  // oldest first
  std::deque<uint32_t> lengths;           // the document size of each entry, in step
  uint64_t bytes = 0;                     // the sum of lengths
};

}  // namespace Velmar
