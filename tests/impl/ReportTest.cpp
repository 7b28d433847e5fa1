// The code table, the error report's text and handler, and the level-filtered log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "impl/VelmarAPI.h"
#include "impl/VelmarErrorTable.h"
#include "impl/VelmarReport.h"
#include "kResultCodesData.inc"
#include "platform/OsError.h"

namespace {

struct HandlerCall {
  VelmarErrorT code;
  std::string description;
  std::string file;
  int line;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Velmar::SetLogSink(&ReportTest::Sink, this);
    VelmarRegisterErrorHandler(&ReportTest::Handler, this);
  }
  void TearDown() override {
    Velmar::SetLogSink(nullptr, nullptr);
    VelmarRegisterErrorHandler(nullptr, nullptr);
    Velmar::SetLogThreshold(3);
  }

  static void Sink(void* context, const char* text) {
    static_cast<ReportTest*>(context)->logged.emplace_back(text);
  }
  static void Handler(void* context, VelmarErrorT code, const char* description, const char* file,
                      int line) {
    static_cast<ReportTest*>(context)->calls.push_back({code, description, file, line});
  }

  std::vector<std::string> logged;
  std::vector<HandlerCall> calls;
};

TEST_F(ReportTest, DescriptionsComeFromTheTable) {
  EXPECT_STREQ(VelmarGetErrorDescription(static_cast<VelmarErrorT>(0xA0020000u)),
               "The Velmar desktop application is not loaded.");
  EXPECT_STREQ(VelmarGetErrorDescription(0x12345678), "No additional error information available");
  EXPECT_STREQ(VelmarGetErrorDescription(static_cast<VelmarErrorT>(0xA0010000u)),
               Velmar::ErrorDescription(VELMAR_ERROR_SDK_NOT_INITIALIZED));
}

// One line of data/result-codes.txt: code|name|level name|description.
struct WrittenOutCode {
  uint32_t code;
  std::string name;
  std::string levelName;
  std::string description;
};

std::vector<WrittenOutCode> WrittenOutCodes() {
  std::vector<WrittenOutCode> codes;
  std::istringstream lines(kResultCodesData);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('|');
    const size_t second = line.find('|', first + 1);
    const size_t third = line.find('|', second + 1);
    if (first == std::string::npos || second == std::string::npos || third == std::string::npos) {
      ADD_FAILURE() << "not code|name|level name|description: " << line;
      continue;
    }
    codes.push_back({static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16)),
                     line.substr(first + 1, second - first - 1),
                     line.substr(second + 1, third - second - 1), line.substr(third + 1)});
  }
  return codes;
}

// The table is expanded from the one list of the codes; this copy is written out apart from it.
TEST_F(ReportTest, TableMatchesTheCopyWrittenOutApart) {
  const std::vector<WrittenOutCode> expected = WrittenOutCodes();
  ASSERT_EQ(expected.size(), 81u);
  const auto& table = Velmar::ErrorTable();
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const WrittenOutCode& want = expected[i];
    SCOPED_TRACE("entry " + std::to_string(i) + ", " + want.name);
    EXPECT_EQ(static_cast<uint32_t>(table[i].code), want.code);
    EXPECT_EQ(table[i].name, want.name);
    EXPECT_EQ(table[i].levelName, want.levelName);
    EXPECT_EQ(table[i].description, want.description);
    EXPECT_EQ(VelmarGetErrorDescription(static_cast<VelmarErrorT>(want.code)), want.description);
  }
}

TEST_F(ReportTest, TableHoldsEightyOneDistinctCodesWithLevelNames) {
  const auto& table = Velmar::ErrorTable();
  ASSERT_EQ(table.size(), 81u);
  std::set<VelmarErrorT> codes;
  std::set<std::string> names;
  for (const auto& record : table) {
    codes.insert(record.code);
    names.insert(record.name);
    const std::string level = record.levelName;
    // The three general codes 0, 1 and -1 do not follow the bit layout.
    if (record.code == 0 || record.code == 1 || record.code == -1) {
      EXPECT_EQ(level, "VELMAR_ERROR_AREA_GENERAL");
      continue;
    }
    // The level name agrees with bits 24-27 of the code.
    const unsigned bits = (static_cast<uint32_t>(record.code) >> 24) & 0xFu;
    EXPECT_EQ(level, "VELMAR_LEVEL_" + std::to_string(bits)) << record.name;
  }
  EXPECT_EQ(codes.size(), 81u);
  EXPECT_EQ(names.size(), 81u);
}

TEST_F(ReportTest, ReportTextHasTheFixedFormatAndNamesTheBaseFile) {
  Velmar::Platform::SetLastOsError(127);
  const VelmarErrorT code = static_cast<VelmarErrorT>(0xA0020000u);
  EXPECT_EQ(Velmar::ReportError(code, nullptr, "C:\\build\\src/impl/VelmarSDKimpl.cpp", 42,
                                "Velmar::VelmarSDK::Initialize"),
            code);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "VelmarSDKimpl(42) Velmar::VelmarSDK::Initialize Velmar Error: 0xA0020000; Last OS "
            "Error: 0x0000007f; The Velmar desktop application is not loaded.\n");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, code);
  EXPECT_EQ(calls[0].description, "The Velmar desktop application is not loaded.");
  EXPECT_EQ(calls[0].file, "VelmarSDKimpl");
  EXPECT_EQ(calls[0].line, 42);
}

TEST_F(ReportTest, LongReportIsCutTo2047Characters) {
  const std::string description(5000, 'd');
  Velmar::ReportError(VELMAR_ERROR_CORE_NOTLOADED, description.c_str(), "f.cpp", 1, "F");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].size(), 2047u);
  EXPECT_EQ(logged[0].rfind("f(1) F Velmar Error: 0xA0020000", 0), 0u);
}

TEST_F(ReportTest, HandlerAndLogFollowTheCodeAndItsLevel) {
  struct Case {
    uint32_t code;
    bool handled;
    bool logged;
  };
  const Case cases[] = {
      {0x00000000u, false, false},  // success: trace level, no handler
      {0x41030000u, true, true},    // a level-1 warning
      {0xA0020000u, true, true},    // level 0 error
      {static_cast<uint32_t>(VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED), true, false},  // level 3
      {0x440900CBu, true, false},  // level 4 informational success
      {0xA2090190u, true, true},   // level 2
  };
  for (const Case& c : cases) {
    calls.clear();
    logged.clear();
    const auto code = static_cast<VelmarErrorT>(c.code);
    EXPECT_EQ(VELMAR_REPORT(code, "Test"), code);
    EXPECT_EQ(calls.size(), c.handled ? 1u : 0u) << std::hex << c.code;
    EXPECT_EQ(logged.size(), c.logged ? 1u : 0u) << std::hex << c.code;
  }
}

TEST_F(ReportTest, ThresholdIsASettingAndTracesPassOnlyAboveTheirLevel) {
  Velmar::Trace("VelmarStartup entered");
  EXPECT_TRUE(logged.empty());
  Velmar::Log(Velmar::kLogLevelDocument, "<LSX/>");
  ASSERT_EQ(logged.size(), 1u);
  Velmar::SetLogThreshold(4);
  Velmar::Trace("VelmarStartup entered");
  Velmar::Log(Velmar::kLogLevelUpdate, "VelmarUpdate entered");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1], "VelmarStartup entered");
}

TEST_F(ReportTest, RegisteringReplacesTheEarlierHandler) {
  VelmarRegisterErrorHandler(nullptr, nullptr);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Test");
  EXPECT_TRUE(calls.empty());
  VelmarRegisterErrorHandler(&ReportTest::Handler, this);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Test");
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
