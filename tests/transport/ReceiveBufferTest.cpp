#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "transport/LSXReceiveBuffer.h"

namespace Velmar {
namespace {

// Feeds bytes the way the receive thread does: ask for the write position, copy at most the
// free space, commit. Returns how many commits found a new complete document.
int Feed(LSXReceiveBuffer& buffer, std::string_view bytes, std::size_t chunk = 1 << 20) {
  int completed = 0;
  while (!bytes.empty()) {
    char* position = buffer.WritePosition();
    if (position == nullptr) break;
    const std::size_t n = std::min({bytes.size(), chunk, std::size_t{buffer.FreeSpace()}});
    std::memcpy(position, bytes.data(), n);
    if (buffer.Commit(static_cast<uint32_t>(n))) ++completed;
    bytes.remove_prefix(n);
  }
  return completed;
}

// Takes the front document without its NUL, or reports that none is complete.
bool Take(LSXReceiveBuffer& buffer, std::string* document) {
  const char* front = buffer.Front();
  if (front == nullptr) return false;
  const uint32_t length = buffer.FrontLength();
  EXPECT_EQ(front[length - 1], '\0');
  document->assign(front, length - 1);
  buffer.Consume(length);
  return true;
}

// Feeds bytes in chunks and takes every document as soon as the buffer holds it, as the
// receive thread and the reader do together. Returns the documents in order; largest gets the
// largest capacity seen.
std::vector<std::string> Pump(LSXReceiveBuffer& buffer, std::string_view bytes, std::size_t chunk,
                              uint32_t* largest = nullptr) {
  std::vector<std::string> documents;
  std::string document;
  for (;;) {
    const std::size_t before = bytes.size();
    while (!bytes.empty()) {
      char* position = buffer.WritePosition();
      if (largest != nullptr) *largest = std::max(*largest, buffer.Capacity());
      if (position == nullptr) break;
      const std::size_t n = std::min({bytes.size(), chunk, std::size_t{buffer.FreeSpace()}});
      std::memcpy(position, bytes.data(), n);
      buffer.Commit(static_cast<uint32_t>(n));
      bytes.remove_prefix(n);
    }
    bool took = false;
    while (Take(buffer, &document)) {
      documents.push_back(document);
      took = true;
    }
    if (bytes.empty() || (!took && bytes.size() == before)) return documents;
  }
}

TEST(LSXReceiveBufferTest, StartsAt128KiBWithAThresholdOfOneSixteenth) {
  LSXReceiveBuffer buffer;
  EXPECT_EQ(buffer.Capacity(), 131072u);
  EXPECT_EQ(buffer.Threshold(), 8192u);
  EXPECT_EQ(buffer.Terminator(), -1);
  EXPECT_EQ(buffer.Front(), nullptr);
  EXPECT_EQ(LSXReceiveBuffer(100).Threshold(), 100u);
  EXPECT_EQ(LSXReceiveBuffer(0, 1).CapacityLimit(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(LSXReceiveBuffer(0, 0xFFFFFFFFu).CapacityLimit(),
            LSXReceiveBuffer::kLargestCapacityLimit);
}

TEST(LSXReceiveBufferTest, TwoDocumentsInOneChunkComeOutInOrder) {
  LSXReceiveBuffer buffer;
  EXPECT_EQ(Feed(buffer, std::string_view("<a/>\0<bb/>\0<c", 13)), 1);
  std::string document;
  ASSERT_TRUE(Take(buffer, &document));
  EXPECT_EQ(document, "<a/>");
  ASSERT_TRUE(Take(buffer, &document));  // found by the scan in consume
  EXPECT_EQ(document, "<bb/>");
  EXPECT_FALSE(Take(buffer, &document));
  EXPECT_EQ(buffer.Pending(), 2u);
  EXPECT_EQ(Feed(buffer, std::string_view("/>\0", 3)), 1);
  ASSERT_TRUE(Take(buffer, &document));
  EXPECT_EQ(document, "<c/>");
}

TEST(LSXReceiveBufferTest, ADocumentOverManyChunksCompletesOnceAtItsNul) {
  LSXReceiveBuffer buffer;
  const std::string document(5000, 'd');
  EXPECT_EQ(Feed(buffer, document, 7), 0);
  EXPECT_EQ(buffer.Front(), nullptr);
  EXPECT_EQ(Feed(buffer, std::string_view("\0", 1)), 1);
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, document);
}

TEST(LSXReceiveBufferTest, ALaterCommitDoesNotReportAnAlreadyCompleteDocumentAgain) {
  LSXReceiveBuffer buffer;
  EXPECT_EQ(Feed(buffer, std::string_view("one\0", 4)), 1);
  EXPECT_EQ(Feed(buffer, std::string_view("two\0", 4)), 0);
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "two");
}

TEST(LSXReceiveBufferTest, ALoneNulIsAnEmptyDocument) {
  LSXReceiveBuffer buffer;
  EXPECT_EQ(Feed(buffer, std::string_view("\0x\0", 3)), 1);
  EXPECT_EQ(buffer.FrontLength(), 1u);
  std::string got = "unchanged";
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "");
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "x");
}

TEST(LSXReceiveBufferTest, CompactionMovesTheUnreadBytesAndTheTerminator) {
  LSXReceiveBuffer buffer;
  Feed(buffer, std::string_view("first\0second\0thi", 16));
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(buffer.Terminator(), 12);
  // The next write position moves "second\0thi" to the front.
  char* position = buffer.WritePosition();
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(buffer.Terminator(), 6);
  EXPECT_EQ(buffer.FreeSpace(), buffer.Capacity() - 10);
  EXPECT_EQ(std::memcmp(position - 10, "second\0thi", 10), 0);
  std::memcpy(position, "rd\0", 3);
  EXPECT_FALSE(buffer.Commit(3));  // "second" was already complete
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "second");
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "third");
  EXPECT_EQ(buffer.Pending(), 0u);
}

TEST(LSXReceiveBufferTest, GrowsWhenLessThanTheThresholdWouldStayFree) {
  // free = capacity - pending; the buffer doubles only when free < threshold (8192).
  const struct {
    uint32_t pending;
    uint32_t capacityAfter;
  } cases[] = {
      {131072 - 8192, 131072}, {131072 - 8191, 262144}, {131072, 262144},
      {262144 - 8192, 262144}, {262144 - 8191, 524288},
  };
  for (const auto& c : cases) {
    LSXReceiveBuffer buffer;
    Feed(buffer, std::string(c.pending, 'p'));
    ASSERT_EQ(buffer.Pending(), c.pending);
    ASSERT_NE(buffer.WritePosition(), nullptr);
    EXPECT_EQ(buffer.Capacity(), c.capacityAfter) << c.pending;
  }
}

TEST(LSXReceiveBufferTest, ADocumentLargerThanTheBufferMakesItDouble) {
  LSXReceiveBuffer buffer;
  std::string document(1000000, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>('a' + i % 26);
  document.push_back('\0');
  EXPECT_EQ(Feed(buffer, document, 65536), 1);
  EXPECT_EQ(buffer.Capacity(), 1048576u);
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got.size(), 1000000u);
  EXPECT_EQ(got + '\0', document);
}

TEST(LSXReceiveBufferTest, BeyondOneMebibyteItGrowsByAQuarterUpToTheLimit) {
  // The capacities a document without a NUL passes through, and the limit that ends them.
  const uint32_t limit = 2000000;
  LSXReceiveBuffer buffer(0, limit);
  std::vector<uint32_t> capacities{buffer.Capacity()};
  for (std::size_t fed = 0; fed < limit; fed += 4096) {
    Feed(buffer, std::string(4096, 'g'));
    if (buffer.Capacity() != capacities.back()) capacities.push_back(buffer.Capacity());
  }
  EXPECT_EQ(capacities,
            (std::vector<uint32_t>{131072, 262144, 524288, 1048576, 1310720, 1638400, limit}));
  EXPECT_EQ(buffer.Pending(), limit);
  EXPECT_TRUE(buffer.IsOverflowed());
}

TEST(LSXReceiveBufferTest, AFrameAcrossTheThresholdSurvivesGrowthAndCompaction) {
  // Documents whose ends fall around the point where growth and compaction begin.
  for (uint32_t size : {122878u, 122879u, 122880u, 131070u, 131071u, 131072u, 131073u}) {
    LSXReceiveBuffer buffer;
    std::string stream(size, 'x');
    stream.back() = 'e';
    stream.push_back('\0');
    stream += "tail";
    stream.push_back('\0');
    const std::vector<std::string> got = Pump(buffer, stream, 4096);
    ASSERT_EQ(got.size(), 2u) << size;
    EXPECT_EQ(got[0].size(), size);
    EXPECT_EQ(got[0].back(), 'e');
    EXPECT_EQ(got[1], "tail");
  }
}

TEST(LSXReceiveBufferTest, CompleteDocumentsNobodyTakesFillItWithoutGrowth) {
  // A peer sending small documents faster than they are taken: the buffer stays at its first
  // size and takes no more bytes until the reader has taken some.
  LSXReceiveBuffer buffer;
  std::string documents;
  while (documents.size() < 4 * LSXReceiveBuffer::kInitialCapacity) {
    documents += std::string(999, 'd') + '\0';
  }
  Feed(buffer, documents, 4096);
  EXPECT_EQ(buffer.Capacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(buffer.Pending(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(buffer.WritePosition(), nullptr);
  EXPECT_FALSE(buffer.IsOverflowed());
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_NE(buffer.WritePosition(), nullptr);
  EXPECT_EQ(buffer.FreeSpace(), 1000u);
  EXPECT_EQ(buffer.Capacity(), LSXReceiveBuffer::kInitialCapacity);

  // Taken as fast as they come, all of them arrive through the same 128 KiB.
  LSXReceiveBuffer pumped;
  uint32_t largest = 0;
  const std::vector<std::string> all = Pump(pumped, documents, 4096, &largest);
  EXPECT_EQ(all.size(), documents.size() / 1000);
  EXPECT_EQ(largest, LSXReceiveBuffer::kInitialCapacity);
}

TEST(LSXReceiveBufferTest, AGrownBufferHandsOnItsDocumentsAndThenGivesItsMemoryBack) {
  LSXReceiveBuffer buffer;
  std::string large(1000000, 'L');
  large.push_back('\0');
  // The large document and the start of the next one arrive together.
  EXPECT_EQ(Feed(buffer, large + "ne", 65536), 1);
  EXPECT_EQ(buffer.Capacity(), 1048576u);
  // Grown and holding a complete document: no more bytes until the reader has taken it, even
  // with room to spare.
  EXPECT_GT(buffer.FreeSpace(), 0u);
  EXPECT_EQ(buffer.WritePosition(), nullptr);
  EXPECT_FALSE(buffer.IsOverflowed());
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got.size(), 1000000u);
  // Taken: the block goes back to 128 KiB, keeping the bytes of the next document.
  char* position = buffer.WritePosition();
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(buffer.Capacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(buffer.Pending(), 2u);
  EXPECT_EQ(std::memcmp(position - 2, "ne", 2), 0);
  EXPECT_EQ(Feed(buffer, std::string_view("xt\0", 3)), 1);
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got, "next");
}

TEST(LSXReceiveBufferTest, AGrownBufferStaysGrownWhileTheNextDocumentNeedsTheRoom) {
  LSXReceiveBuffer buffer;
  const std::string first = std::string(600000, 'a') + '\0';
  const std::string second = std::string(500000, 'b') + '\0';
  // The chunk that completes the first document also brings most of the second.
  EXPECT_EQ(Feed(buffer, first + second.substr(0, 300000)), 1);
  const uint32_t grown = buffer.Capacity();
  EXPECT_EQ(grown, 1048576u);
  EXPECT_EQ(buffer.Pending(), 900001u);
  std::string got;
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got.size(), 600000u);
  // What is left of the second does not fit into 128 KiB.
  ASSERT_NE(buffer.WritePosition(), nullptr);
  EXPECT_EQ(buffer.Capacity(), grown);
  EXPECT_EQ(Feed(buffer, second.substr(300000)), 1);
  ASSERT_TRUE(Take(buffer, &got));
  EXPECT_EQ(got.size(), 500000u);
  EXPECT_TRUE(got == second.substr(0, 500000));
  ASSERT_NE(buffer.WritePosition(), nullptr);
  EXPECT_EQ(buffer.Capacity(), LSXReceiveBuffer::kInitialCapacity);
}

TEST(LSXReceiveBufferTest, StopsGrowingAtTheLimit) {
  const uint32_t limit = 262144;
  {
    // Filled without a NUL: nothing a reader takes can make room.
    LSXReceiveBuffer buffer(0, limit);
    Feed(buffer, std::string(limit + 100, 'n'));
    EXPECT_EQ(buffer.Capacity(), limit);
    EXPECT_EQ(buffer.Pending(), limit);
    EXPECT_EQ(buffer.WritePosition(), nullptr);
    EXPECT_TRUE(buffer.IsOverflowed());
  }
  {
    // Full of complete documents: only a pause until the reader takes them. Complete
    // documents make no growth, so the buffer stays at its first size.
    LSXReceiveBuffer buffer(0, limit);
    std::string documents;
    while (documents.size() < limit) documents += std::string(1023, 'd') + '\0';
    Feed(buffer, documents);
    EXPECT_EQ(buffer.WritePosition(), nullptr);
    EXPECT_FALSE(buffer.IsOverflowed());
    std::string got;
    ASSERT_TRUE(Take(buffer, &got));
    EXPECT_NE(buffer.WritePosition(), nullptr);
    EXPECT_EQ(buffer.Capacity(), LSXReceiveBuffer::kInitialCapacity);
  }
}

TEST(LSXReceiveBufferTest, ClearForgetsEverythingButTheCapacity) {
  LSXReceiveBuffer buffer;
  Feed(buffer, std::string(200000, 'c') + std::string("\0rest", 5));
  ASSERT_NE(buffer.Terminator(), -1);
  const uint32_t capacity = buffer.Capacity();
  buffer.Clear();
  EXPECT_EQ(buffer.Terminator(), -1);
  EXPECT_EQ(buffer.Pending(), 0u);
  EXPECT_EQ(buffer.Front(), nullptr);
  EXPECT_EQ(buffer.Capacity(), capacity);
}

}  // namespace
}  // namespace Velmar
