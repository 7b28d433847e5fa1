// The public header of the result codes against the SDK's table: the same codes in the same
// order, with the same names and descriptions, and look-ups that answer as the SDK does, both
// as C++ and as C read the header.

#include <gtest/gtest.h>

#include <string>

#include "PublicResultCodes.h"
#include "PublicResultCodesC.h"
#include "impl/VelmarErrorTable.h"
#include "impl/VelmarReport.h"

namespace Velmar::Testing {
namespace {

TEST(PublicResultCodesTest, ListTheSdkTableInItsOrder) {
  const auto table = ErrorTable();
  const auto listed = PublicResultCodes();
  ASSERT_EQ(listed.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_STREQ(listed[i].name, table[i].name);
    EXPECT_EQ(listed[i].macroValue, table[i].code);
    EXPECT_EQ(listed[i].listedValue, table[i].code);
    EXPECT_STREQ(listed[i].description, table[i].description);
  }
}

TEST(PublicResultCodesTest, LookUpsAnswerAsTheSdk) {
  for (const ErrorRecord& record : ErrorTable()) {
    SCOPED_TRACE(record.name);
    EXPECT_STREQ(PublicResultCodeName(record.code), record.name);
    EXPECT_STREQ(PublicResultCodeDescription(record.code), ErrorDescription(record.code));
  }
  for (const int32_t unknown : {0x12345678, -2, 2, static_cast<int32_t>(0xA0020003u)}) {
    EXPECT_EQ(PublicResultCodeName(unknown), nullptr);
    EXPECT_STREQ(PublicResultCodeDescription(unknown), ErrorDescription(unknown));
  }
}

// In C the constants are enumerators rather than the int32_t constants the SDK uses.
TEST(PublicResultCodesTest, AsCListTheSdkTableInItsOrder) {
  const auto table = ErrorTable();
  size_t count = 0;
  const VelmarTestResultCodeC* listed = VelmarTestResultCodesC(&count);
  ASSERT_EQ(count, table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_STREQ(listed[i].name, table[i].name);
    EXPECT_EQ(listed[i].constantValue, table[i].code);
    EXPECT_EQ(listed[i].listedValue, table[i].code);
    EXPECT_STREQ(listed[i].description, table[i].description);
  }
}

TEST(PublicResultCodesTest, AsCLookUpsAnswerAsTheSdk) {
  for (const ErrorRecord& record : ErrorTable()) {
    SCOPED_TRACE(record.name);
    EXPECT_STREQ(VelmarTestResultCodeNameC(record.code), record.name);
    EXPECT_STREQ(VelmarTestResultCodeDescriptionC(record.code), ErrorDescription(record.code));
  }
  for (const int32_t unknown : {0x12345678, -2, 2, static_cast<int32_t>(0xA0020003u)}) {
    EXPECT_EQ(VelmarTestResultCodeNameC(unknown), nullptr);
    EXPECT_STREQ(VelmarTestResultCodeDescriptionC(unknown), ErrorDescription(unknown));
  }
}

}  // namespace
}  // namespace Velmar::Testing
