#include <gtest/gtest.h>
#include "api/terminal/screen.h"
TEST(Screen, Builds) { TerminalScreen s; s.write("ab"); EXPECT_EQ(s.cursorColumn(), 2); }
