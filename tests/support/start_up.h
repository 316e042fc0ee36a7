// A test program's start-up: startTestProgram (program_start.h) runs once
// before the first test, as the program runs its own before anything else;
// tests then replace only what they script.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/program_start.h"

class StartUp : public testing::Environment {
public:
    void SetUp() override { startTestProgram(); }
};
