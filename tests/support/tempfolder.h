#pragma once
// Files a test writes stay under the build folder: a fresh folder per use,
// removed with its content when the object goes, so a run leaves nothing
// behind and depends on no system temporary folder.
#include <stdio.h>

#include <string>

class TempFolder {
public:
    // A new empty folder "<prefix>-<process>-<n>" in "test-tmp" beside the
    // test programs' folder.
    explicit TempFolder(const char* prefix = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing separator; empty if it could not be made.
    const std::string& path() const { return folder; }
    // A name inside the folder.
    std::string file(const std::string& name) const;

private:
    std::string folder;
};

// In place of tmpfile(): a new empty file opened "w+b" in a folder removed at
// exit. Null on failure.
FILE* scratchFile();
