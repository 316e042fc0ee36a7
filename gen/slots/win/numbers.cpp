// The number kinds' own views and columns: the set's check boxes (a list of
// its members' names when read-only) and the fixed point's percentage bar.
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "gen/skin.h"
#include "gen/slots/number.h"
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

IView* SSet::createTrackedView(Skin* label, void* record, bool readOnly, Views* views)
{
    Skin* entry = labelEntry(label);
    if (hasFlag(slotFlag::kNonPublic) || isHiddenBy(entry))
        return nullptr;
    IEnum* names = valuesEnum();
    auto* value = valueIn<NumberPair>(this, record);
    IView* view;
    if (readOnly || isReadOnly() || entry->ro) {
        Reference<IElementViewMaker> maker(new SetMemberViews(names));
        view = multiView(caption(entry), value, bitSetArrayAccessor(), maker.get(), 0xFFFFFFFF, 0, false,
            nullptr, nullptr);
    } else {
        view =
            smallSetView(caption(entry), value, names, true, unsigned(columns < 0 ? 0 : columns), band != 0);
    }
    if (view && views)
        views->add(this, view);
    return view;
}

ITableColumn* SFixedPoint::makeColumn()
{
    if (max == -1)
        return ATextSlot::makeColumn();
    member m = getMbr();
    ITableColumn* column = createPercentColumn(m, scale, barOffset, uint32_t(max));
    if (condition)
        return conditionalColumn(condition, column, optional ? getConvertor() : nullptr, m);
    return column;
}
