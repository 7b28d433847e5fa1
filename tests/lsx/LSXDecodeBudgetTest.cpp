// What reading a received document may cost: the budget's own arithmetic, lists and texts
// within it and beyond it, and the parse tree a text would make.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lsx/LSXDecodeBudget.h"
#include "lsx/LSXEnvelope.h"
#include "lsx/LSXRecords.h"

namespace lsx {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A friends event from "F" holding count copies of entry.
std::string FriendsEvent(size_t count, const std::string& entry) {
  std::string text = R"(<LSX><Event sender="F"><QueryFriendsResponse>)";
  text.reserve(text.size() + count * entry.size() + 64);
  for (size_t i = 0; i < count; ++i) text += entry;
  text += "</QueryFriendsResponse></Event></LSX>";
  return text;
}

// A friend as a client describes one: every field, short values.
const std::string kFullFriend =
    R"(<Friend UserId="1000000001" PersonaId="2000000001" Persona="Player One" AvatarId="av1")"
    R"( Group="" GroupId="" Presence="ONLINE" State="MUTUAL" TitleId="730418" Title="Skyloop")"
    R"( MultiplayerId="730418" RichPresence="In the menus" GamePresence=""/>)";

TEST(DecodeBudgetTest, TakesUpToItsLimitAndRefusesEverythingOncePast) {
  EXPECT_EQ(DecodeBudget::LimitFor(1000), 64u * 1024);
  EXPECT_EQ(DecodeBudget::LimitFor(20000), 80000u);
  EXPECT_EQ(DecodeBudget::LimitFor(8 * kMiB), 32 * kMiB);
  EXPECT_EQ(DecodeBudget::LimitFor(20 * kMiB), 32 * kMiB);
  EXPECT_EQ(DecodeBudget::TreeLimitFor(1000), 8000u);
  EXPECT_EQ(DecodeBudget::TreeLimitFor(8 * kMiB), 64 * kMiB);
  EXPECT_EQ(DecodeBudget::TreeLimitFor(9 * kMiB), 64 * kMiB);
  // A text in the string's own room allocates nothing; a longer one its length and terminator.
  const size_t inlineRoom = std::string().capacity();
  EXPECT_EQ(DecodeBudget::TextBytes(inlineRoom), 0u);
  EXPECT_EQ(DecodeBudget::TextBytes(inlineRoom + 1), inlineRoom + 2);

  DecodeBudget budget;
  budget.Reset(100000);
  EXPECT_EQ(budget.Limit(), 400000u);
  EXPECT_TRUE(budget.Take(150000, "A"));
  EXPECT_TRUE(budget.Take(250000, "B"));  // exactly the limit
  EXPECT_EQ(budget.Used(), 400000u);
  EXPECT_FALSE(budget.Refused());
  EXPECT_FALSE(budget.Take(1, "Friend", 7));
  EXPECT_TRUE(budget.Refused());
  EXPECT_EQ(budget.Used(), 400000u);
  EXPECT_EQ(budget.Describe(),
            "7 Friend entries would take 1 bytes once read; a document of 100000 bytes may take "
            "400000");
  // Nothing more once refused, however small.
  EXPECT_FALSE(budget.Take(0, "C"));
  budget.Reset(100);
  EXPECT_EQ(budget.Limit(), 64u * 1024);
  EXPECT_FALSE(budget.Refused());
  EXPECT_EQ(budget.Describe(), "");
}

TEST(DecodeBudgetTest, AListWithinTheBudgetReadsAndOneBeyondItIsRefusedBeforeItIsAllocated) {
  struct Case {
    const char* name;
    size_t count;
    std::string entry;
  };
  // Entries whose Persona needs the heap: past a certain length the list and its texts fit, a
  // little shorter the list fits and its texts do not, shorter still the list does not.
  const auto persona = [](size_t length) {
    return R"(<Friend Persona=")" + std::string(length, 'p') + R"("/>)";
  };
  const Case cases[] = {
      {"friends with every field", 2000, kFullFriend},
      // Blanks in the tag: text that makes no node, so the tree stays within its own bound.
      {"bare entries", 20000, "<Friend           />"},
      {"bare entries, a few", 3, "<Friend/>"},
      {"long personas", 2000, persona(400)},
      {"middling personas", 2000, persona(64)},
      {"short personas", 2000, persona(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = FriendsEvent(c.count, c.entry);
    const uint64_t limit = DecodeBudget::LimitFor(text.size());
    Velmar::LSXDocument document;
    ASSERT_TRUE(document.Parse(text.c_str()));
    Envelope<QueryFriendsResponseT> event = EventEnvelope<QueryFriendsResponseT>("F");

    // What the entries cost once read: the list at its size, and every text that needs the heap.
    Velmar::LSXDocument probe;
    ASSERT_TRUE(probe.Parse(c.entry.c_str()));
    FriendT one;
    probe.Budget() = DecodeBudget();
    ASSERT_TRUE(Read(probe, one));
    uint64_t texts = 0;
    for (const std::string* field :
         {&one.Persona, &one.AvatarId, &one.Group, &one.GroupId, &one.TitleId, &one.Title,
          &one.MultiplayerId, &one.RichPresence, &one.GamePresence}) {
      texts += DecodeBudget::TextBytes(field->size());
    }
    const uint64_t list = c.count * sizeof(FriendT);
    const uint64_t cost = list + c.count * texts;

    const bool read = ReadMessage(document, event);
    EXPECT_EQ(read, cost <= limit) << cost << " of " << limit;
    EXPECT_EQ(document.Budget().Refused(), !read);
    if (read) {
      EXPECT_EQ(event.record.Friend.size(), c.count);
      EXPECT_EQ(event.record.Friend.capacity(), c.count);  // allocated once, at its size
      EXPECT_EQ(document.Budget().Used(), cost);
      EXPECT_EQ(event.record.Friend.back().Persona, one.Persona);
    } else if (list > limit) {
      // Refused before anything was allocated: the list stays empty.
      EXPECT_TRUE(event.record.Friend.empty());
      EXPECT_EQ(document.Budget().Used(), 0u);
      EXPECT_EQ(document.Budget().Describe(),
                std::to_string(c.count) + " Friend entries would take " + std::to_string(list) +
                    " bytes once read; a document of " + std::to_string(text.size()) +
                    " bytes may take " + std::to_string(limit));
    } else {
      // The list fitted, a text did not.
      EXPECT_LE(document.Budget().Used(), limit);
      EXPECT_EQ(document.Budget().Describe().rfind("Persona: a text of ", 0), 0u)
          << document.Budget().Describe();
    }
  }
}

TEST(DecodeBudgetTest, AListOfTextElementsTakesItsStringsAndTheirTextsFromTheBudget) {
  std::string text = R"(<LSX><Request recipient="S" id="1"><QueryAchievements UserId="1">)";
  for (int i = 0; i < 500; ++i) text += "<GameId>" + std::string(40, 'g') + "</GameId>";
  text += "<GameId>short</GameId></QueryAchievements></Request></LSX>";
  Velmar::LSXDocument document;
  ASSERT_TRUE(document.Parse(text.c_str()));
  RequestHeaderT header;
  ASSERT_TRUE(ReadRequestHeader(document, header));
  QueryAchievementsT record;
  ASSERT_TRUE(Read(document, record));
  ASSERT_EQ(record.GameId.size(), 501u);
  EXPECT_EQ(record.GameId.capacity(), 501u);
  EXPECT_EQ(record.GameId.back(), "short");
  EXPECT_EQ(document.Budget().Used(),
            501 * sizeof(std::string) + 500 * DecodeBudget::TextBytes(40));
}

TEST(DecodeBudgetTest, ATextWhoseTreeWouldPassItsBoundKeepsOnlyItsEnvelope) {
  // Four bytes of text for every node of the parse tree: a dozen times the text or more.
  std::string text = R"(<LSX><Response sender="S" id="42"><QueryFriendsResponse>)";
  for (int i = 0; i < 100000; ++i) text += "<a/>";
  text += "</QueryFriendsResponse></Response></LSX>";
  Velmar::LSXDocument document;
  ASSERT_TRUE(document.Parse(text.c_str()));
  EXPECT_TRUE(document.Budget().Refused());
  const std::string refusal = document.Budget().Describe();
  EXPECT_EQ(refusal.rfind("QueryFriendsResponse: its parse tree would take ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("a document of " + std::to_string(text.size()) + " bytes may take " +
                         std::to_string(DecodeBudget::TreeLimitFor(text.size()))),
            std::string::npos)
      << refusal;
  // The envelope routes it: root, wrapper with its sender and id, the message element; nothing
  // below.
  EXPECT_STREQ(document.GetName(), "LSX");
  ASSERT_TRUE(document.MoveToFirstChild());
  EXPECT_STREQ(document.GetName(), "Response");
  EXPECT_STREQ(document.FindAttributeValue("sender"), "S");
  EXPECT_STREQ(document.FindAttributeValue("id"), "42");
  ASSERT_TRUE(document.MoveToFirstChild());
  EXPECT_STREQ(document.GetName(), "QueryFriendsResponse");
  EXPECT_FALSE(document.MoveToFirstChild());
  // It reads as nothing: not the response, and not an error answer either.
  ASSERT_TRUE(document.MoveToRoot());
  Envelope<QueryFriendsResponseT> response = ResponseEnvelope<QueryFriendsResponseT>("S");
  EXPECT_FALSE(ReadMessage(document, response));
  Envelope<ErrorSuccessT> error = ResponseEnvelope<ErrorSuccessT>("S");
  EXPECT_FALSE(ReadMessage(document, error));

  // Dense, but as a client writes entries: the tree stays within its bound and all of it reads.
  const std::string friends = FriendsEvent(3000, kFullFriend);
  ASSERT_TRUE(document.Parse(friends.c_str()));
  EXPECT_FALSE(document.Budget().Refused());
  Envelope<QueryFriendsResponseT> event = EventEnvelope<QueryFriendsResponseT>("F");
  ASSERT_TRUE(ReadMessage(document, event));
  EXPECT_EQ(event.record.Friend.size(), 3000u);

  // Attributes count too: a few bytes of text, and a parse-tree attribute, each.
  std::string attributes = R"(<LSX><Event sender="F"><QueryFriendsResponse)";
  for (int i = 0; i < 100000; ++i) attributes += R"( a="")";
  attributes += "/></Event></LSX>";
  ASSERT_TRUE(document.Parse(attributes.c_str()));
  const uint64_t attributeTree = 100000 * sizeof(rapidxml::xml_attribute<char>);
  EXPECT_EQ(document.Budget().Refused(),
            attributeTree > DecodeBudget::TreeLimitFor(attributes.size()));

  // A text too short to hold a large tree is never refused, whatever it holds.
  const std::string small = FriendsEvent(30, "<a/>");
  ASSERT_TRUE(document.Parse(small.c_str()));
  EXPECT_FALSE(document.Budget().Refused());
  // A built document has no limit.
  Velmar::LSXDocument built;
  EXPECT_EQ(built.Budget().Limit(), UINT64_MAX);
}

}  // namespace
}  // namespace lsx
