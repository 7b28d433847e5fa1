#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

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

TEST(LSXReceiveBufferTest, AFrameAcrossTheThresholdSurvivesGrowthAndCompaction) {
  // Documents whose ends fall around the point where growth and compaction begin.
  for (uint32_t size : {122878u, 122879u, 122880u, 131070u, 131071u, 131072u, 131073u}) {
    LSXReceiveBuffer buffer;
    std::string stream(size, 'x');
    stream.back() = 'e';
    stream.push_back('\0');
    stream += "tail";
    stream.push_back('\0');
    Feed(buffer, stream, 4096);
    std::string got;
    ASSERT_TRUE(Take(buffer, &got)) << size;
    EXPECT_EQ(got.size(), size);
    EXPECT_EQ(got.back(), 'e');
    ASSERT_TRUE(Take(buffer, &got)) << size;
    EXPECT_EQ(got, "tail");
  }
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
    // Full of complete documents: only a pause until the reader takes them.
    LSXReceiveBuffer buffer(0, limit);
    std::string documents;
    while (documents.size() < limit) documents += std::string(1023, 'd') + '\0';
    Feed(buffer, documents);
    EXPECT_EQ(buffer.WritePosition(), nullptr);
    EXPECT_FALSE(buffer.IsOverflowed());
    std::string got;
    ASSERT_TRUE(Take(buffer, &got));
    EXPECT_NE(buffer.WritePosition(), nullptr);
    EXPECT_EQ(buffer.Capacity(), limit);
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
