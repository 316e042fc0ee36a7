// Unpacks gzip files through the download sink for the Python oracle. Each
// line on standard input is "<block size> <hex of the file>": the file is
// written to a fresh gzip sink in blocks of that size, then ended with an
// empty write. The answer is "ok <crc of the packed file, decimal> <hex of
// what landed on disk>" or "error <text of the first failing write>".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/download/download.h"
#include "tests/support/oracle.h"
#include "tests/support/tempfolder.h"

int main()
{
    TempFolder folder("gzip");
    std::string path = folder.file("out");
    std::string line;
    while (readRequest(line)) {
        std::vector<std::string> words = splitWords(line);
        std::string input;
        if (words.size() != 2 || !unhex(words[1], input))
            return 2;
        size_t block = strtoul(words[0].c_str(), nullptr, 10);
        if (block == 0)
            return 3;
        Reference<GzipFileSink> sink = new GzipFileSink;
        if (!sink->open(path.c_str()))
            return 4;
        string error;
        uint32_t packedCrc = 0;
        auto data = reinterpret_cast<unsigned char const*>(input.data());
        for (size_t at = 0; at < input.size() && error.empty(); at += block) {
            size_t n = input.size() - at < block ? input.size() - at : block;
            error = sink->write(data + at, unsigned(n));
        }
        if (error.empty())
            error = sink->write(nullptr, 0);
        packedCrc = sink->receivedCrc();
        sink = nullptr;
        if (!error.empty()) {
            printf("error %s\n", error.c_str());
        } else {
            FILE* f = fopen(path.c_str(), "rb");
            std::vector<unsigned char> out;
            int c;
            while (f && (c = fgetc(f)) != EOF)
                out.push_back(static_cast<unsigned char>(c));
            if (f)
                fclose(f);
            printf("ok %u %s\n", unsigned(packedCrc), hexOf(out.data(), out.size()).c_str());
        }
        fflush(stdout);
    }
    return 0;
}
