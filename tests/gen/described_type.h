// An object type read from its description element as a container reads
// it, at a device path so that it packs, and resolved.
#pragma once

#include <memory>
#include <string>

#include "gen/type/type.h"
#include "tests/gen/parsed.h"

// text: "{name:..., c:[...]}"; the path is added in front.
inline std::unique_ptr<CType> readDescribedType(std::string const& text)
{
    Parsed p("{path:[7,2]," + text.substr(1));
    std::unique_ptr<CType> type(new CType);
    type->read(p.root);
    type->resolve();
    return type;
}
