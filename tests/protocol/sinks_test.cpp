// The download sinks on disk: what lands in the file, the end of a download,
// and the bound that keeps a small packed file from filling the disk.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/download/download.h"
#include "tests/support/tempfolder.h"

namespace {

std::string gzipOf(std::string const& data)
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

std::string contents(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13);
    Reference<FileSink> file = new FileSink;
    ASSERT_TRUE(file->open(folder.file("plain").c_str()));
    EXPECT_EQ(feed(file, data, 4096), "");
    EXPECT_EQ(file->bytesReceived(), data.size());
    EXPECT_EQ(contents(folder.file("plain")), data);
    // Closed by the empty write: more data fails.
    unsigned char more = 1;
    EXPECT_EQ(std::string(file->write(&more, 1).c_str()), "could not write to disk");
    EXPECT_FALSE(file->open(folder.file("no/such/folder").c_str()));

    Reference<MemorySink> memory = new MemorySink;
    EXPECT_FALSE(memory->open("anything"));
    EXPECT_EQ(feed(memory, data, 999), "");
    EXPECT_EQ(std::string(memory->bytes.begin(), memory->bytes.end()), data);
}

TEST(Sinks, FilesStopAtTheirLimit)
{
    TempFolder folder("sinks");
    std::string zeros(1 << 20, '\0');
    std::string packed = gzipOf(zeros);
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
        sink = nullptr;
        std::string written = contents(folder.file("out"));
        EXPECT_LE(written.size(), c.limit);
        if (!*c.error)
            EXPECT_EQ(written, zeros);
    }
}

}  // namespace
