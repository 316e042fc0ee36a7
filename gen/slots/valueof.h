// The kinds whose value is one value type in the object record: what
// the type decides is written once here, and a kind adds only what is its
// own. The type decides the member that packers, filters and columns read,
// the copy, and the storage: V's bytes, destroyed with the record when V
// owns memory. Objects start cleared, so a new record runs the kind's ctor
// only when V owns memory or the kind's new value is not all zero, which the
// kind says through constructs().
#pragma once

#include <new>
#include <type_traits>

#include "api/packer/packer.h"
#include "gen/type/keys.h"
#include "gen/type/slot.h"

// Base: ATextSlot for the text kinds, or the slot class a kind shows through.
template <class V, class Base = ATextSlot> class AValueOf : public Base {
public:
    static constexpr bool kOwnsMemory = !std::is_trivially_destructible_v<V>;

    // A kind with keys of read-only and optional values ("ro", "opt") packs
    // by them; another is packed writable and required.
    void realize(SlotMaster* master) override
    {
        if constexpr (std::is_base_of_v<AEditableSlot, Base>)
            reserveValue(master, this->readOnly, this->optional);
        else
            reserveValue(master, false, false);
    }
    member getMbr() override { return member(uint32_t(this->offset), memberTypeOf<V>()); }
    void copy(void* destination, void const* source) override { copySlotValue<V>(this, destination, source); }

protected:
    // Whether new records run ctor.
    virtual bool constructs() { return kOwnsMemory; }
    // Reserves the value in the record and joins the packer's lists: what
    // realize does, for a kind whose realize does more.
    void reserveValue(SlotMaster* master, bool readOnly, bool optional)
    {
        this->realizeValue(master, sizeof(V), constructs(), kOwnsMemory, readOnly, optional);
    }
};

// A value whose new records start at def.
template <class V, class Base = ATextSlot> class ADefaultedValueOf : public AValueOf<V, Base> {
public:
    void ctor(void* record) override { *valueIn<V>(this, record) = def; }

    V def = 0;

protected:
    bool constructs() override { return def != 0; }
};

// A value that owns memory: every new record constructs one, empty unless
// the kind's ctor says more, and every record destroys its own.
template <class V, class Base = ATextSlot> class AOwnedValueOf : public AValueOf<V, Base> {
public:
    void ctor(void* record) override { new (valueIn<V>(this, record)) V(); }
    void dtor(void* record) override { valueIn<V>(this, record)->~V(); }
};
