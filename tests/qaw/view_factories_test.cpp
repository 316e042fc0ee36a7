// Every view factory: its view makes its caption and input before any load,
// and a load after that shows the record's value.
#include <gtest/gtest.h>

#include "core/convert/address.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "qaw/view/factories.h"
#include "qaw/widget/checkbox.h"
#include "tests/qaw/view_fixture.h"

namespace {

// Each table case makes one view from a factory over a shared record, builds its caption and then
// its input, places both on the host, loads, and searches the windows for the expected text. The
// record, the convertors and the name list live in the fixture, so every pointer handed to a
// factory stays valid for the whole test. Windows are cleared after each case while the view is
// still held. A second test covers the value holder, which has no windows and is checked through
// its listener, value and flags.
struct Fields {
    uint32_t number = 42;
    string text = string("alpha");
    unsigned id = 1;
    bool flag = true;
    unsigned char negate = 1;
    unsigned char state = 1;
    NumberPair bits = {0x2, 0};
    uint32_t address = 0x0100000A;  // 10.0.0.1 in network order
};

// The list is passed on without a count, so the closing null must stay. Positions count from zero:
// the record's id 1 is expected to show as "bridge".
char const* kNames[] = {"ether1", "bridge", "wlan1", nullptr};

// Whether the window or one of its descendants shows `text`.
bool shows(IWindow* w, string const& text)
{
    // A view may answer null or a marker in place of a real window, so both are turned away before
    // getText or getChild is called. This also lets callers pass a caption or input without
    // checking it.
    if (!w || isFullRowMarker(w))
        return false;
    if (w->getText() == text)
        return true;
    // getChild(nullptr) gives the first child and getChild(c) the one after c. The search goes
    // depth first and stops at the first window whose whole text matches.
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c)) {
        if (shows(c, text))
            return true;
    }
    return false;
}

struct FactoryTest : ViewTest {
    Fields f;
    Reference<DigitsConvertor> digits = new DigitsConvertor;
    Reference<IConvertor> texts = textConvertor(0, 0xFFFFFFFF, false);
    Reference<IEnum> names = createEnum(kNames);
    Reference<IConvertor> addresses = ipAddressConvertor(false);
};

TEST_F(FactoryTest, EveryViewBuildsBeforeLoadingAndThenShowsTheRecord)
{
    struct Case {
        char const* factory;
        // A plain function pointer, so the lambdas can't capture anything; the fixture comes in as
        // an argument.
        IView* (*make)(FactoryTest*);
        char const* shown;  // null: nothing to read as text
    } cases[] = {
        {"textView", [](FactoryTest* t) { return textView("N", &t->f.number, t->digits, 0, 1); }, "42"},
        {"textView 10 lines", [](FactoryTest* t) { return textView("N", &t->f.text, t->texts, 0, 10); },
            "alpha"},
        {"maskedTextView", [](FactoryTest* t) { return maskedTextView("N", &t->f.text); }, "alpha"},
        {"observableTextView",
            [](FactoryTest* t) { return observableTextView("N", &t->f.text, t->texts, 8); }, "alpha"},
        {"secretTextView",
            [](FactoryTest* t) { return secretTextView("N", &t->f.text, t->texts, false, nullptr); },
            "alpha"},
        {"passwordView", [](FactoryTest* t) { return passwordView("N", &t->f.text, t->texts); }, "alpha"},
        {"privateSecretView", [](FactoryTest* t) { return privateSecretView("N", &t->f.text, t->texts); },
            "alpha"},
        {"checkedTextView",
            [](FactoryTest* t) {
                // "alpha" is none of the offered names. It stays because the last flag is false;
                // with true the view would show the first name instead.
                return checkedTextView("N", &t->f.text, t->texts, t->names, false, 0, false);
            },
            "alpha"},
        {"enumView", [](FactoryTest* t) { return enumView("N", &t->f.id, t->names, false, false); },
            "bridge"},
        {"objectChoiceView", [](FactoryTest* t) { return objectChoiceView("N", &t->f.id, t->names); },
            "bridge"},
        {"radioView", [](FactoryTest* t) { return radioView("N", &t->f.id, t->names, false); }, nullptr},
        {"checkBoxView", [](FactoryTest* t) { return checkBoxView("Flag", &t->f.flag); }, nullptr},
        {"checkDisplayView", [](FactoryTest* t) { return checkDisplayView("Flag", &t->f.flag); }, nullptr},
        {"smallSetView",
            [](FactoryTest* t) { return smallSetView("N", &t->f.bits, t->names, false, 0, false); }, nullptr},
        {"windowView", [](FactoryTest* t) { return windowView("N", &t->f.number, t->digits, 0, 1); }, "42"},
        {"optionalWindowView",
            [](FactoryTest* t) { return optionalWindowView("N", &t->f.number, t->digits, 0); }, "42"},
        {"stateDisplayView",
            [](FactoryTest* t) { return stateDisplayView("N", &t->f.state, &t->f.number, t->digits); }, "42"},
        {"scriptView", [](FactoryTest* t) { return scriptView("N", &t->f.text, false); }, "alpha"},
        {"scriptView read only", [](FactoryTest* t) { return scriptView("N", &t->f.text, true); }, "alpha"},
        {"barView",
            [](FactoryTest* t) {
                // The limits, names and colours are parallel lists and need the same length, two
                // here. The text looked for is the convertor's 42, not one of the names.
                return barView("N", &t->f.number, t->digits, false, 4, 0, 100, vector<int> {50, 100},
                    vector<string> {string("low"), string("high")},
                    vector<Color> {Color(0, 128, 0), Color(255, 0, 0)});
            },
            "42"},
        {"notFlagView", [](FactoryTest* t) { return notFlagView("Not", &t->f.negate); }, nullptr},
        {"notView",
            [](FactoryTest* t) {
                // The wrapped view is bound to number and the wrapper to negate, so finding 42
                // shows that loading reaches the inner view.
                return notView(&t->f.negate, textView("N", &t->f.number, t->digits, 0, 1));
            },
            "42"},
        {"defaultableTextView",
            [](FactoryTest* t) { return defaultableTextView("N", &t->f.number, t->digits, 0); }, "42"},
        {"addressView", [](FactoryTest* t) { return addressView("N", &t->f.address, t->addresses); },
            "10.0.0.1"},
        {"defaultableAddressView",
            [](FactoryTest* t) { return defaultableAddressView("N", &t->f.address, t->addresses); },
            "10.0.0.1"},
        {"pairView",
            [](FactoryTest* t) {
                // Two complete views go in, each bound to its own field and convertor. The case
                // looks for the text of the second.
                return pairView("N", textView(string(), &t->f.number, t->digits, 0, 1),
                    textView(string(), &t->f.text, t->texts, 0, 1), "-");
            },
            "alpha"},
    };
    for (Case const& c : cases) {
        Reference<IView> view = c.make(this);
        // An assertion, since the lines below use the view; a null one ends the test here.
        ASSERT_TRUE(view) << c.factory;
        // The caption comes first because createWindow takes it as its argument. It may be null,
        // and then only the input is placed.
        IWindow* label = view->createLabel();
        if (label)
            host(label, Rect(10, 10, 200, 200));
        IWindow* input = view->createWindow(label);
        if (input && !isFullRowMarker(input))
            host(input, Rect(210, 10, 390, 200));
        view->load();
        EXPECT_FALSE(view->isModified()) << c.factory;
        // Either window may carry the text, so a match in the caption counts too.
        if (c.shown)
            EXPECT_TRUE(shows(label, string(c.shown)) || shows(input, string(c.shown))) << c.factory;
        // Leaves an empty host for the next case. The label and input pointers must not be used
        // after this.
        top->destroyChildren();
    }
}

TEST_F(FactoryTest, AValueHolderCarriesItsValueWithoutAWindow)
{
    struct Count : EventListener {
        int calls = 0;
        void invoke(IEvent*) override { ++calls; }
    };
    Reference<IView> view = valueHolderView(&f.number);
    EXPECT_EQ(view->createLabel(), nullptr);
    EXPECT_EQ(view->createWindow(nullptr), nullptr);
    Reference<Count> count = new Count;
    // Added before the load, so that the load's own event is counted.
    view->addListener(count);
    view->load();
    EXPECT_EQ(count->calls, 1);
    // The value is the address of the record's field itself, not a copy, so readers see later
    // changes to the field.
    EXPECT_EQ(view->getValue(), &f.number);
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->isVisible());
    // The field changes behind the view after the load. A store that wrote back the loaded 42
    // would undo the 7.
    f.number = 7;
    view->store();
    EXPECT_EQ(f.number, 7u);
}

}  // namespace
