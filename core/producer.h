// What the window manager can open a window for. Objects of the object model
// are producers; the manager saves a producer's type, subtype and type id with
// the window and finds the producer again through them.
#pragma once

#include "core/base.h"
#include "core/string.h"

class IWindow;

// The counted root is a plain first base here, not a virtual one: a device
// object is a producer, and a table holds many thousands of them, each of
// which would otherwise carry a second table pointer and the offset to its
// shared part. A producer therefore implements no other counted interface.
class IWindowProducer : public IBase {
public:
    // A new window for the producer, or null.
    virtual IWindow* createWindow() = 0;
    virtual IWindow* createWindow(void* key) = 0;
    virtual string getType() = 0;
    virtual string getSubtype() = 0;
    virtual unsigned getTypeId() = 0;
};
