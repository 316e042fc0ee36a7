// The road from a slot to the bound screen: each call reaches it with the
// class whose view code serves the slot (a kind without code of its own
// serves as the nearest kind it derives from), and on the plain screen of a
// program without windows slots show nothing and row flags are plain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gen/slots/flags.h"
#include "gen/slots/plainscreen.h"
#include "gen/slots/text.h"
#include "gen/type/slot.h"
#include "gen/type/screen.h"
#include "core/flag.h"

namespace {

// Records each call as the call's name and the kind it was asked for.
class RecordingScreen : public IDescribedScreen {
public:
    IView* createView(Slot* slot, Skin*, void*, bool) override { return note("createView", slot); }
    IView* createTrackedView(Slot* slot, Skin*, void*, bool, Views*) override
    {
        return note("createTrackedView", slot);
    }
    void addToPane(Slot* slot, Skin*, IObjectPane*, void*, bool, Views*) override { note("addToPane", slot); }
    ITableColumn* makeColumn(Slot* slot) override
    {
        note("makeColumn", slot);
        return nullptr;
    }
    void addColumn(Slot* slot, Skin*, ITablePane*) override { note("addColumn", slot); }
    IView* addToToolbar(Slot* slot, IWindow*, int, Skin*, void*) override
    {
        return note("addToToolbar", slot);
    }
    bool storeField(Views*, CType*, char const*) override { return true; }
    IWindow* openObjectWindow(CType*, IObject*, bool, bool) override { return nullptr; }
    IIcon* spriteIcon(uint32_t, Reference<IBase>&) override { return nullptr; }
    IFlag* rowFlag(char, char const*, Color, int) override { return nullptr; }

    std::vector<std::pair<std::string, SlotView>> calls;

private:
    IView* note(char const* call, Slot* slot)
    {
        calls.emplace_back(call, slot->viewKind());
        return nullptr;
    }
};

class DescribedScreenTest : public testing::Test {
protected:
    void SetUp() override { previous = describedScreen(); }
    void TearDown() override { setDescribedScreen(previous); }

    IDescribedScreen* previous = nullptr;
};

TEST_F(DescribedScreenTest, EveryCallReachesTheScreenWithTheKindThatServesTheSlot)
{
    struct Case {
        char const* what;
        Slot* slot;
        SlotView kind;
    };
    Case const cases[] = {
        {"string", sstring("s"), SlotView::SString},
        // A password's "no column" is its view code's too.
        {"password", spassword("p"), SlotView::SPassword},
        {"version (a string without code of its own)", sversion("v"), SlotView::SString},
        {"comment (no view code at all)", scomment(), SlotView::Slot},
        // Its table's file transfer is its view code, not an override.
        {"file", sfile(), SlotView::SFile},
    };
    RecordingScreen views;
    setDescribedScreen(&views);
    for (Case const& c : cases) {
        std::unique_ptr<Slot> slot(c.slot);
        views.calls.clear();
        EXPECT_EQ(nullptr, slot->createView(nullptr, nullptr, false));
        slot->createTrackedView(nullptr, nullptr, false, nullptr);
        slot->addToPane(nullptr, nullptr, nullptr, false, nullptr);
        EXPECT_EQ(nullptr, slot->makeColumn());
        slot->addColumn(nullptr, nullptr);
        slot->addToToolbar(nullptr, 0, nullptr, nullptr);
        std::vector<std::pair<std::string, SlotView>> const expected = {
            {"createView", c.kind},
            {"createTrackedView", c.kind},
            {"addToPane", c.kind},
            {"makeColumn", c.kind},
            {"addColumn", c.kind},
            {"addToToolbar", c.kind},
        };
        EXPECT_EQ(expected, views.calls) << c.what;
    }
}

TEST_F(DescribedScreenTest, OnThePlainScreenSlotsShowNothingAndFlagsArePlain)
{
    setDescribedScreen(plainScreen());
    std::unique_ptr<Slot> slot(sstring("s"));
    EXPECT_EQ(nullptr, slot->createView(nullptr, nullptr, false));
    EXPECT_EQ(nullptr, slot->createTrackedView(nullptr, nullptr, false, nullptr));
    EXPECT_EQ(nullptr, slot->makeColumn());
    Reference<IFlag> flag(rowFlag('X', "disabled", Color(), 2));
    ASSERT_NE(nullptr, flag.get());
    EXPECT_EQ('X', flag->getChar());
    EXPECT_STREQ("disabled", flag->getText().c_str());
    EXPECT_EQ(2, flag->getNumber());
}

}  // namespace
