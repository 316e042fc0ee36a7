#include "tests/support/tempfolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tests/support/process.h"

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix)
{
    std::error_code error;
    fs::path base = fs::path(executableFolder()) / ".." / "test-tmp";
    fs::create_directories(base, error);
    static unsigned next = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate =
            base / (std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(next++));
        // A leftover of an earlier process with the same id is not reused.
        if (fs::create_directory(candidate, error) && !error) {
            folder = candidate.lexically_normal().string();
            return;
        }
    }
}

TempFolder::~TempFolder()
{
    if (folder.empty())
        return;
    std::error_code error;
    fs::remove_all(fs::path(folder), error);
}

std::string TempFolder::file(const std::string& name) const { return (fs::path(folder) / name).string(); }

FILE* scratchFile()
{
    static TempFolder scratch("scratch");
    static unsigned next = 0;
    if (scratch.path().empty())
        return nullptr;
    return fopen(scratch.file("f" + std::to_string(next++)).c_str(), "w+b");
}
