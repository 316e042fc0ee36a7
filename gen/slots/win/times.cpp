// Fields of the kinds whose values are shown but never typed.
#include "gen/slots/times.h"

IView* SBigNumber::createView(Skin* label, void* record, bool readOnly)
{
    return ATextSlot::createView(label, record, readOnly || !readsText());
}

IView* SAge::createView(Skin* label, void* record, bool)
{
    return ATextSlot::createView(label, record, true);
}
