#include <gtest/gtest.h>
int korvelPlaceholder();
TEST(Smoke, Links) { EXPECT_EQ(korvelPlaceholder(), 1); }
