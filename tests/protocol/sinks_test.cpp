// The download sinks on disk: what lands in the file, the end of a download,
// and the bound that keeps a small packed file from filling the disk.
#include <gtest/gtest.h>

#include <string>

#include "api/download/download.h"
#include "tests/support/file_bytes.h"
#include "tests/support/tempfolder.h"

namespace {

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
    EXPECT_EQ(readFile(folder.file("plain")), data);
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
        std::string written = readFile(folder.file("out"));
        EXPECT_LE(written.size(), c.limit);
        if (!*c.error)
            EXPECT_EQ(written, zeros);
    }
}

}  // namespace
