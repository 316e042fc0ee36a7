// Neighbour-discovery replies: any datagram from the local network. Every
// value the parser hands out lies inside the datagram.
#include <stddef.h>
#include <stdint.h>

#include "app/local/neighbourreply.h"
#include "app/version.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    NeighbourTlvs tlvs;
    if (parseReply(data, size, tlvs)) {
        for (NeighbourTlvs::Value const& v : tlvs.types) {
            if (!v.present)
                continue;
            check(v.data >= data && v.length <= size && v.data + v.length <= data + size);
        }
    }
    zq::addr6 sender = {};
    zq::message neighbour;
    if (neighbourFromReply(data, size, sender, 0, size & 1, neighbour)) {
        // The version a neighbour announces is read like an update server's.
        parseProgramVersion(neighbour.get(nbr::Version));
    }
    return 0;
}
