// A view of the objects of another map that pass a predicate. Edits reach
// the source map; a change that makes an object fail the predicate reaches
// this map's observers as a removal.
#pragma once

#include "api/container/objectmap.h"

// A new map (count 0). The predicate is not owned and must outlive the map.
IGenericMap* createFilteredMap(
    IGenericMap* source, Predicate* predicate, IObjectFactory* factory, bool editable);
