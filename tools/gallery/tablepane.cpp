// The table pane: an editable pane over an ordered map of firewall rules,
// with its toolbar, find box, status bar and two rows selected.
#include <stddef.h>

#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/window/tablepane.h"
#include "core/convert/text.h"
#include "core/member.h"
#include "qaw/table/column.h"
#include "qaw/table/readout.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

class DemoRule : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    string name;
    string chain;
    string comment;
    bool disabled = false;
};

// Enabled and comment, as the pane reads them.
class DemoRulePacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const&, void*) override {}
    void pack(zq::message&, void const*) override {}
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t id, void const* record, void* out) override
    {
        DemoRule const* r = static_cast<DemoRule const*>(static_cast<IObject const*>(record));
        if (id == packerId::kEnabled)
            *static_cast<bool*>(out) = !r->disabled;
        else if (id == packerId::kComment)
            *static_cast<string*>(out) = r->comment;
        else
            return false;
        return true;
    }
    bool has(uint32_t id) override { return id == packerId::kEnabled || id == packerId::kComment; }
    bool isKey(uint32_t) override { return false; }
};

IPacker* DemoRule::getPacker()
{
    static Reference<IPacker> packer = new DemoRulePacker;
    return packer;
}

void* makeDemoRule(zq::message const&) { return static_cast<IObject*>(new DemoRule); }

unsigned const kRulesPath[] = {40, 8, 0xFFFFFFFF};

// A column over a string field of the rule, found from the element (the
// IObject part) the table hands out.
ITableColumn* ruleColumn(string DemoRule::*field)
{
    DemoRule sample;
    ptrdiff_t offset =
        reinterpret_cast<char*>(&(sample.*field)) - reinterpret_cast<char*>(static_cast<IObject*>(&sample));
    return createColumn(member(uint32_t(offset), mbr_type_string()), textConvertor(0, 255, false), true);
}

class PaneFrame : public Pane {
public:
    explicit PaneFrame(IWindow* child) { add(child); }
    Point computeSize(int, int) override { return Point(dpiScale(560), dpiScale(260)); }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

Reference<ITablePane> shownPane;
Reference<IObjectMap> shownRules;

IWindow* panePage()
{
    shownRules = createOrderedObjectMap(makeDemoRule, kRulesPath, true, true, 0x80);
    static char const* const names[] = {"accept established", "drop invalid", "accept icmp",
        "accept from lan", "drop to wan", "log and drop"};
    static char const* const chains[] = {"input", "input", "input", "forward", "forward", "forward"};
    for (unsigned i = 0; i < 6; ++i) {
        DemoRule* rule = new DemoRule;
        rule->name = names[i];
        rule->chain = chains[i];
        rule->disabled = i == 4;
        if (i == 3)
            rule->comment = "office network";
        ObjectMapTestAccess::insert(shownRules, i + 1, rule);
    }
    // Enabled, the map takes the user's rights: the commands show enabled.
    shownRules->enable(false);
    shownPane = createTablePane(true, false);
    shownPane->addColumn(ruleColumn(&DemoRule::name), "Name", 160, string(), true, nullptr, false);
    shownPane->addColumn(ruleColumn(&DemoRule::chain), "Chain", 80, string(), true, nullptr, false);
    shownPane->setMap(shownRules);
    return new PaneFrame(queryInterface<IWindow>(shownPane, iid::Window));
}

// Two rows selected, the focus on the second.
void selectTwo(IWindow*)
{
    ITable* t = shownPane->getTable();
    tableCatchUp(t);
    if (tableRowCount(t) < 4)
        return;
    // As the user does it: a click, then a Ctrl+click that takes the focus.
    clickTableRow(t, 1, 0);
    clickTableRow(t, 3, MK_CONTROL);
}

}  // namespace

GalleryPage tablePanePage("tablepane", panePage, selectTwo);
