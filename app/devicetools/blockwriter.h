// The bytes of a downloaded file on their way to the disk, gathered into
// whole blocks that are each written at an offset that is a multiple of the
// block: a page cache takes whole aligned blocks for far less than the
// device's chunks of 32,168 bytes, which straddle pages (under Wine on ext4,
// 128 KB blocks cost half the CPU of a write a chunk).
#pragma once

#include <stddef.h>

#include <memory>

namespace files {

constexpr size_t kWriteBlock = 128 * 1024;

class BlockWriter {
public:
    // Where the blocks go: true when all n bytes were written.
    class Sink {
    public:
        virtual ~Sink() {}
        virtual bool write(unsigned char const* data, size_t n) = 0;
    };

    explicit BlockWriter(size_t block = kWriteBlock) : block(block) {}

    // Takes n bytes; each block they fill goes to the sink. False when a
    // write failed: what was held is dropped, and so is what comes after.
    bool add(Sink& sink, unsigned char const* data, size_t n);
    // Writes what is held; false when that failed.
    bool flush(Sink& sink);
    // Drops what is held (the file is given up).
    void clear() { held = 0; }
    size_t pending() const { return held; }

private:
    size_t const block;
    std::unique_ptr<unsigned char[]> buffer;
    size_t held = 0;
};

}  // namespace files
