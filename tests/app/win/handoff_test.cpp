// The hand-off stream through a pipe, as a parent writes it and a child
// reads it on standard input.
#include "app/sessionstart/win/handoff.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/sessionstart/params.h"
#include "crypto/util.h"

namespace {

// Ranges that read as zeros once wiped, while a test watches.
std::vector<std::pair<void const*, size_t>> wipes;

void observe(void const* p, size_t n)
{
    unsigned char const* b = static_cast<unsigned char const*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return;
    wipes.emplace_back(p, n);
}

bool wipedWhole(size_t n)
{
    for (auto const& w : wipes)
        if (w.second == n)
            return true;
    return false;
}

TEST(HandOff, TheFlatFormWithThePasswordsIsWipedOnBothSides)
{
    zq::message params;
    params.set(sessionparam::kConnectTo, string("10.0.0.1"));
    params.set(sessionparam::kPassword, string("device secret"));
    params.set(sessionparam::kMasterPassword, string("list secret"));
    vector<unsigned char> flat;
    params.flattenToVector(flat);

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    wipes.clear();
    setWipeObserver(observe);
    writeHandOff(writeEnd, params);
    CloseHandle(writeEnd);
    EXPECT_TRUE(wipedWhole(flat.size())) << "parent";

    wipes.clear();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd);
    zq::message back = readHandOff();
    SetStdHandle(STD_INPUT_HANDLE, input);
    CloseHandle(readEnd);
    setWipeObserver(nullptr);
    EXPECT_TRUE(back == params);
    EXPECT_TRUE(wipedWhole(flat.size())) << "child";
}

}  // namespace
