// The public header of the result codes against the SDK's table: the same codes in the same
// order, with the same names and descriptions, and look-ups that answer as the SDK does, both
// as C++ and as C read the header.

#include <gtest/gtest.h>

#include <string>

#include "PublicResultCodes.h"
#include "codes/VelmarErrorTable.h"
#include "impl/VelmarReport.h"

namespace Velmar::Testing {
namespace {

TEST(PublicResultCodesTest, ListTheSdkTableInItsOrder) {
  const auto table = ErrorTable();
  for (const PublicResultCodeView& view : PublicResultCodeViews()) {
    SCOPED_TRACE(view.language);
    const auto& listed = view.codes;
    ASSERT_EQ(listed.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(table[i].name);
      EXPECT_STREQ(listed[i].name, table[i].name);
      EXPECT_EQ(listed[i].constantValue, table[i].code);
      EXPECT_EQ(listed[i].listedValue, table[i].code);
      EXPECT_STREQ(listed[i].description, table[i].description);
    }
  }
}

TEST(PublicResultCodesTest, LookUpsAnswerAsTheSdk) {
  for (const PublicResultCodeView& view : PublicResultCodeViews()) {
    SCOPED_TRACE(view.language);
    for (const ErrorRecord& record : ErrorTable()) {
      SCOPED_TRACE(record.name);
      EXPECT_STREQ(view.name(record.code), record.name);
      EXPECT_STREQ(view.description(record.code), ErrorDescription(record.code));
    }
    for (const int32_t unknown : {0x12345678, -2, 2, static_cast<int32_t>(0xA0020003u)}) {
      EXPECT_EQ(view.name(unknown), nullptr);
      EXPECT_STREQ(view.description(unknown), ErrorDescription(unknown));
    }
  }
}

}  // namespace
}  // namespace Velmar::Testing
