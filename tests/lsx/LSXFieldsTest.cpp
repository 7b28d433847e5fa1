/*
 * Checks the field layer of the lsx code: turning text into numbers, dates and enumeration
 * indexes, finding namespace prefixes, and reading or writing single fields of an element. The
 * conversion and table tests work on plain C strings, while the fixture tests parse a small
 * document and read from the element the cursor rests on. Readers report success through their
 * return value and store through a reference, so many tests preload the target to see whether it
 * was touched. The last test goes the other way and compares the printed text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsx/LSXFields.h"
#include "lsx/LSXNames.h"
#include "lsx/LSXRecords.h"

namespace lsx {
namespace {

// One document serves a whole test, so a table-driven test can call Parsed once per row; each call
// replaces the content and puts the cursor back on a root element.
class LSXFieldsTest : public ::testing::Test {
 protected:
  // Parses text and leaves the cursor on its root element.
  Velmar::LSXDocument& Parsed(const std::string& text) {
    // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
    // function that returns a reference. A failed parse is therefore recorded, and the test goes
    // on.
    EXPECT_TRUE(doc.Parse(text.c_str())) << text;
    return doc;
  }

  // Must be declared before doc, because members are initialised in declaration order and doc
  // binds to the object this pointer owns.
  std::unique_ptr<Velmar::LSXDocument> document = std::make_unique<Velmar::LSXDocument>();
  Velmar::LSXDocument& doc = *document;
};

TEST(NumberConversionTest, Int32FollowsScanfDecimal) {
  // An empty value means that the scan has to fail. Text after a valid number is ignored, so
  // "0x1A" gives 0: the decimal scan takes the 0 and stops at the x.
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"12", 12},
      {"  \t\n-7", -7},
      {"+3", 3},
      {"42abc", 42},
      {"5 6", 5},
      {"0x1A", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"- 5", std::nullopt},
      {"--5", std::nullopt},
      {"1.5", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 appears in no row, so finding it afterwards proves that a failed scan did not write to
    // out. For "2147483648", one above the int32_t maximum, the result is false and out is still
    // 99.
    int32_t out = 99;
    EXPECT_EQ(ScanInt32(c.text, out), c.value.has_value());
    EXPECT_EQ(out, c.value.value_or(99));
  }
  // A null pointer counts as text without a number and must return false.
  int32_t out = 99;
  EXPECT_FALSE(ScanInt32(nullptr, out));
}

TEST(NumberConversionTest, UInt64FollowsScanfUnsigned) {
  // A minus sign is accepted and wraps modulo 2^64, so "-1" becomes 18446744073709551615. One more
  // than that maximum, written without a sign, is an overflow and fails.
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"5000000000", 5000000000ull},
      {" 7x", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-1", 18446744073709551615ull},
      {"-0", 0},
      {"+12", 12},
      {"", std::nullopt},
      {"x1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t out = 99;
    EXPECT_EQ(ScanUInt64(c.text, out), c.value.has_value());
    EXPECT_EQ(out, c.value.value_or(99));
  }
}

TEST(NumberConversionTest, FloatFollowsScanfFloat) {
  // Overflow and infinity are told apart: "1e999" is too large for a float and fails, while the
  // word "inf" further down is converted.
  const struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"0.5", 0.5f},           {" 1e3", 1000.0f},     {"-2.25", -2.25f},
      {"+.5", 0.5f},           {"3.5kg", 3.5f},       {"7", 7.0f},
      {"", std::nullopt},      {"abc", std::nullopt}, {"--1", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float out = 99.0f;
    EXPECT_EQ(ScanFloat(c.text, out), c.value.has_value());
    EXPECT_EQ(out, c.value.value_or(99.0f));
  }
  float out = 0.0f;
  EXPECT_TRUE(ScanFloat("inf", out));
  EXPECT_TRUE(std::isinf(out));
  // What the writer prints reads back as the same float.
  for (float value : {0.1f, -1234.5678f, 3.4028235e38f, 1.0e-30f, 0.0f}) {
    // Comparing with == is deliberate: FormatFloat must print enough digits to identify the float
    // exactly, also for 3.4028235e38f, the largest finite one.
    float back = 99.0f;
    ASSERT_TRUE(ScanFloat(FormatFloat(value).c_str(), back)) << FormatFloat(value);
    EXPECT_EQ(back, value);
  }
}

TEST(NumberConversionTest, DateTimeStoresNumbersUpToTheFirstMismatch) {
  // The second column counts the numbers stored before the text stops matching. "2014/05/06"
  // stores only the year, as a dash is expected next. In " 2014- 5- 6T 7" the blanks before
  // numbers are skipped, which gives 4. 70000 does not fit the 16-bit year, so nothing is stored.
  const struct {
    const char* text;
    int stored;
    DateTimeT value;
  } cases[] = {
      {"2014-05-06T07:08:09", 6, {2014, 5, 0, 6, 7, 8, 9, 0}},
      {"2014-05-06T07:08:09Z", 6, {2014, 5, 0, 6, 7, 8, 9, 0}},
      {"2014-05-06T07:08:09.250+02:00", 6, {2014, 5, 0, 6, 7, 8, 9, 0}},
      {"2014-05-06", 3, {2014, 5, 0, 6, 0, 0, 0, 0}},
      {"2014-05-06 07:08:09", 3, {2014, 5, 0, 6, 0, 0, 0, 0}},
      {"2014-05", 2, {2014, 5, 0, 0, 0, 0, 0, 0}},
      {" 2014- 5- 6T 7", 4, {2014, 5, 0, 6, 7, 0, 0, 0}},
      {"2014/05/06", 1, {2014, 0, 0, 0, 0, 0, 0, 0}},
      {"70000-01-01", 0, {}},
      {"2014--05", 1, {2014, 0, 0, 0, 0, 0, 0, 0}},
      {"", 0, {}},
      {"soon", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from ones shows that ScanDateTime clears the whole value first: after "2014-05" the
    // two numbers are set and the other members are 0, not 1. The third and eighth members receive
    // no number from the text, even when it carries ".250".
    DateTimeT out{1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ScanDateTime(c.text, out), c.stored);
    EXPECT_EQ(out, c.value);
  }
  const DateTimeT full{2014, 5, 0, 6, 7, 8, 9, 0};
  EXPECT_EQ(FormatDateTime(full), "2014-05-06T07:08:09");
}

TEST_F(LSXFieldsTest, ReadsEachAttributeFormAndLeavesWhatItCannotConvert) {
  Parsed(R"(<M t="a &amp; b" i=" -12x" u="5000000000" f="0.25" b="FALSE" d="2014-05-06T07:08:09Z"
               bad="none" short="2014-05"/>)");
  std::string text = "initial";
  EXPECT_TRUE(ReadAttribute(doc, "t", text));
  EXPECT_EQ(text, "a & b");
  int32_t i = 0;
  EXPECT_TRUE(ReadAttribute(doc, "i", i));
  EXPECT_EQ(i, -12);
  uint64_t u = 0;
  EXPECT_TRUE(ReadAttribute(doc, "u", u));
  EXPECT_EQ(u, 5000000000ull);
  float f = 0.0f;
  EXPECT_TRUE(ReadAttribute(doc, "f", f));
  EXPECT_EQ(f, 0.25f);
  // Starts as true so that reading "FALSE" has to change it.
  bool b = true;
  EXPECT_TRUE(ReadAttribute(doc, "b", b));
  EXPECT_FALSE(b);
  DateTimeT d;
  EXPECT_TRUE(ReadAttribute(doc, "d", d));
  EXPECT_EQ(d, (DateTimeT{2014, 5, 0, 6, 7, 8, 9, 0}));

  // Missing and unconvertible values leave the fields as they were.
  EXPECT_FALSE(ReadAttribute(doc, "missing", text));
  EXPECT_EQ(text, "a & b");
  EXPECT_FALSE(ReadAttribute(doc, "bad", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(ReadAttribute(doc, "bad", u));
  EXPECT_FALSE(ReadAttribute(doc, "bad", f));
  EXPECT_FALSE(ReadAttribute(doc, "T", text)) << "attribute names keep their letter case";
  // A date-time with fewer than three numbers counts as not converted, but keeps them.
  EXPECT_FALSE(ReadAttribute(doc, "short", d));
  // d held a full date before this call, so the zeros show that a partial date replaces the old
  // value instead of being merged into it.
  EXPECT_EQ(d, (DateTimeT{2014, 5, 0, 0, 0, 0, 0, 0}));
  DateTimeT untouched{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(ReadAttribute(doc, "missing", untouched));
  EXPECT_EQ(untouched, (DateTimeT{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_STREQ(doc.GetName(), "M") << "readers leave the cursor on the element";
}

TEST_F(LSXFieldsTest, BoolIsFalseOnlyForTheWordFalse) {
  // The last row has no attribute at all: nothing is stored and out keeps its initial false. An
  // empty value is different, since v="" is present, is not the word false, and so reads as true.
  const struct {
    const char* attribute;
    bool value;
  } cases[] = {
      {R"(v="false")", false}, {R"(v="FALSE")", false}, {R"(v="False")", false},
      {R"(v="true")", true},   {R"(v="0")", true},      {R"(v="no")", true},
      {R"(v="")", true},       {R"(v=" false")", true}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    Parsed(std::string("<M ") + c.attribute + "/>");
    bool out = false;
    // The expected return value is derived from the row: reading succeeds whenever the attribute
    // exists, whatever its text is.
    EXPECT_EQ(ReadAttribute(doc, "v", out), *c.attribute != '\0');
    EXPECT_EQ(out, c.value);
  }
}

TEST_F(LSXFieldsTest, EnumerationsMatchNamesExactly) {
  // The found column is needed because DOWN has index 0, the same number that an unmatched name
  // leaves in state. Letter case and trailing blanks count, so "up" and "UP " are not found.
  const struct {
    const char* value;
    bool found;
    int32_t read;
  } cases[] = {
      {"UP", true, 1}, {"DOWN", true, 0}, {"up", false, 0},       {"Up", false, 0},
      {"", false, 0},  {"UP ", false, 0}, {"SIDEWAYS", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Parsed(std::string("<IGOEvent State=\"") + c.value + "\"/>");
    int32_t state = 0;
    EXPECT_EQ(ReadEnum(doc, "State", kIGOStateNames, state), c.found);
    EXPECT_EQ(state, c.read);
  }
  // The attribute name and the table are independent arguments, so Other can be looked up among
  // the facility names. The results are zero-based positions: 27 is the last of 28 content states
  // and 33 the last of 34 facilities.
  Parsed(R"(<Game state="DOWNLOAD_QUEUED" Facility="KZLS_EVENTS" Other="CONTENT"/>)");
  int32_t value = 0;
  EXPECT_TRUE(ReadEnum(doc, "state", kContentStateNames, value));
  EXPECT_EQ(value, 27);
  EXPECT_TRUE(ReadEnum(doc, "Facility", kFacilityNames, value));
  EXPECT_EQ(value, 13);
  EXPECT_TRUE(ReadEnum(doc, "Other", kFacilityNames, value));
  EXPECT_EQ(value, 33);
}

TEST(EnumNameTest, OutOfTableValuesAreResetAndWrittenAsTheFirstName) {
  // The game info table has 9 positions, but 2, 3 and 4 carry no name. They are handled like
  // values beyond the end or below zero: the value becomes 0 and the name at 0 is returned.
  const struct {
    NameTable table;
    int32_t value;
    const char* name;
    int32_t after;
  } cases[] = {
      {kPresenceNames, 7, "JOINABLE_INVITE_ONLY", 7},
      {kPresenceNames, 8, "UNKNOWN", 0},
      {kPresenceNames, 9, "UNKNOWN", 0},
      {kPresenceNames, -1, "UNKNOWN", 0},
      {kSettingIdNames, 4, "IS_TELEMETRY_ENABLED", 4},
      {kSettingIdNames, 5, "LANGUAGE", 0},
      {kGameInfoIdNames, 0, "UPTODATE", 0},
      {kGameInfoIdNames, 1, "LANGUAGES", 1},
      {kGameInfoIdNames, 2, "UPTODATE", 0},
      {kGameInfoIdNames, 3, "UPTODATE", 0},
      {kGameInfoIdNames, 4, "UPTODATE", 0},
      {kGameInfoIdNames, 5, "INSTALLED_VERSION", 5},
      {kGameInfoIdNames, 6, "INSTALLED_LANGUAGE", 6},
      {kGameInfoIdNames, 7, "AVAILABLE_VERSION", 7},
      {kGameInfoIdNames, 8, "DISPLAY_NAME", 8},
      {kGameInfoIdNames, 9, "UPTODATE", 0},
      {kGameInfoIdNames, -3, "UPTODATE", 0},
      {kFacilityNames, 33, "CONTENT", 33},
      {kFacilityNames, 34, "SDK", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A modifiable copy is needed because EnumName takes the value by reference and may reset it.
    // For presence 8, one past the last index 7, it returns "UNKNOWN" and leaves 0 here.
    int32_t value = c.value;
    EXPECT_STREQ(EnumName(c.table, value), c.name);
    EXPECT_EQ(value, c.after);
  }
  // The sparse table has no name at the unnamed positions to match a text against.
  EXPECT_EQ(EnumValue(kGameInfoIdNames, "DISPLAY_NAME"), 8);
  EXPECT_EQ(EnumValue(kGameInfoIdNames, ""), -1);
}

TEST(NameTableTest, TablesHaveTheirSizesAndEndNames) {
  // Enumeration values are positions in these tables, so adding, dropping or moving a name changes
  // the numbers that records hold. The sizes and end names are written out here so that such a
  // change is noticed.
  const struct {
    NameTable table;
    std::size_t size;
    const char* first;
    const char* last;
  } cases[] = {
      {kPresenceNames, 8, "UNKNOWN", "JOINABLE_INVITE_ONLY"},
      {kFriendStateNames, 6, "UNKNOWN", "REQUEST"},
      {kSettingIdNames, 5, "LANGUAGE", "IS_TELEMETRY_ENABLED"},
      {kGameInfoIdNames, 9, "UPTODATE", "DISPLAY_NAME"},
      {kIGOStateNames, 2, "DOWN", "UP"},
      {kBroadcastStateNames, 9, "DIALOG_OPEN", "ERROR"},
      {kProfileChangeNames, 4, "UNKNOWN", "SUBSCRIPTION"},
      {kContentStateNames, 28, "UNKNOWN", "DOWNLOAD_QUEUED"},
      {kFacilityNames, 34, "SDK", "CONTENT"},
      {kChunkTypeNames, 5, "UNKNOWN", "ONDEMAND"},
      {kChunkStateNames, 8, "UNKNOWN", "BUSY"},
      {kGroupTypeNames, 2, "PUBLIC", "PRIVATE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Asserted before front and back are used, since both need a table with at least one entry.
    ASSERT_EQ(c.table.size(), c.size);
    EXPECT_STREQ(c.table.front(), c.first);
    EXPECT_STREQ(c.table.back(), c.last);
  }
  // Spot checks inside the long tables, where a shifted entry would change every later value.
  EXPECT_STREQ(kContentStateNames[14], "INSTALLED");
  EXPECT_STREQ(kContentStateNames[13], "READY_TO_USE");
  EXPECT_STREQ(kFacilityNames[17], "PRESENCE_EVENT");
  EXPECT_STREQ(kFacilityNames[28], "ACHIEVEMENT");
  EXPECT_STREQ(kFacilityNames[12], "IGO_EVENT");
  EXPECT_STREQ(kFriendStateNames[2], "MUTUAL");
  EXPECT_STREQ(kChunkStateNames[3], "ERROR");
}

TEST_F(LSXFieldsTest, PrefixComesFromTheElementsOwnNamespaceDeclaration) {
  // The namespace name is compared without regard to letter case, but as a whole, so "lsx2" does
  // not match. The first matching declaration wins: with xmlns="lsx" ahead of xmlns:q="lsx" the
  // result is the empty prefix.
  const struct {
    const char* element;
    const char* prefix;
  } cases[] = {
      {R"(<M xmlns:q="LSX"/>)", "q"},
      {R"(<M a="1" xmlns:lsx="Lsx"/>)", "lsx"},
      {R"(<M xmlns="lsx" xmlns:q="lsx"/>)", ""},
      {R"(<M xmlns:q="other" xmlns:r="lsx"/>)", "r"},
      {R"(<M xmlns:q="lsx" xmlns:r="lsx"/>)", "q"},
      {R"(<M xmlns:="lsx"/>)", ""},
      {R"(<M xmlns:q="lsx2"/>)", ""},
      {R"(<M/>)", ""},
      // Only namespace declarations count: a field whose text happens to be "lsx" must not
      // turn into a prefix.
      {R"(<M Persona="lsx" xmlns:q="lsx"/>)", "q"},
      {R"(<M Persona="LSX"/>)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Parsed(c.element);
    EXPECT_EQ(FindPrefix(doc), c.prefix);
  }
}

TEST_F(LSXFieldsTest, PrefixedFieldsAreReadAndUnprefixedOnesIgnored) {
  Parsed(
      R"(<GetProfileResponse xmlns:q="LSX" UserId="9" q:UserId="5" q:Persona="p" Country="x"/>)");
  // The root declares q, so q:UserId="5" is taken over UserId="9", and the unprefixed Country
  // stays empty.
  GetProfileResponseT profile;
  ASSERT_TRUE(Read(doc, profile));
  EXPECT_EQ(profile.UserId, 5u);
  EXPECT_EQ(profile.Persona, "p");
  EXPECT_EQ(profile.Country, "");

  // Entries are found by the owner's prefix, and each entry reads its fields with its own.
  Parsed(R"(<QueryFriendsResponse xmlns:q="lsx">
              <Friend UserId="1"/>
              <q:Friend UserId="2" Presence="ONLINE"/>
              <q:Friend xmlns:r="lsx" UserId="9" r:UserId="3" r:State="MUTUAL"/>
            </QueryFriendsResponse>)");
  QueryFriendsResponseT friends;
  ASSERT_TRUE(Read(doc, friends));
  // Three Friend elements are present, but the first lacks the q prefix and is skipped. The second
  // declares no prefix of its own, so its plain UserId="2" counts; the third declares r, so
  // r:UserId="3" is read and the plain 9 is ignored.
  ASSERT_EQ(friends.Friend.size(), 2u);
  EXPECT_EQ(friends.Friend[0].UserId, 2u);
  EXPECT_EQ(friends.Friend[0].Presence, 2);
  EXPECT_EQ(friends.Friend[1].UserId, 3u);
  EXPECT_EQ(friends.Friend[1].State, 2);

  // Text elements and nested records take the prefix of the element that holds them.
  Parsed(R"(<MultiplayerInvite xmlns:q="lsx" q:from="4">
              <SessionInformation>plain</SessionInformation>
              <q:SessionInformation>prefixed</q:SessionInformation>
            </MultiplayerInvite>)");
  MultiplayerInviteT invite;
  ASSERT_TRUE(Read(doc, invite));
  EXPECT_EQ(invite.from, 4u);
  EXPECT_EQ(invite.SessionInformation, "prefixed");
  Parsed(R"(<GroupEnterEvent xmlns:q="lsx"><q:GroupInfo xmlns:g="lsx" g:GroupType="PRIVATE"
              GroupName="ignored"/></GroupEnterEvent>)");
  GroupEnterEventT enter;
  ASSERT_TRUE(Read(doc, enter));
  // GroupInfo is found through its parent's q, then read with its own g: GroupType yields index 1
  // for PRIVATE, and the unprefixed GroupName is passed over.
  EXPECT_EQ(enter.GroupInfo.GroupType, 1);
  EXPECT_EQ(enter.GroupInfo.GroupName, "");
}

TEST_F(LSXFieldsTest, ListsAreReadInOrderSkippingOtherElements) {
  Parsed(R"(<AchievementSets>
              <AchievementSet Name="first"><Achievement Id="1"/><Other/><Achievement Id="2"/>
                <Achievement Id="3"/></AchievementSet>
              <Noise><AchievementSet Name="nested too deep"/></Noise>
              <AchievementSet Name="second"/>
            </AchievementSets>)");
  AchievementSetsT sets;
  ASSERT_TRUE(Read(doc, sets));
  // Only direct children are entries, so the set inside Noise is not counted and two remain.
  ASSERT_EQ(sets.AchievementSet.size(), 2u);
  EXPECT_EQ(sets.AchievementSet[0].Name, "first");
  ASSERT_EQ(sets.AchievementSet[0].Achievement.size(), 3u);
  // Other stands between the first two achievements and takes up no index, so position 2 holds Id
  // 3.
  EXPECT_EQ(sets.AchievementSet[0].Achievement[2].Id, 3);
  EXPECT_EQ(sets.AchievementSet[1].Name, "second");
  EXPECT_TRUE(sets.AchievementSet[1].Achievement.empty());
  EXPECT_STREQ(doc.GetName(), "AchievementSets") << "the cursor returns to the list's owner";

  // A record read again holds only the second document's entries.
  Parsed(R"(<AchievementSets><AchievementSet Name="only"/></AchievementSets>)");
  ASSERT_TRUE(Read(doc, sets));
  ASSERT_EQ(sets.AchievementSet.size(), 1u);
  EXPECT_EQ(sets.AchievementSet[0].Name, "only");
  Parsed(R"(<AchievementSets>text<Other/></AchievementSets>)");
  ASSERT_TRUE(Read(doc, sets));
  // Having no entries is a successful reading, and it empties the list that still held "only" from
  // the previous document.
  EXPECT_TRUE(sets.AchievementSet.empty());
  EXPECT_STREQ(doc.GetName(), "AchievementSets");
}

TEST_F(LSXFieldsTest, TextElementsFollowTheTextRules) {
  // The first matching child is used, and its text ends at the first nested element, so "first
  // run" is returned without "second run". Blanks around words are kept, but text made only of
  // blanks reads as empty.
  const struct {
    const char* element;
    std::string value;
    bool found;
  } cases[] = {
      {"<M><E>text</E></M>", "text", true},
      {"<M><E>  leading and trailing  </E></M>", "  leading and trailing  ", true},
      {"<M><E>   </E></M>", "", true},
      {"<M><E/></M>", "", true},
      {"<M><E>a &lt; b</E><E>second</E></M>", "a < b", true},
      {"<M><E>first run<X/>second run</E></M>", "first run", true},
      {"<M E=\"attribute\"/>", "initial", false},
      {"<M><e>case</e></M>", "initial", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    Parsed(c.element);
    // Separates an element that is absent, which leaves "initial", from one that is empty, which
    // stores an empty string and still counts as found.
    std::string out = "initial";
    EXPECT_EQ(ReadElement(doc, "E", out), c.found);
    EXPECT_EQ(out, c.value);
    EXPECT_STREQ(doc.GetName(), "M");
  }
}

TEST_F(LSXFieldsTest, WritersAppendToTheCurrentElement) {
  // Writers work on the current element, so one must be added before the first attribute is
  // written.
  ASSERT_TRUE(doc.AddChild("M"));
  EXPECT_TRUE(WriteAttribute(doc, "t", std::string("x")));
  EXPECT_TRUE(WriteAttribute(doc, "i", int32_t{-5}));
  EXPECT_TRUE(WriteAttribute(doc, "u", uint64_t{18446744073709551615ull}));
  EXPECT_TRUE(WriteAttribute(doc, "b", true));
  EXPECT_TRUE(WriteAttribute(doc, "c", false));
  EXPECT_TRUE(WriteAttribute(doc, "f", 0.5f));
  EXPECT_TRUE(WriteAttribute(doc, "d", DateTimeT{2014, 5, 0, 6, 7, 8, 9, 0}));
  // 12 lies outside the 8 presence names, so WriteEnum resets the variable itself to 0 and writes
  // UNKNOWN.
  int32_t presence = 12;
  EXPECT_TRUE(WriteEnum(doc, "p", kPresenceNames, presence));
  EXPECT_EQ(presence, 0);
  EXPECT_TRUE(WriteElement(doc, "E", "a&b"));
  // WriteElement adds a child and must return to its parent, or the next field would be written
  // into E.
  EXPECT_STREQ(doc.GetName(), "M");
  // Attributes appear in the order in which they were written, and the ampersand given to
  // WriteElement is escaped by the printing, not by the caller.
  EXPECT_EQ(doc.Print(),
            "<M t=\"x\" i=\"-5\" u=\"18446744073709551615\" b=\"true\" c=\"false\" f=\"0.5\" "
            "d=\"2014-05-06T07:08:09\" p=\"UNKNOWN\"><E>a&amp;b</E></M>");
}

}  // namespace
}  // namespace lsx
