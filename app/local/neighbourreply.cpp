// Parsing of neighbour discovery replies.
#include "app/local/neighbourreply.h"

#include <string.h>

// Turns one received datagram into a neighbour object in two steps. The first walks the TLVs and
// fills a table indexed by type; the second copies the chosen entries into a fresh message and
// gives up when the MAC entry is unusable. The table points into the caller's datagram rather than
// holding copies, so it is good only as long as that buffer is.
bool parseReply(unsigned char const* data, size_t length, NeighbourTlvs& out)
{
    memset(&out, 0, sizeof out);
    if (length < 4)
        return false;
    size_t pos = 4;
    while (pos < length) {
        if (length - pos < 4)
            return false;
        unsigned type = unsigned(data[pos]) << 8 | data[pos + 1];
        unsigned len = unsigned(data[pos + 2]) << 8 | data[pos + 3];
        pos += 4;
        // pos is at most length here, so the subtraction cannot wrap, while a claimed length of
        // 65535 in a short datagram is caught.
        if (len > length - pos)
            return false;
        if (type < 14)
            out.types[type] = {data + pos, len, true};
        pos += len;
    }
    return true;
}

namespace {

string text(NeighbourTlvs::Value const& v) { return string(reinterpret_cast<char const*>(v.data), v.length); }

}  // namespace

bool neighbourFromReply(unsigned char const* data, size_t length, zq::addr6 const& sender, unsigned scope,
    bool ipv6, zq::message& neighbour)
{
    NeighbourTlvs t;
    // A TLV cut by this bound makes parseReply fail, so the whole reply is dropped.
    if (length > kMaxReply)
        length = kMaxReply;
    if (!parseReply(data, length, t) || !t.types[1].present || t.types[1].length != 6)
        return false;
    neighbour = zq::message();
    neighbour.set(nbr::Mac, zq::bytes(t.types[1].data, t.types[1].data + 6));
    neighbour.set(nbr::Address, sender);
    neighbour.set(nbr::ScopeId, ipv6 ? scope : 0u);
    if (t.types[5].present)
        neighbour.set(nbr::Identity, text(t.types[5]));
    if (t.types[7].present)
        neighbour.set(nbr::Version, text(t.types[7]));
    if (t.types[12].present)
        neighbour.set(nbr::Board, text(t.types[12]));
    if (t.types[13].present)
        neighbour.set(nbr::Qlos, true);
    if (t.types[10].present && t.types[10].length == 4) {
        // Unlike the big-endian TLV headers, this value is little-endian: the bytes 10 0E 00 00
        // (hex) give 0x0E10, or 3600.
        unsigned char const* u = t.types[10].data;
        neighbour.set(
            nbr::Uptime, unsigned(u[0]) | unsigned(u[1]) << 8 | unsigned(u[2]) << 16 | unsigned(u[3]) << 24);
    }
    neighbour.set(nbr::IpType, ipv6 ? 1u : 0u);
    return true;
}
