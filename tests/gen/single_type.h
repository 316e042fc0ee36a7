// A type with one object to open, as an item or an action has: what a
// context menu opens in the tests.
#pragma once

#include "api/object/object.h"
#include "gen/type/type.h"

class SingleType : public CType {
public:
    IObject* getObject() override
    {
        if (!object)
            object = createObject();
        return object.get();
    }
    Reference<IObject> object;
};
