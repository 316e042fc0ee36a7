// The hook of an activation slot on each table of its type.
#include "api/object/object.h"
#include "api/window/tablepane.h"
#include "gen/slots/activation.h"
#include "gen/slots/win/kindviews.h"
#include "qaw/table/itable.h"

namespace {

class TableHook : public IActivationHook {
public:
    explicit TableHook(AActivationSlot* slot) : slot(slot) {}
    void invoke(IEvent* event) override
    {
        if (!slot || !event)
            return;
        TableEvent* activation = static_cast<TableEvent*>(event);
        slot->activated(static_cast<IObject*>(activation->getElement()), activation->getColumn());
    }
    void forget() override { slot = nullptr; }

private:
    AActivationSlot* slot;
};

}  // namespace

void kindview::addColumn(AActivationSlot& self, Skin*, ITablePane* pane)
{
    ITable* table = pane ? pane->getTable() : nullptr;
    if (!table)
        return;
    // Hooks whose tables are gone are held by the slot alone.
    for (size_t i = self.hooks.size(); i-- > 0;)
        if (self.hooks[i]->getCount() == 1)
            self.hooks.erase(self.hooks.begin() + i);
    Reference<IActivationHook> hook(new TableHook(&self));
    self.hooks.push_back(hook);
    table->setActivateListener(hook.get(), false);
}
