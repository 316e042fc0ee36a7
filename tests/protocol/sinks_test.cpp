// The download sinks on disk: what lands in the file, the end of a download,
// and the bound that keeps a small packed file from filling the disk.
#include <gtest/gtest.h>

#include <string>

#include "api/download/download.h"
#include "tests/support/file_bytes.h"
#include "tests/support/tempfolder.h"

namespace {

// Pushes data through the sink in pieces of block bytes, the last one shorter when it doesn't
// divide evenly: 70000 bytes at 4096 make 17 full writes and one of 368. The first error ends the
// feed at once and is returned, so the closing empty write is then never sent. Otherwise the
// answer is that of the empty write, where a sink can still report a failure. The block must not
// be zero, or the loop would never advance.
std::string feed(DownloadSink* sink, std::string const& data, size_t block)
{
    auto p = reinterpret_cast<unsigned char const*>(data.data());
    for (size_t at = 0; at < data.size(); at += block) {
        string error = sink->write(p + at, unsigned(std::min(block, data.size() - at)));
        if (!error.empty())
            return error.c_str();
    }
    return sink->write(nullptr, 0).c_str();
}

TEST(Sinks, FileAndMemorySinksKeepTheBytes)
{
    TempFolder folder("sinks");
    std::string data(70000, 'x');
    // 13 is odd, so the pattern runs through all 256 byte values before repeating. Zero bytes and
    // line ends are among them, which a sink treating the data as text would damage.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13);
    Reference<FileSink> file = new FileSink;
    ASSERT_TRUE(file->open(folder.file("plain").c_str()));
    EXPECT_EQ(feed(file, data, 4096), "");
    EXPECT_EQ(file->bytesReceived(), data.size());
    EXPECT_EQ(readFile(folder.file("plain")), data);
    // Closed by the empty write: more data fails.
    unsigned char more = 1;
    EXPECT_EQ(std::string(file->write(&more, 1).c_str()), "could not write to disk");
    EXPECT_FALSE(file->open(folder.file("no/such/folder").c_str()));

    Reference<MemorySink> memory = new MemorySink;
    // A memory sink refuses to open a file, yet it takes data without having been opened.
    EXPECT_FALSE(memory->open("anything"));
    EXPECT_EQ(feed(memory, data, 999), "");
    EXPECT_EQ(std::string(memory->bytes.begin(), memory->bytes.end()), data);
}

TEST(Sinks, FilesStopAtTheirLimit)
{
    TempFolder folder("sinks");
    std::string zeros(1 << 20, '\0');
    std::string packed = gzipOf(zeros);
    // The packed input is far below the 65536 limit used next, so that case can fail only if the
    // unpacked bytes are what is counted.
    ASSERT_LT(packed.size(), 4096u);
    struct Case {
        bool gz;
        uint64_t limit;
        char const* error;
    } cases[] = {
        {true, 65536, "file too large"},
        {true, zeros.size(), ""},
        {false, 65536, "file too large"},
        {false, zeros.size(), ""},
    };
    for (Case const& c : cases) {
        Reference<FileSink> sink = c.gz ? new GzipFileSink : new FileSink;
        sink->setLimit(c.limit);
        ASSERT_TRUE(sink->open(folder.file("out").c_str()));
        EXPECT_EQ(feed(sink, c.gz ? packed : zeros, 1000), c.error) << c.gz << " " << c.limit;
        // After an error the sink got no empty write, so dropping its reference is the only end it
        // gets before the file is read back.
        sink = nullptr;
        std::string written = readFile(folder.file("out"));
        EXPECT_LE(written.size(), c.limit);
        if (!*c.error)
            EXPECT_EQ(written, zeros);
    }
}

// A gzip bomb stops once the file outgrows what arrived by far; text packed
// as tightly as descriptions pack goes through whole.
TEST(Sinks, GzipStopsAtItsExpansionBound)
{
    TempFolder folder("sinks");
    std::string text;
    // The counter puts a different number in each row, so the rows repeat their structure but are
    // not identical.
    for (unsigned i = 0; text.size() < (4u << 20); ++i)
        text += "{type:'map', name:'Row', path:[40," + std::to_string(i % 50) +
            "], c:[{type:'string', name:'n" + std::to_string(i) + "', id:'s1'}]},\n";
    std::string zeros(64u << 20, '\0');
    struct Case {
        // A reference, so the 64 MiB string isn't copied; both strings must outlive the table.
        std::string const& data;
        char const* error;
    } cases[] = {
        {text, ""},
        {zeros, "gzip expands too far"},
    };
    for (Case const& c : cases) {
        std::string packed = gzipOf(c.data);
        Reference<GzipFileSink> sink = new GzipFileSink;
        ASSERT_TRUE(sink->open(folder.file("out").c_str()));
        EXPECT_EQ(feed(sink, packed, 4096), c.error) << c.data.size();
        // The bound grows with the packed size plus a fixed slack. The extra output block allows
        // for the file passing the limit by up to one block before the sink stops.
        EXPECT_LE(sink->bytesWritten(),
            GzipFileSink::kMaxExpansion * packed.size() + GzipFileSink::kExpansionSlack +
                GzipFileSink::kOutputBlock);
        sink = nullptr;
        if (!*c.error)
            EXPECT_EQ(readFile(folder.file("out")), c.data);
    }
}

// What a sink wrote is summed up by its CRC-32 (zlib's): the unpacked bytes
// for a gzip file.
TEST(Sinks, FileSinksKeepTheCrcOfWhatTheyWrote)
{
    TempFolder folder("sinks");
    std::string data(50000, 'x');
    // Without the second term the pattern would repeat every 256 bytes; i / 977 shifts it by one
    // every 977 bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + i / 977);
    unsigned expected = unsigned(crc32(0, reinterpret_cast<Bytef const*>(data.data()), uInt(data.size())));
    for (bool gz : {false, true}) {
        Reference<FileSink> sink = gz ? new GzipFileSink : new FileSink;
        ASSERT_TRUE(sink->open(folder.file("out").c_str()));
        EXPECT_EQ(feed(sink, gz ? gzipOf(data) : data, 777), "");
        EXPECT_EQ(sink->writtenCrc(), expected) << gz;
        EXPECT_EQ(sink->bytesWritten(), data.size()) << gz;
    }
}

TEST(Sinks, MemorySinksAreBounded)
{
    Reference<MemorySink> memory = new MemorySink;
    std::string block(1 << 20, 'm');
    auto p = reinterpret_cast<unsigned char const*>(block.data());
    // The limit has to be a whole number of 1 MiB blocks: the loop then fills the sink exactly,
    // and the single byte after it is the first one over. The size check below shows that the
    // refused byte was not kept.
    for (size_t i = 0; i < MemorySink::kLimit / block.size(); ++i)
        ASSERT_EQ(std::string(memory->write(p, unsigned(block.size())).c_str()), "");
    EXPECT_EQ(std::string(memory->write(p, 1).c_str()), "file too large");
    EXPECT_EQ(memory->bytes.size(), MemorySink::kLimit);
}

}  // namespace
