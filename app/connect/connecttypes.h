// The description types behind the connect window's tables and combo boxes:
// the managed addresses [0, 1], group names [0, 2], session names [0, 5],
// neighbours [0, 3] and an Ombra agent's neighbours [127, 4]. They are
// written in the description language and read like a device's, so the
// tables get the same columns, filters and packers as any other list.
#pragma once

#include "core/string.h"

class CMap;
class Predicate;

struct ConnectTypes {
    ConnectTypes();
    ~ConnectTypes();
    ConnectTypes(ConnectTypes const&) = delete;
    ConnectTypes& operator=(ConnectTypes const&) = delete;

    CMap* managed;
    CMap* groups;
    CMap* sessions;
    CMap* neighbours;
    CMap* ombraNeighbours;
    // True for an Ombra neighbour whose "Active" is set.
    Predicate* activeOnly;
};

// The description text of the five lists, in the order above.
extern char const kConnectDescription[];
