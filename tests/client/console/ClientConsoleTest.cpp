// Placeholder replaced below.
#include <gtest/gtest.h>
TEST(ClientConsoleTest, Placeholder) {}
