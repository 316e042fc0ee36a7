// The framed pane: heading size, the window in the heading line, and the
// label-column width it passes between its form and its content.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/framedpane.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// A content window with a label column.
struct Form : FakeWindow, IFieldTable {
    Form() : FakeWindow(100, 40) {}
    void* cast(unsigned id) override
    {
        return id == iid::FieldTable ? static_cast<IFieldTable*>(this) : FakeWindow::cast(id);
    }
    unsigned minimumColumnWidth() override { return 30; }
    void setColumnWidth(unsigned w) override { widths.push_back(w); }
    vector<unsigned> widths;
};

int headingWidth(char const* title)
{
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    return dc->getTextSize(" " + string(title) + " ").x + 8;
}

TEST_F(WidgetTest, FramedPaneSizeAddsMarginsAndHeading)
{
    Reference<IFramedPane> pane(createFramedPane(string("Group")));
    Point heading = pane->getHeadingSize();
    EXPECT_EQ(heading, Point(headingWidth("Group"), emToPixels(1.1f)));
    // Nothing inside: the heading alone, with its indent.
    EXPECT_EQ(pane->computeSize(-1, -1), Point(heading.x + 8, heading.y));
    EXPECT_EQ(pane->computeSize(500, 90), Point(500, 90));

    FakeWindow* content = new FakeWindow(200, 40);
    pane->setCenter(content);
    EXPECT_EQ(pane->computeSize(0, 0), Point(200 + 11, 40 + 11 + heading.y));
    // Offered limits reach the content less the margins and the heading.
    pane->computeSize(300, 100);
    EXPECT_EQ(content->hints[content->hints.size() - 1], Point(300 - 11, 100 - 11 - heading.y));
    // A content narrower than the heading still shows the whole heading.
    FakeWindow* narrow = new FakeWindow(5, 10);
    Reference<IFramedPane> small(createFramedPane(string("A long group heading")));
    small->setCenter(narrow);
    EXPECT_EQ(small->computeSize(0, 0).x, small->getHeadingSize().x);
}

TEST_F(WidgetTest, FramedPaneHeadingWindowShowsOnlyWithAVisibleContent)
{
    struct {
        bool center;
        bool centerVisible;
        bool topVisible;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    for (auto const& t : cases) {
        IFramedPane* pane = createFramedPane(string("G"));
        FakeWindow* check = new FakeWindow(30, 40);
        pane->setTop(check);
        if (t.center) {
            FakeWindow* content = new FakeWindow(100, 50);
            pane->setCenter(content);
            content->setVisible(t.centerVisible);
        }
        host(pane, Rect(0, 0, 200, 150));
        EXPECT_EQ(check->isVisible(), t.topVisible);
        if (t.topVisible) {
            // A top taller than the heading sets the heading line's height.
            EXPECT_EQ(check->getBounds(), Rect(8, 0, 38, 40));
            EXPECT_EQ(pane->getFrameRect().top, 20);
            IWindow* content = check->getParent()->getChild(check);
            EXPECT_EQ(content->getBounds(), Rect(6, 6 + 40, 195, 145));
        }
        pane->destroy();
    }
}

TEST_F(WidgetTest, FramedPanePassesTheColumnWidthToItsForm)
{
    Reference<IFramedPane> plain(createFramedPane(string("G")));
    plain->setCenter(new FakeWindow(10, 10));
    EXPECT_FALSE(plain->cast(iid::FieldTable));
    EXPECT_EQ(plain->minimumColumnWidth(), 0u);
    plain->setColumnWidth(100);  // nothing to pass it to

    Reference<IFramedPane> pane(createFramedPane(string("G")));
    Form* form = new Form;
    pane->setCenter(form);
    IFieldTable* table = queryInterface<IFieldTable>(pane.get(), iid::FieldTable);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->minimumColumnWidth(), 30u + 6 + 2);
    struct {
        unsigned given;
        unsigned passed;
    } cases[] = {{100, 92}, {8, 0}, {5, 0}, {0, 0}};
    for (auto const& t : cases) {
        table->setColumnWidth(t.given);
        EXPECT_EQ(form->widths[form->widths.size() - 1], t.passed) << t.given;
    }
    pane->setMargins(Insets(20, 6, 5, 5));
    table->setColumnWidth(100);
    EXPECT_EQ(form->widths[form->widths.size() - 1], 78u);
}

TEST_F(WidgetTest, FramedPaneDrawsItsLineBrokenByTheHeading)
{
    IFramedPane* pane = createFramedPane(string("Title"));
    pane->setCenter(new FakeWindow(100, 40));
    host(pane, Rect(0, 0, 240, 100));
    int line = pane->getFrameRect().top;
    int textEnd = 6 + headingWidth("Title") - 8;
    vector<Color> px = pixels({Point(3, line), Point(textEnd - 2, line), Point(textEnd + 10, line)});
    Color face = SysColor(COLOR_BTNFACE);
    EXPECT_NE(px[0], face);  // the etched line before the heading
    EXPECT_EQ(px[1], face);  // the blank after the text
    EXPECT_NE(px[2], face);  // the line again
    IStatic* heading = queryInterface<IStatic>(pane, iid::Static);
    ASSERT_TRUE(heading);
    heading->setText(string("Other"));
    EXPECT_EQ(pane->getText(), string("Other"));
}

}  // namespace
