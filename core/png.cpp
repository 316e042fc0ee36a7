#include "core/png.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "core/stream.h"

namespace {

const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

const unsigned kChunkIHDR = 0x49484452;
const unsigned kChunkIDAT = 0x49444154;
const unsigned kChunkIEND = 0x49454E44;

// IDAT data is inflated in slices of this size rather than held whole.
const unsigned kReadSlice = 16384;

unsigned bigEndian32(unsigned char const* p)
{
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

bool readAll(FILE* file, void* data, size_t size) { return size == 0 || fread(data, 1, size, file) == size; }

// Skips forward by reading, so that a pipe or a file cut short is noticed at
// the next header instead of seeking past its end.
bool skip(FILE* file, unsigned long long size)
{
    unsigned char scratch[512];
    while (size > 0) {
        size_t n = size < sizeof scratch ? (size_t)size : sizeof scratch;
        if (fread(scratch, 1, n, file) != n)
            return false;
        size -= n;
    }
    return true;
}

unsigned char paeth(int left, int up, int upLeft)
{
    int p = left + up - upLeft;
    int pa = abs(p - left), pb = abs(p - up), pc = abs(p - upLeft);
    if (pa <= pb && pa <= pc)
        return (unsigned char)left;
    if (pb <= pc)
        return (unsigned char)up;
    return (unsigned char)upLeft;
}

// Reverses the per-row filters of `raw` (height rows of 1 + stride bytes)
// into `out` (height rows of stride bytes).
bool unfilter(unsigned char const* raw, unsigned char* out, size_t stride, unsigned height)
{
    const size_t bpp = 4;
    for (unsigned y = 0; y < height; ++y) {
        unsigned char const* in = raw + y * (stride + 1);
        unsigned type = *in++;
        unsigned char* row = out + y * stride;
        unsigned char const* prev = y > 0 ? row - stride : nullptr;
        if (type > 4) {
            logStream << "png defilter failed" << endl;
            return false;
        }
        for (size_t i = 0; i < stride; ++i) {
            int left = i >= bpp ? row[i - bpp] : 0;
            int up = prev ? prev[i] : 0;
            int upLeft = prev && i >= bpp ? prev[i - bpp] : 0;
            int predictor = 0;
            switch (type) {
            case 1:
                predictor = left;
                break;
            case 2:
                predictor = up;
                break;
            case 3:
                predictor = (left + up) / 2;
                break;
            case 4:
                predictor = paeth(left, up, upLeft);
                break;
            }
            row[i] = (unsigned char)(in[i] + predictor);
        }
    }
    return true;
}

struct Inflater {
    z_stream stream;
    bool open = false;
    unsigned char* buffer = nullptr;
    size_t size = 0;

    Inflater() { memset(&stream, 0, sizeof stream); }
    ~Inflater()
    {
        end();
        free(buffer);
    }
    void end()
    {
        if (open)
            inflateEnd(&stream);
        open = false;
    }
    size_t filled() const { return buffer ? size - stream.avail_out : 0; }
    bool ended = false;
};

}  // namespace

unsigned char* loadPNG(FILE* file, unsigned& width, unsigned& height)
{
    width = height = 0;
    unsigned char signature[8];
    if (!readAll(file, signature, sizeof signature) || memcmp(signature, kPngSignature, 8) != 0)
        return nullptr;

    Inflater z;
    if (inflateInit(&z.stream) != Z_OK)
        return nullptr;
    z.open = true;

    for (;;) {
        unsigned char header[8];
        if (!readAll(file, header, sizeof header)) {
            logStream << "ERROR: could not read chunk header" << endl;
            return nullptr;
        }
        unsigned length = bigEndian32(header);
        unsigned type = bigEndian32(header + 4);
        if (length > kPngMaxChunkLength) {
            logStream << "ERROR: bad png chunk length " << length << endl;
            return nullptr;
        }

        if (type == kChunkIHDR) {
            if (length != 13) {
                logStream << "ERROR: bad png header size" << endl;
                return nullptr;
            }
            unsigned char ihdr[13];
            if (!readAll(file, ihdr, sizeof ihdr)) {
                logStream << "ERROR: could not read inline png header" << endl;
                return nullptr;
            }
            width = bigEndian32(ihdr);
            height = bigEndian32(ihdr + 4);
            unsigned depth = ihdr[8], colorType = ihdr[9], compression = ihdr[10], filter = ihdr[11],
                     interlace = ihdr[12];
            if (depth != 8 || colorType != 6 || compression != 0 || filter != 0 || interlace != 0) {
                logStream << "ERROR: unsupported png format" << endl;
                logStream << "depth=" << depth << ", color-type=" << colorType
                          << ", compression=" << compression << ", filter=" << filter
                          << ", interlace=" << interlace << endl;
                return nullptr;
            }
            // Both limits keep height x (4 x width + 1) well inside size_t on
            // 32-bit builds before the byte cap is checked.
            size_t size = 0;
            if (width != 0 && height != 0 && width <= kPngMaxWidth && height <= kPngMaxHeight) {
                size = (size_t)height * ((size_t)width * 4 + 1);
            }
            if (size == 0 || size > kPngMaxImageBytes) {
                logStream << "ERROR: unsupported png size " << width << "x" << height << endl;
                return nullptr;
            }
            free(z.buffer);
            z.buffer = (unsigned char*)malloc(size);
            if (!z.buffer) {
                logStream << "ERROR: out of memory for png " << width << "x" << height << endl;
                return nullptr;
            }
            z.size = size;
            z.stream.next_out = z.buffer;
            z.stream.avail_out = (uInt)size;
        } else if (type == kChunkIDAT) {
            if (!z.buffer)
                return nullptr;
            unsigned char slice[kReadSlice];
            unsigned left = length;
            while (left > 0) {
                unsigned n = left < kReadSlice ? left : kReadSlice;
                if (!readAll(file, slice, n))
                    return nullptr;
                left -= n;
                z.stream.next_in = slice;
                z.stream.avail_in = n;
                int rc = inflate(&z.stream, Z_NO_FLUSH);
                if (rc == Z_STREAM_END)
                    z.ended = true;
                // Bytes after the end of the zlib stream, or data beyond what the
                // header announced, mean the image is not what it claims to be.
                if ((rc != Z_OK && rc != Z_STREAM_END) || z.stream.avail_in != 0) {
                    logStream << "png gunzip failed" << endl;
                    return nullptr;
                }
            }
        } else if (type == kChunkIEND) {
            z.end();
            if (!z.buffer)
                return nullptr;
            // Never un-filter rows the image data did not fill.
            if (!z.ended || z.filled() != z.size) {
                logStream << "ERROR: png image data incomplete" << endl;
                return nullptr;
            }
            size_t stride = (size_t)width * 4;
            unsigned char* pixels = (unsigned char*)malloc(stride * height);
            if (!pixels) {
                logStream << "ERROR: out of memory for png " << width << "x" << height << endl;
                return nullptr;
            }
            if (!unfilter(z.buffer, pixels, stride, height)) {
                free(pixels);
                return nullptr;
            }
            return pixels;
        } else if (!skip(file, length)) {
            logStream << "ERROR: could not read chunk header" << endl;
            return nullptr;
        }
        // The CRC is not checked: zlib's own checksum guards the image data.
        if (!skip(file, 4)) {
            logStream << "ERROR: could not read chunk header" << endl;
            return nullptr;
        }
    }
}

bool spriteOrigin(
    int index, unsigned iconSize, unsigned sheetWidth, unsigned sheetHeight, unsigned& x, unsigned& y)
{
    if (index < 0 || iconSize == 0)
        return false;
    unsigned long long row = (unsigned)index >> 5, column = (unsigned)index & 31;
    if ((row + 1) * iconSize > sheetHeight || (column + 1) * iconSize > sheetWidth)
        return false;
    x = (unsigned)(column * iconSize);
    y = (unsigned)(row * iconSize);
    return true;
}
