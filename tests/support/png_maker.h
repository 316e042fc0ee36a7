// Builds PNG files byte by byte for the reader's tests, with zlib as the
// compressor.
#pragma once

#include <zlib.h>

#include <vector>

namespace pngmaker {

typedef std::vector<unsigned char> Bytes;

const Bytes kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

inline void put32(Bytes& out, unsigned v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((unsigned char)(v >> shift));
}

// A chunk with its CRC; `length` overrides the length field when given.
inline void chunk(Bytes& out, char const* type, Bytes const& data, unsigned length = 0xFFFFFFFFu)
{
    put32(out, length == 0xFFFFFFFFu ? (unsigned)data.size() : length);
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, (unsigned)crc32(0, body.data(), (uInt)body.size()));
}

inline Bytes header(unsigned width, unsigned height, unsigned char depth = 8, unsigned char color = 6,
    unsigned char interlace = 0)
{
    Bytes h;
    put32(h, width);
    put32(h, height);
    h.insert(h.end(), {depth, color, 0, 0, interlace});
    return h;
}

inline Bytes deflated(Bytes const& raw)
{
    uLongf size = compressBound((uLong)raw.size());
    Bytes out(size);
    compress(out.data(), &size, raw.data(), (uLong)raw.size());
    out.resize(size);
    return out;
}

// An RGBA image of the given filtered rows (each starting with its filter byte).
inline Bytes png(unsigned width, unsigned height, Bytes const& raw)
{
    Bytes out = kSignature;
    chunk(out, "IHDR", header(width, height));
    chunk(out, "IDAT", deflated(raw));
    chunk(out, "IEND", {});
    return out;
}

}  // namespace pngmaker
