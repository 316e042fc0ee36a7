// A test over a subject: an object, a value a view edits, or nothing for
// the tests of facts about the device.
#pragma once

class Predicate {
public:
    virtual ~Predicate() {}
    virtual bool test(void const* subject) = 0;
};
