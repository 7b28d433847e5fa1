// The name tables against an independent copy of the enumerated names (data/enumerated-names.txt).
// The SDK and the substitute client share the tables, so a swapped or misspelt entry would pass
// every end-to-end test; here each table must hold exactly the names of the data, at their
// values, and nothing else.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lsx/LSXFields.h"
#include "lsx/LSXNames.h"

namespace {

#include "kEnumeratedNamesData.inc"

// table name -> value -> name, as the data gives them.
using NameData = std::map<std::string, std::map<int, std::string>>;

NameData ReadNameData() {
  NameData data;
  std::istringstream lines(kEnumeratedNamesData);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string table, name, rest;
    int value = -1;
    fields >> table >> value >> name;
    EXPECT_FALSE(fields.fail() || (fields >> rest)) << "bad line: " << line;
    EXPECT_TRUE(data[table].emplace(value, name).second) << "value given twice: " << line;
  }
  return data;
}

struct Table {
  const char* name;
  lsx::NameTable names;
};

const Table kTables[] = {
    {"Presence", lsx::kPresenceNames},           {"FriendState", lsx::kFriendStateNames},
    {"SettingId", lsx::kSettingIdNames},         {"GameInfoId", lsx::kGameInfoIdNames},
    {"IGOState", lsx::kIGOStateNames},           {"BroadcastState", lsx::kBroadcastStateNames},
    {"ProfileChange", lsx::kProfileChangeNames}, {"ContentState", lsx::kContentStateNames},
    {"Facility", lsx::kFacilityNames},           {"ChunkType", lsx::kChunkTypeNames},
    {"ChunkState", lsx::kChunkStateNames},       {"GroupType", lsx::kGroupTypeNames},
};

TEST(LSXNamesTest, EveryTableHoldsExactlyTheNamesOfTheData) {
  const NameData data = ReadNameData();
  ASSERT_EQ(data.size(), std::size(kTables)) << "the data and the tables name other enumerations";
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    const auto found = data.find(table.name);
    ASSERT_NE(found, data.end());
    const std::map<int, std::string>& expected = found->second;
    // Values run from 0 to the highest one the data gives; a value without a name is a gap.
    ASSERT_EQ(table.names.size(), static_cast<size_t>(expected.rbegin()->first + 1));
    for (size_t value = 0; value < table.names.size(); ++value) {
      const auto entry = expected.find(static_cast<int>(value));
      if (entry == expected.end()) {
        EXPECT_EQ(table.names[value], nullptr) << "value " << value << " has no name";
      } else {
        ASSERT_NE(table.names[value], nullptr) << "value " << value;
        EXPECT_STREQ(table.names[value], entry->second.c_str()) << "value " << value;
      }
    }
  }
}

TEST(LSXNamesTest, ReadingANameGivesItsValueAndWritingAValueItsName) {
  // Through the conversions documents use, so a table is also found the way readers find it.
  const NameData data = ReadNameData();
  for (const Table& table : kTables) {
    for (const auto& [value, name] : data.at(table.name)) {
      EXPECT_EQ(lsx::EnumValue(table.names, name.c_str()), value) << table.name << " " << name;
      int32_t written = value;
      EXPECT_STREQ(lsx::EnumName(table.names, written), name.c_str()) << table.name;
      EXPECT_EQ(written, value);
    }
  }
}

TEST(LSXNamesTest, AFacilityIsFoundByItsExactNameOnly) {
  const NameData data = ReadNameData();
  for (const auto& [value, name] : data.at("Facility")) {
    EXPECT_EQ(lsx::FacilityByName(name), value) << name;
  }
  for (const char* none : {"", "sdk", "Profile", "PROFILE ", "PROFIL", "CONTENTS"}) {
    EXPECT_EQ(lsx::FacilityByName(none), -1) << '"' << none << '"';
  }
}

}  // namespace
