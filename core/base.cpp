#include "core/base.h"

// Zero or below: a release on an object nobody adopted still deletes it.
void IBase::release()
{
    if (--count <= 0)
        delete this;
}
