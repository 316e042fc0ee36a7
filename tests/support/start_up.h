// A test program's start-up: the installer of its layer runs once before the
// first test, as the program runs its own before anything else; tests then
// replace only what they script.
#pragma once

#include <gtest/gtest.h>

template <void (*install)()> class StartUp : public testing::Environment {
public:
    void SetUp() override { install(); }
};
