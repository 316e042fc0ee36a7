// Slots laid out one after the other, as a type does, in a zero-filled
// record that constructs and destroys what they asked for.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "api/packer/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"

namespace slottest {

// Lets slots run without a full type: realize() hands a slot's requests to Master, which gives out
// offsets and keeps the order, and Record replays them on one block of memory. Realize every slot
// before building a Record, which sizes its block once.
struct Master : SlotMaster {
    struct Entry {
        Slot* slot;
        uint32_t size;
        bool construct;
        bool destruct;
    };
    void addMember(Slot* slot, uint32_t size, bool construct, bool destruct) override
    {
        // Offsets start at 8 and round up: after a 1-byte slot at 8, a 4-byte one goes to (9 + 3)
        // / 4 * 4 = 12.
        uint32_t align = size > 4 ? 8 : size > 1 ? 4 : 1;
        recordSize = (recordSize + align - 1) / align * align;
        slot->offset = int32_t(recordSize);
        recordSize += size;
        members.push_back({slot, size, construct, destruct});
    }
    void addPacked(Slot* slot, bool readOnly, bool optional) override { packed.push_back(slot); }
    uint32_t recordSize = 8;
    std::vector<Entry> members;
    std::vector<Slot*> packed;
};

struct Record {
    // The words give 8-byte alignment and zeros; a slot that asks for no construction starts from
    // those zeros.
    explicit Record(Master const& master) : master(master), words(master.recordSize / 8 + 1, 0)
    {
        for (auto const& m : master.members)
            if (m.construct)
                m.slot->ctor(data());
    }
    ~Record()
    {
        for (auto const& m : master.members)
            if (m.destruct)
                m.slot->dtor(data());
    }
    // A copy would duplicate raw bytes, and both records would then destroy the same members.
    Record(Record const&) = delete;
    Record& operator=(Record const&) = delete;
    void* data() { return words.data(); }
    char* at(Slot const* slot) { return reinterpret_cast<char*>(words.data()) + slot->offset; }
    template <class T> T& value(Slot const* slot) { return *reinterpret_cast<T*>(at(slot)); }
    // Every packed slot reads msg.
    void unpack(zq::message const& msg)
    {
        // A packer gets its member's own address, while ctor and dtor get the start of the record.
        for (Slot* s : master.packed)
            if (s->packer)
                s->packer->unpack(msg, at(s));
    }
    void pack(zq::message& msg)
    {
        for (Slot* s : master.packed)
            if (s->packer)
                s->packer->pack(msg, at(s));
    }
    // Held by reference, so the master must outlive the record.
    Master const& master;
    std::vector<uint64_t> words;
};

inline std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

}  // namespace slottest
