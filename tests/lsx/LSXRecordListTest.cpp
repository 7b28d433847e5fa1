// The record list names every record the records header declares, each once, in the list of
// the envelope it travels in.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lsx/LSXRecordList.h"

namespace {

template <typename List>
std::vector<std::string> Names() {
  std::vector<std::string> names;
  List::ForEach([&]<typename R>() { names.emplace_back(R::kElementName); });
  return names;
}

TEST(LSXRecordListTest, EveryDeclaredRecordIsListed) {
  const std::vector<std::string> declared = {
#include "LSXDeclaredRecords.inc"
  };
  ASSERT_GT(declared.size(), 40u) << "the record names were not read from the header";
  std::map<std::string, int> listed;
  for (const auto& list : {Names<lsx::RequestRecords>(), Names<lsx::ResponseRecords>(),
                           Names<lsx::EventRecords>(), Names<lsx::EntryRecords>()}) {
    for (const std::string& name : list) ++listed[name];
  }
  for (const std::string& name : declared) {
    EXPECT_TRUE(listed.count(name)) << name << " is declared but in no record list";
  }
  EXPECT_EQ(listed.size(), std::set<std::string>(declared.begin(), declared.end()).size());
  // Only AchievementSets travels two ways: the answer to QueryAchievements and an event.
  for (const auto& [name, count] : listed) {
    EXPECT_EQ(count, name == "AchievementSets" ? 2 : 1) << name;
  }
}

TEST(LSXRecordListTest, ListsHoldTheirEnvelopesMessages) {
  const std::vector<std::string> requests = Names<lsx::RequestRecords>();
  const std::vector<std::string> expectedRequests = {
      "ChallengeResponse", "GetConfig",   "GetSetting",       "GetSettings",      "GetGameInfo",
      "GetProfile",        "SetPresence", "GrantAchievement", "QueryAchievements"};
  EXPECT_EQ(requests, expectedRequests);
  const std::vector<std::string> responses = Names<lsx::ResponseRecords>();
  const std::vector<std::string> expectedResponses = {
      "ChallengeAccepted",   "GetConfigResponse",   "GetSettingResponse",
      "GetSettingsResponse", "GetGameInfoResponse", "GetProfileResponse",
      "ErrorSuccess",        "Achievement",         "AchievementSets"};
  EXPECT_EQ(responses, expectedResponses);
  // The Challenge and the 27 events of the catalogue.
  EXPECT_EQ(Names<lsx::EventRecords>().size(), 28u);
  EXPECT_EQ(Names<lsx::EventRecords>().front(), "Challenge");
}

}  // namespace
