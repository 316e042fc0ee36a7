// Reads one command per line on standard input and writes one result line
// each, for the Python oracle of the address-list formats. Bytes are hex,
// "-" for none; records travel in their flat message form.
//   cdb-encode PASSWORD NONCE RECORD...   -> the list file
//   cdb-decode PASSWORD FILE              -> locked | empty | loaded RECORD...
//   kvx-export WITHPW RECORD...           -> the exported list
//   kvx-import FILE                       -> loaded RECORD...
#include <cstdio>
#include <string>
#include <vector>

#include "app/local/addresslistfile.h"
#include "core/stream.h"
#include "tests/support/oracle.h"

namespace {

std::string hex(unsigned char const* p, size_t n) { return n ? hexOf(p, n) : "-"; }

bool records(std::vector<std::string> const& words, size_t from, vector<zq::message>& out)
{
    for (size_t i = from; i < words.size(); ++i) {
        std::string bytes;
        zq::message m;
        if (!unhex(words[i], bytes) || !m.unflatten(bytes.data(), unsigned(bytes.size())))
            return false;
        out.push_back(m);
    }
    return true;
}

std::string listOf(ListState state, vector<zq::message> const& found)
{
    if (state == ListState::Locked)
        return "locked";
    if (state == ListState::Empty)
        return "empty";
    std::string line = "loaded";
    for (zq::message const& m : found) {
        zq::bytes flat;
        m.flattenToVector(flat);
        line += " " + hex(flat.begin(), flat.size());
    }
    return line;
}

std::string run(std::vector<std::string> const& w)
{
    std::string a, b;
    vector<zq::message> recs;
    if (w.size() >= 3 && w[0] == "cdb-encode" && unhex(w[1], a) && unhex(w[2], b) && records(w, 3, recs)) {
        if (!a.empty() && b.size() != kNonceSize)
            return "error";
        zq::bytes out = encodeAddressList(
            recs, string(a.data(), uint32_t(a.size())), reinterpret_cast<unsigned char const*>(b.data()));
        return hex(out.begin(), out.size());
    }
    if (w.size() == 3 && w[0] == "cdb-decode" && unhex(w[1], a) && unhex(w[2], b)) {
        string pw(a.data(), uint32_t(a.size()));
        auto data = reinterpret_cast<unsigned char const*>(b.data());
        ListState state = decodeAddressList(data, b.size(), pw, false, recs);
        std::string opens = listOpensWith(data, b.size(), pw) ? " opens" : " closed";
        return listOf(state, recs) + opens;
    }
    if (w.size() >= 2 && w[0] == "kvx-export" && records(w, 2, recs)) {
        zq::bytes out;
        unsigned char magic[4] = {0x0F, 0x10, 0xC0, 0xBE};
        out.insert(out.end(), magic, magic + 4);
        for (zq::message const& r : recs)
            exportAddress(r, w[1] == "1").write(out);
        return hex(out.begin(), out.size());
    }
    if (w.size() == 2 && w[0] == "kvx-import" && unhex(w[1], b)) {
        ListState state = decodeAddressList(
            reinterpret_cast<unsigned char const*>(b.data()), b.size(), string(), true, recs);
        return listOf(state, recs);
    }
    return "error";
}

}  // namespace

int main()
{
    // Log lines of bad records go to standard error, away from the answers.
    logStream.rdbuf(errorStream.rdbuf());
    std::string line;
    while (readRequest(line)) {
        std::printf("%s\n", run(splitWords(line)).c_str());
        std::fflush(stdout);
    }
    return 0;
}
