// Fields of the kinds whose values are shown but never typed.
#include "gen/slots/times.h"

IView* SBigNumber::kindView(Skin* label, void* record, bool readOnly)
{
    return ATextSlot::kindView(label, record, readOnly || !readsText());
}

IView* SAge::kindView(Skin* label, void* record, bool) { return ATextSlot::kindView(label, record, true); }
