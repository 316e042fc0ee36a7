// The unsigned number kind ("number"): a u32 shown in a radix within bounds,
// with a default that new objects start with.
#pragma once

#include <stdint.h>

#include "gen/slots/slot.h"

class SNumber : public ATextSlot {
public:
    SNumber() {}
    explicit SNumber(JSNode const* node) { setup(node); }
    void setup(JSNode const* node);
    // Binds the value to a u32 field, the field holding value / factor.
    void id(uint32_t field, uint32_t factor = 1);
    // Binds the value to a bool field (non-zero is true).
    void idBool(uint32_t field);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    void copy(void* destination, void const* source) override;
    member getMbr() override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    IView* createView(Skin* label, void* record, bool readOnly) override;
    int alignment() override { return 1; }

    uint32_t def = 0xFFFFFFFF;
    uint32_t optval = 0xFFFFFFFF;
    uint32_t radix = 10;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    uint8_t hasDefault = 0;
    uint8_t todayDef = 0;
};

SNumber* snumber(char const* name);
