// Whole files and gzip files for tests of the downloads: zlib packs what the
// program must unpack, the standard library reads back what it wrote.
#pragma once

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

// data as one gzip member (zlib's own writer).
inline std::string gzipOf(std::string const& data)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(std::string const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
