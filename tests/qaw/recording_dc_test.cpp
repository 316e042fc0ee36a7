// The recording device context itself: what it reports must be what GDI drew.
#include <gtest/gtest.h>

#include "qaw/gdi/resources.h"
#include "tests/qaw/recording_dc.h"

namespace {

// Draws in two stages, once under a shifted origin and once after undoing the shift, so that an op
// recorded in the caller's coordinates instead of the moved ones fails.
TEST(RecordingDC, ReportsFillsTextsAndLinesWhereTheyWereDrawn)
{
    RecordingDC rec;
    IDC* dc = rec.get();
    Reference<IBrush> red = createSolidBrush(Color(255, 0, 0));
    Reference<IBrush> blue = createSolidBrush(Color(0, 0, 255));
    dc->fillRect(Rect(10, 20, 30, 40), red);
    dc->offsetWindowOrigin(-100, -5);  // everything below moves by (100, 5)
    dc->fillRect(Rect(0, 0, 5, 5), blue);
    dc->setTextColor(Color(0, 128, 0));
    dc->setBkMode(TRANSPARENT);
    dc->textOut(1, 2, string("hello"));
    Reference<IPen> pen = createPen(Color(1, 2, 3));
    dc->selectPen(pen);
    dc->drawLine(0, 0, 50, 0);
    // Cancels the first shift, so "bold" is expected at its own x of 3.
    dc->offsetWindowOrigin(100, 5);
    dc->selectFont(getDefaultBoldFont());
    dc->setBkMode(OPAQUE);
    dc->drawText(3, 4, string("bold"), 200, false, true);

    auto const& ops = rec.ops();
    ASSERT_EQ(rec.texts(), (std::vector<std::string> {"hello", "bold"}));
    EXPECT_EQ(rec.fillAt(15, 25), long(Color(255, 0, 0).value));
    EXPECT_EQ(rec.fillAt(102, 7), long(Color(0, 0, 255).value));
    // (2, 2) would lie inside the blue rectangle if the shift were ignored, so -1, no fill, proves
    // it was applied.
    EXPECT_EQ(rec.fillAt(2, 2), -1);
    // The ASSERT_EQ on texts() has already ended the test if either text is absent, so these
    // pointers can be followed.
    DrawOp const* hello = rec.findText("hello");
    EXPECT_EQ(hello->rect.left, 101);
    EXPECT_EQ(hello->rect.top, 7);
    EXPECT_EQ(hello->colour.value, Color(0, 128, 0).value);
    EXPECT_FALSE(hello->opaque);
    EXPECT_FALSE(hello->bold);
    DrawOp const* bold = rec.findText("bold");
    EXPECT_TRUE(bold->bold);
    EXPECT_TRUE(bold->opaque);
    EXPECT_EQ(bold->rect.left, 3);
    bool sawLine = false;
    for (auto const& op : ops)
        if (op.kind == DrawOp::Line) {
            // The line runs from x 0 to 50, moved to 100 and 150, at y 0 + 5.
            EXPECT_EQ(op.rect, Rect(100, 5, 150, 5));
            EXPECT_EQ(op.colour.value, Color(1, 2, 3).value);
            sawLine = true;
        }
    EXPECT_TRUE(sawLine);
}

}  // namespace
