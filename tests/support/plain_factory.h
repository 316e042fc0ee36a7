// An object factory like a described list's: it makes its objects without
// reading the record they are for (the map unpacks the record into the new
// object next), so that a map that reads its records in place builds no
// message for them. Test programs and benchmarks make their maps with it.
#pragma once

#include "api/container/objectmap.h"

template <class T> class PlainFactory : public IObjectFactory {
public:
    void setCreator(Creator) override {}
    IPacker* getPacker() override
    {
        if (!packer) {
            T sample;
            packer = sample.getPacker();
        }
        return packer;
    }
    IObject* create(zq::message const&) override { return make(); }
    IObject* createFromRecord(RecordView const&) override { return make(); }
    IObject* createOfType(unsigned) override { return make(); }
    void getTypes(vector<std::pair<string, unsigned>>&) override {}
    void addType(unsigned, string const&, Creator, bool) override {}

private:
    static IObject* make()
    {
        IObject* object = new T;
        object->setID(kNoKey);
        return object;
    }
    Reference<IPacker> packer;
};
