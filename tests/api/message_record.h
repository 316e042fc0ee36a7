// A record for the device helpers: its packer writes `out` into every
// message and keeps whatever it reads in `in`, so a helper sets the fields a
// request carries and prints those of the replies.
#pragma once

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/message.h"

class MessageRecord : public IObject {
public:
    explicit MessageRecord(string const& name = string("record"));
    IPacker* getPacker() override { return packer; }
    string getName() override { return name; }
    zq::message out;
    zq::message in;
    string name;

private:
    Reference<IPacker> packer;
};

class MessagePacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        static_cast<MessageRecord*>(static_cast<IObject*>(record))->in.merge(msg);
    }
    void pack(zq::message& msg, void const* record) override
    {
        msg.merge(static_cast<MessageRecord const*>(static_cast<IObject const*>(record))->out);
    }
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t, void const*, void*) override { return false; }
    bool has(uint32_t) override { return false; }
    bool isKey(uint32_t) override { return false; }
};

inline MessageRecord::MessageRecord(string const& name) : name(name), packer(new MessagePacker) {}
