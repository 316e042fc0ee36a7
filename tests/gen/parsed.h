// A description text parsed for a test: the tree lives as long as this.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gen/reader.h"
#include "gen/type/slot.h"

struct Parsed {
    JSNodeReader reader;
    JSNode const* root = nullptr;
    explicit Parsed(std::string const& text)
    {
        reader.feed(text.data(), uint32_t(text.size()));
        root = reader.finish();
        EXPECT_TRUE(root) << text;
    }
};

// The slot the factory makes of an element; its texts are copies, so it
// outlives the parse.
inline std::unique_ptr<Slot> makeSlot(std::string const& text)
{
    Parsed p(text);
    return std::unique_ptr<Slot>(createSlotFromNode(p.root));
}
