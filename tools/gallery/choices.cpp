// Choosing widgets: check boxes, radio buttons, combo boxes with and without
// an edit, and the form views built on them, in their states.
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/enum.h"
#include "qaw/view/addressview.h"
#include "qaw/view/choiceviews.h"
#include "qaw/view/view.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/textedit.h"
#include "tools/gallery/gallery.h"

namespace {

// Builds four gallery pages of choosing widgets. A page function creates the windows in a column
// or field pane, and a state function then sets what needs finished windows: focus, typed text, an
// open list or loaded values. The two share file-level pointers and an index, so the page function
// has to run before its state function. The form views also share one static record and a list
// that holds them for as long as the program runs.
MapEntry const kInterfaces[] = {{1, "bridge1"}, {2, "ether1"}, {3, "ether2"}, {4, "wlan1"},
    {5, "a rather long interface name"}, {0, nullptr}};
// The null name closes the table, not the zero key: here 0 is also the key of "read".
MapEntry const kPolicies[] = {
    {0, "read"}, {1, "write"}, {2, "test"}, {3, "policy"}, {4, "sniff"}, {0, nullptr}};
MapEntry const kModes[] = {{1, "none"}, {2, "static"}, {3, "dynamic"}, {0, nullptr}};

IEnum* interfaces()
{
    // Created on the first call and shared by all the combo boxes and interface views in this
    // file; the static reference keeps it alive between pages.
    static Reference<IEnum> values(createEnum(kInterfaces));
    return values;
}

// Set by the page functions and used by the state functions, which do not check for null.
CheckBox* focusedCheck;
ComboBox* focusedCombo;
ComboBox* typedCombo;

IWindow* checksPage()
{
    StackPane* page = column();
    // Each box goes into its row before its state changes: a change tells
    // listeners through an event that holds the box.
    FlowPane* checks = row("Check boxes:");
    checks->add(createCheckBox(string("Unchecked")));
    CheckBox* checked = createCheckBox(string("Checked"));
    checks->add(checked);
    checked->setChecked(true);
    focusedCheck = createCheckBox(string("Focused"));
    checks->add(focusedCheck);
    page->add(checks);
    FlowPane* grey = row("Disabled:");
    CheckBox* off = createCheckBox(string("Off"));
    grey->add(off);
    off->setEnabled(false);
    CheckBox* on = createCheckBox(string("On"));
    grey->add(on);
    on->setChecked(true);
    on->setEnabled(false);
    CheckBox* shown = createCheckBox(string("Shown only"));
    grey->add(shown);
    shown->setChecked(true);
    // Unlike the two boxes before it, this one is made inactive and not disabled, so the row shows
    // both kinds side by side.
    shown->setActive(false);
    page->add(grey);
    FlowPane* radios = row("Radio band:");
    Reference<IRadioBand> band(createRadioBand());
    // Created ahead of its neighbours because the selection below needs the pointer; the order of
    // the add calls still puts it second in the row.
    CheckBox* second = createRadioButton(string("static"), band);
    radios->add(createRadioButton(string("none"), band));
    radios->add(second);
    radios->add(createRadioButton(string("dynamic"), band));
    // The selection goes through the band, which the buttons share, and only after the button is
    // in its row.
    band->select(second);
    CheckBox* greyRadio = createRadioButton(string("disabled"), band);
    radios->add(greyRadio);
    greyRadio->setEnabled(false);
    page->add(radios);
    return page;
}

void checksStates(IWindow*) { focusedCheck->requestFocus(); }

// Apart from the check boxes: a page has one focus.
IWindow* combosPage()
{
    StackPane* page = column();
    ComboBox* plain = createComboBox(interfaces(), false);
    page->add(captioned("Combo box:", plain));
    focusedCombo = createComboBox(interfaces(), false);
    page->add(captioned("Focused:", focusedCombo));
    ComboBox* greyCombo = createComboBox(interfaces(), false);
    greyCombo->setEnabled(false);
    page->add(captioned("Disabled:", greyCombo));
    ComboBox* unknown = createComboBox(interfaces(), false);
    unknown->setAutoSelect(false);
    page->add(captioned("Unknown value:", unknown));
    page->add(captioned("Narrow:", new FixedWidth(createComboBox(interfaces(), false), 90)));
    ComboBox* editable = createComboBox(interfaces(), true);
    page->add(captioned("Editable:", editable));
    typedCombo = createComboBox(interfaces(), true);
    page->add(captioned("Typed text:", typedCombo));
    ComboBox* cue = createComboBox(interfaces(), true);
    cue->setAutoSelect(false);
    cue->setCueText(string("any interface"));
    page->add(captioned("Cue text:", cue));
    ComboBox* greyEdit = createComboBox(interfaces(), true);
    greyEdit->setEnabled(false);
    page->add(captioned("Editable, disabled:", greyEdit));
    return page;
}

void combosStates(IWindow*)
{
    // "ether9" is not a name in kInterfaces, so this edit holds text that matches no entry. The
    // focus is requested last and goes to another box.
    typedCombo->setText(string("ether9"));
    focusedCombo->requestFocus();
}

// The views keep pointers to these; they live as long as the program.
struct Record {
    // Key 2 is "ether1" in kInterfaces, while 99 is not in that table, so the next two fields hold
    // values with no entry to show.
    unsigned known = 2;
    unsigned gone = 99;
    unsigned missing = 99;
    NumberPair policy = {0x05, 0x02};
    // Key 2 is "static" in kModes. Both radio views point at this one field, so they load the same
    // value.
    unsigned mode = 2;
    bool enabled = true;
    bool running = true;
    uint32_t gateway = 0;
    uint32_t badGateway = 0;  // 0.0.0.0 is no gateway: shown red
};

vector<Reference<IView>>& views()
{
    static vector<Reference<IView>> held;
    return held;
}

void addRow(FieldPane* pane, IView* view)
{
    // The list takes its reference before the windows are made. Its order matters too: viewsStates
    // finds the views of a page by their index.
    views().push_back(view);
    IWindow* label = view->createLabel();
    IWindow* input = view->createWindow(label);
    // createWindow may answer with a marker in place of an input; the label window then takes the
    // whole row. A view without a label gets a row with the input alone.
    if (isFullRowMarker(input))
        pane->addFullRowAfter(label, nullptr);
    else if (label)
        pane->addRowAfter(label, input, nullptr, nullptr);
    else
        pane->addRowAfter(nullptr, input, nullptr, nullptr);
}

// Index in views() of the first view that the latest viewsPage call added.
size_t firstView;

IWindow* viewsPage()
{
    static Record r;
    static Reference<IEnum> policies(createEnum(kPolicies));
    static Reference<IEnum> modes(createEnum(kModes));
    static Reference<IConvertor> address(ipAddressConvertor(false));
    // The text goes through the same convertor the address views use, so the stored number has the
    // form they expect.
    address->fromString(&r.gateway, string("192.168.88.1"));
    FieldPane* pane = new FieldPane(false);
    int m = emToPixels(0.6f);
    pane->setMargins(Insets(m, m, m, m));
    // The list is not emptied between builds. This page adds 11 views, so if it were built a
    // second time its views would start at index 11 and viewsStates would skip the older ones.
    size_t first = views().size();
    addRow(pane, enumView("Interface", &r.known, interfaces(), false, false));
    addRow(pane, enumView("Stand-in", &r.gone, interfaces(), true, false));
    addRow(pane, enumView("Missing", &r.missing, interfaces(), false, true));
    addRow(pane, smallSetView("Policy", &r.policy, policies, false, 3, false));
    addRow(pane, radioView("Mode", &r.mode, modes, false));
    addRow(pane, radioView("Framed mode", &r.mode, modes, true));
    addRow(pane, checkBoxView("Enabled", &r.enabled));
    addRow(pane, checkDisplayView("Running", &r.running));
    addRow(pane, addressView("Gateway", &r.gateway, address));
    addRow(pane, addressView("Bad gateway", &r.badGateway, address));
    IView* disabled = enumView("Disabled", &r.known, interfaces(), false, false);
    addRow(pane, disabled);
    // Disabled only after addRow, when the view has already created its label and input.
    disabled->disable();
    firstView = first;
    return pane;
}

// Forms load their views once the windows exist.
void viewsStates(IWindow*)
{
    for (size_t i = firstView; i < views().size(); ++i)
        views()[i]->load();
}

// A combo box with its list open: a top-level window of its own, taken
// with the page.
ComboBox* openCombo;

IWindow* dropListPage()
{
    StackPane* page = column();
    openCombo = createComboBox(interfaces(), false);
    page->add(captioned("Open list:", new FixedWidth(openCombo, 180)));
    return page;
}

// Down opens the list, as the user's key would.
void dropListStates(IWindow*)
{
    openCombo->requestFocus();
    // The key goes straight to the combo box as a message, so the list opens without any real
    // keyboard input.
    openCombo->sendMessage(WM_KEYDOWN, VK_DOWN, 0);
}

GalleryPage choices("choices", checksPage, checksStates);
GalleryPage combos("combos", combosPage, combosStates);
GalleryPage dropList("droplist", dropListPage, dropListStates);
GalleryPage choiceViews("choiceviews", viewsPage, viewsStates);

}  // namespace
