// The code table, the error report's text and handler, and the level-filtered log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "codes/VelmarErrorTable.h"
#include "impl/VelmarAPI.h"
#include "impl/VelmarReport.h"
#include "platform/SystemResult.h"

namespace {

// One call of the error handler. The texts are held as strings so they can be compared after the
// handler has returned.
struct HandlerCall {
  VelmarErrorT code;
  std::string description;
  std::string file;
  int line;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { VelmarRegisterErrorHandler(&ReportTest::Handler, this); }
  void TearDown() override { VelmarRegisterErrorHandler(nullptr, nullptr); }

  static void Handler(void* context, VelmarErrorT code, const char* description, const char* file,
                      int line) {
    static_cast<ReportTest*>(context)->calls.push_back({code, description, file, line});
  }

  // A sink of the test's own, for the cases that install and remove one; the capture's end
  // removes whatever sink is left.
  static void Sink(void* context, const char* text) {
    static_cast<ReportTest*>(context)->logged.emplace_back(text);
  }

  Velmar::Testing::LogCapture capture;  // puts the threshold back at the end
  std::vector<HandlerCall> calls;
  std::vector<std::string> logged;
};

TEST_F(ReportTest, DescriptionsComeFromTheTable) {
  EXPECT_STREQ(VelmarGetErrorDescription(static_cast<VelmarErrorT>(0xA0020000u)),
               "The Velmar desktop application is not loaded.");
  EXPECT_STREQ(VelmarGetErrorDescription(0x12345678), "No additional error information available");
  EXPECT_STREQ(VelmarGetErrorDescription(static_cast<VelmarErrorT>(0xA0010000u)),
               Velmar::ErrorDescription(VELMAR_ERROR_SDK_NOT_INITIALIZED));
}

#include "kResultCodesData.inc"

// One record of the independent copy of the result-code table (data/result-codes.txt).
struct ExpectedCode {
  uint32_t code;
  std::string name;
  std::string levelName;
  std::string description;
};

std::vector<ExpectedCode> ReadResultCodes() {
  std::vector<ExpectedCode> codes;
  std::istringstream lines(kResultCodesData);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t bar = line.find('|', start);
      if (bar == std::string::npos) break;
      fields.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    fields.push_back(line.substr(start));
    EXPECT_EQ(fields.size(), 4u) << "bad line: " << line;
    if (fields.size() != 4) continue;
    codes.push_back({static_cast<uint32_t>(std::strtoul(fields[0].c_str(), nullptr, 16)), fields[1],
                     fields[2], fields[3]});
  }
  return codes;
}

TEST_F(ReportTest, TableMatchesTheIndependentCopyEntryByEntry) {
  const std::vector<ExpectedCode> expected = ReadResultCodes();
  ASSERT_EQ(expected.size(), 81u);
  const auto& table = Velmar::ErrorTable();
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedCode& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(static_cast<uint32_t>(table[i].code), want.code) << "entry " << i;
    EXPECT_EQ(table[i].name, want.name) << "entry " << i;
    EXPECT_EQ(table[i].levelName, want.levelName) << "entry " << i;
    EXPECT_EQ(table[i].description, want.description) << "entry " << i;
    // The public look-up finds the same text for the code.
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
    // For example, 0x41030000 shifted right by 24 is 0x41, and its low four bits are 1, so the
    // name must be VELMAR_LEVEL_1.
    EXPECT_EQ(level, "VELMAR_LEVEL_" + std::to_string(bits)) << record.name;
  }
  // Sets drop duplicates, so 81 entries in each prove that no two records share a code or a name.
  EXPECT_EQ(codes.size(), 81u);
  EXPECT_EQ(names.size(), 81u);
}

TEST_F(ReportTest, ReportTextHasTheFixedFormatAndNamesTheBaseFile) {
  Velmar::Platform::SetLastOsError(127);
  const VelmarErrorT code = static_cast<VelmarErrorT>(0xA0020000u);
  EXPECT_EQ(Velmar::ReportError(code, nullptr, "C:\\build\\src/impl/VelmarSDKimpl.cpp", 42,
                                "Velmar::VelmarSDK::Initialize"),
            code);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0],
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
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].size(), 2047u);
  EXPECT_EQ(capture.Lines()[0].rfind("f(1) F Velmar Error: 0xA0020000", 0), 0u);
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
    capture.Take();
    const auto code = static_cast<VelmarErrorT>(c.code);
    EXPECT_EQ(VELMAR_REPORT(code, "Test"), code);
    EXPECT_EQ(calls.size(), c.handled ? 1u : 0u) << std::hex << c.code;
    EXPECT_EQ(capture.Lines().size(), c.logged ? 1u : 0u) << std::hex << c.code;
  }
}

TEST_F(ReportTest, AReportReachesWhateverIsInstalledAtItsMoment) {
  struct Case {
    const char* what;
    bool sink;
    bool handler;
    uint32_t threshold;
    uint32_t code;
    bool handled;
    const char* text;  // the logged text; null: nothing logged
  };
  const Case cases[] = {
      {"nothing installed", false, false, 3, 0xA0020000u, false, nullptr},
      {"a handler alone", false, true, 3, 0xA0020000u, true, nullptr},
      {"a success below the threshold", true, true, 3, 0u, false, nullptr},
      {"a success above the threshold", true, false, 4, 0u, false,
       "Impl(7) F Velmar Error: 0x00000000; Last OS Error: 0x0000007f; The operation "
       "succeeded.\n"},
      {"a level-3 error above the threshold", true, false, 4,
       static_cast<uint32_t>(VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED), false,
       "Impl(7) F Velmar Error: 0xA3010003; Last OS Error: 0x0000007f; The game is still "
       "holding on to the resource handles. Call #VelmarDestroyHandle on resources that are no "
       "longer needed.\n"},
      {"an error with both", true, true, 3, 0xA0020000u, true,
       "Impl(7) F Velmar Error: 0xA0020000; Last OS Error: 0x0000007f; The Velmar desktop "
       "application is not loaded.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    logged.clear();
    Velmar::SetLogSink(c.sink ? &ReportTest::Sink : nullptr, this);
    VelmarRegisterErrorHandler(c.handler ? &ReportTest::Handler : nullptr, this);
    Velmar::SetLogThreshold(c.threshold);
    Velmar::Platform::SetLastOsError(127);
    const auto code = static_cast<VelmarErrorT>(c.code);
    EXPECT_EQ(Velmar::ReportError(code, nullptr, "src/Impl.cpp", 7, "F"), code);
    ASSERT_EQ(calls.size(), c.handled ? 1u : 0u);
    if (c.handled) {
      EXPECT_EQ(calls[0].code, code);
      EXPECT_EQ(calls[0].description, Velmar::ErrorDescription(code));
      EXPECT_EQ(calls[0].file, "Impl");
      EXPECT_EQ(calls[0].line, 7);
    }
    ASSERT_EQ(logged.size(), c.text != nullptr ? 1u : 0u);
    if (c.text != nullptr) {
      EXPECT_EQ(logged[0], c.text);
    }
  }
}

TEST_F(ReportTest, ASinkInstalledLaterOrByTheHandlerTakesTheReport) {
  Velmar::SetLogSink(nullptr, nullptr);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Before");
  EXPECT_TRUE(logged.empty());
  Velmar::SetLogSink(&ReportTest::Sink, this);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "After");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(" After Velmar Error: 0xA0020000"), std::string::npos);

  // A handler that installs the sink: the report it is called for is logged to it.
  Velmar::SetLogSink(nullptr, nullptr);
  logged.clear();
  VelmarRegisterErrorHandler([](void* context, VelmarErrorT, const char*, const char*,
                                int) { Velmar::SetLogSink(&ReportTest::Sink, context); },
                             this);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "During");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(" During Velmar Error: 0xA0020000"), std::string::npos);
}

TEST_F(ReportTest, ThresholdIsASettingAndTracesPassOnlyAboveTheirLevel) {
  Velmar::Trace("VelmarStartup entered");
  EXPECT_TRUE(capture.Lines().empty());
  Velmar::Log(Velmar::kLogLevelDocument, "<LSX/>");
  ASSERT_EQ(capture.Lines().size(), 1u);
  Velmar::SetLogThreshold(4);
  Velmar::Trace("VelmarStartup entered");
  Velmar::Log(Velmar::kLogLevelUpdate, "VelmarUpdate entered");
  ASSERT_EQ(capture.Lines().size(), 2u);
  EXPECT_EQ(capture.Lines()[1], "VelmarStartup entered");
}

TEST_F(ReportTest, RegisteringReplacesTheEarlierHandler) {
  // A null handler switches the callback off, and the report that follows must cope with having
  // none.
  VelmarRegisterErrorHandler(nullptr, nullptr);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Test");
  EXPECT_TRUE(calls.empty());
  VelmarRegisterErrorHandler(&ReportTest::Handler, this);
  VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Test");
  // One call, not two: the report made while no handler was set is not delivered later.
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
