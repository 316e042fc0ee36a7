/*
 * Groups member packers under numeric ids and runs them over one record. Reading goes through
 * every registered packer, while writing goes through the key ones alone. Single values are
 * reached by id, with a linear search. Packers are registered before use, and their order decides
 * the order of reading and writing.
 */
#include "api/packer/packer.h"

#include "api/packer/recordview.h"
#include "core/convert/convertor.h"

void IMemberPacker::unpackNested(zq::message const&, void*) {}

void IMemberPacker::unpackView(RecordView const& view, void* record) { unpack(view.toMessage(), record); }

void IPacker::unpackView(RecordView const& view, void* record) { unpack(view.toMessage(), record); }

// The id is stored as given, and a repeated one is listed again.
void appendErase(zq::message& msg, uint32_t typedId) { msg.editU32Array(SYS_ERASE.key()).push_back(typedId); }

// mbrCast compares descriptor pointers, so these types need their own descriptors rather than the
// one chosen by size.
template <> member_type* memberTypeOf<string>() { return mbr_type_string(); }
template <> member_type* memberTypeOf<NumberPair>() { return mbr_type_NumberPair(); }
template <> member_type* memberTypeOf<Raw>() { return mbr_type_Raw(); }
template <> member_type* memberTypeOf<Array>() { return mbr_type_Array(); }
template <> member_type* memberTypeOf<BigArray>() { return mbr_type_BigArray(); }
template <> member_type* memberTypeOf<vector<string>>() { return mbr_type_StringArray(); }

namespace {

struct PackerEntry {
    uint32_t id;
    Reference<IMemberPacker> packer;
};

class PackerList : public IPacker {
public:
    ~PackerList() override
    {
        // Key list first, then the full list.
        keys.clear();
        all.clear();
    }

    void addKey(IMemberPacker* packer, uint32_t id) override
    {
        keys.push_back(PackerEntry {id, packer});
        // A key packer sits in both lists; without this call unpack, setValue and has would miss
        // it.
        add(packer, id);
    }

    void add(IMemberPacker* packer, uint32_t id) override { all.push_back(PackerEntry {id, packer}); }

    void unpack(zq::message const& msg, void* record) override
    {
        for (unsigned i = 0; i < all.size(); ++i)
            all[i].packer->unpack(msg, record);
    }

    void unpackView(RecordView const& view, void* record) override
    {
        // Each packer gets the view itself; one that keeps the default unpackView builds a message
        // of its own from it.
        for (unsigned i = 0; i < all.size(); ++i)
            all[i].packer->unpackView(view, record);
    }

    void pack(zq::message& msg, void const* record) override
    {
        for (unsigned i = 0; i < keys.size(); ++i)
            keys[i].packer->pack(msg, record);
    }

    bool setValue(uint32_t id, void* record, void const* value) override
    {
        IMemberPacker* packer = find(all, id);
        if (!packer)
            return false;
        // The type behind value is not checked here, and true means only that a packer was found.
        packer->setValue(record, value);
        return true;
    }

    bool getValue(uint32_t id, void const* record, void* out) override
    {
        IMemberPacker* packer = find(all, id);
        if (!packer)
            return false;
        packer->getValue(record, out);
        return true;
    }

    bool has(uint32_t id) override { return find(all, id) != nullptr; }
    bool isKey(uint32_t id) override { return find(keys, id) != nullptr; }

private:
    static IMemberPacker* find(vector<PackerEntry> const& list, uint32_t id)
    {
        // The first match wins: with two packers under id 4, unpack runs both, but setValue
        // reaches only the earlier.
        for (unsigned i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return list[i].packer;
        return nullptr;
    }

    vector<PackerEntry> all;
    vector<PackerEntry> keys;
};

}  // namespace

IPacker* createPacker() { return new PackerList; }
