// A download's bytes reach the disk in whole blocks, each at a multiple of
// the block, the rest when the file is done; a failed write gives the file up.
#include "app/devicetools/blockwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/devicetools/filetransfer.h"

namespace {

using files::BlockWriter;

// The disk: what was written and where each write began; failsAt: the
// write (counted from 1) that fails.
struct Disk : BlockWriter::Sink {
    std::string file;
    std::vector<size_t> starts;
    std::vector<size_t> sizes;
    unsigned failsAt = 0;
    bool write(unsigned char const* data, size_t n) override
    {
        if (sizes.size() + 1 == failsAt)
            return false;
        starts.push_back(file.size());
        sizes.push_back(n);
        file.append(reinterpret_cast<char const*>(data), n);
        return true;
    }
};

std::string bytes(size_t n, size_t seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i + seed) * 131 + (i >> 7));
    return s;
}

TEST(BlockWriter, WritesWholeAlignedBlocksAndTheRestAtTheEnd)
{
    struct {
        size_t block;
        std::vector<size_t> chunks;
    } const cases[] = {
        {8, {3, 3, 3, 3}},      // fills across chunks
        {8, {8, 8}},            // chunks that are blocks
        {8, {20}},              // one chunk of two blocks and a part
        {8, {5, 20, 1, 0, 7}},  // a part held, then more than a block
        {8, {0}},               // an empty file
        {8, {7}},               // less than a block: one write at the end
        {files::kWriteBlock, std::vector<size_t>(10, files::kChunkBytes)},
    };
    for (auto const& c : cases) {
        BlockWriter writer(c.block);
        Disk disk;
        std::string expected;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            std::string chunk = bytes(c.chunks[i], i);
            expected += chunk;
            ASSERT_TRUE(writer.add(disk, reinterpret_cast<unsigned char const*>(chunk.data()), chunk.size()));
            EXPECT_EQ(writer.pending(), expected.size() % c.block);
        }
        ASSERT_TRUE(writer.flush(disk));
        EXPECT_EQ(writer.pending(), 0u);
        EXPECT_EQ(disk.file, expected) << c.block << " " << c.chunks.size();
        // Every write but the last of a file that is not whole blocks is a
        // whole block where a block begins.
        for (size_t i = 0; i < disk.sizes.size(); ++i) {
            EXPECT_EQ(disk.starts[i] % c.block, 0u);
            if (i + 1 < disk.sizes.size() || expected.size() % c.block == 0)
                EXPECT_EQ(disk.sizes[i], c.block);
        }
        EXPECT_EQ(disk.sizes.size(), (expected.size() + c.block - 1) / c.block);
    }
}

TEST(BlockWriter, AFailedWriteDropsWhatWasHeld)
{
    // The second block's write fails inside one add; then the flush of a
    // held part fails.
    BlockWriter writer(8);
    Disk disk;
    disk.failsAt = 2;
    std::string chunk = bytes(20, 1);
    EXPECT_FALSE(writer.add(disk, reinterpret_cast<unsigned char const*>(chunk.data()), chunk.size()));
    EXPECT_EQ(writer.pending(), 0u);
    EXPECT_EQ(disk.file, chunk.substr(0, 8));

    BlockWriter tail(8);
    Disk failing;
    failing.failsAt = 1;
    EXPECT_TRUE(tail.add(failing, reinterpret_cast<unsigned char const*>(chunk.data()), 5));
    EXPECT_FALSE(tail.flush(failing));
    EXPECT_EQ(tail.pending(), 0u);
    EXPECT_TRUE(failing.file.empty());
}

}  // namespace
