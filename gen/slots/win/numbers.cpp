// The number kinds' own views and columns: the set's check boxes (a list of
// its members' names when read-only) and the fixed point's percentage bar.
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "gen/skin.h"
#include "gen/slots/numbers.h"
#include "gen/slots/win/kindviews.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"
#include "qaw/table/column.h"
#include "qaw/view/choiceviews.h"
#include "qaw/view/composite.h"

namespace {

// One read-only line per set bit, naming the enumeration's member.
class SetMemberViews : public IElementViewMaker {
public:
    explicit SetMemberViews(IEnum* names) : names(enumConvertor(names, 0, false)) {}
    IView* createView(void* element) override { return windowView(string(), element, names.get(), 0, 0); }
    void* getScratch() override { return &scratch; }

private:
    Reference<IConvertor> names;
    NumberPair scratch {0, 0};
};

}  // namespace

IView* kindview::trackedView(SSet& self, Skin* label, void* record, bool readOnly, Views* views)
{
    Skin* entry = self.labelEntry(label);
    if (self.hasFlag(slotFlag::kNonPublic) || self.isHiddenBy(entry))
        return nullptr;
    IEnum* names = self.valuesEnum();
    auto* value = valueIn<NumberPair>(&self, record);
    IView* view;
    if (readOnly || self.isReadOnly() || entry->ro) {
        Reference<IElementViewMaker> maker(new SetMemberViews(names));
        view = multiView(self.caption(entry), value, bitSetArrayAccessor(), maker.get(), 0xFFFFFFFF, 0, false,
            nullptr, nullptr);
    } else {
        view = smallSetView(self.caption(entry), value, names, true,
            unsigned(self.columns < 0 ? 0 : self.columns), self.band != 0);
    }
    if (view && views)
        views->add(&self, view);
    return view;
}

ITableColumn* kindview::makeColumn(SFixedPoint& self)
{
    if (self.max == -1)
        return kindview::makeColumn(static_cast<ATextSlot&>(self));
    member m = self.getMbr();
    ITableColumn* column = createPercentColumn(m, self.scale, self.barOffset, uint32_t(self.max));
    if (self.condition)
        return conditionalColumn(self.condition, column, self.optional ? self.getConvertor() : nullptr, m);
    return column;
}
