// The executable's resources: its icons are the drawings the windows show,
// its version information the program's version. The icon files in the
// sources (app/main/win/*.ico) are written from the drawings here: when a
// drawing changes, this test fails and leaves the new file in the build's
// bin folder, to be copied over the old one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/art.h"
#include "app/local/win/updater.h"
#include "app/version.h"
#include "qaw/gdi/icon.h"
#include "qaw/table/filterpanel.h"
#include "qaw/widget/art.h"
#include "tests/support/process.h"
#include "tests/support/source_root.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void paintFilterAdd(int size, unsigned* argb) { paintArtPixels(Art::Add, size, argb); }
void paintFilterRemove(int size, unsigned* argb) { paintArtPixels(Art::Remove, size, argb); }

// An icon file of the sources and the ICON resource it becomes.
struct IconFile {
    char const* name;  // in app/main/win
    int id;
    void (*paint)(int size, unsigned* argb);
    std::vector<int> sizes;
};

// The program icon holds the window's own sizes and the larger ones
// Explorer shows. An icon loadIcon reads holds 16 pixels under its id, 20
// and 24 under id + 2000, 32 under id + 3000.
std::vector<IconFile> const kIconFiles = {
    {"korvel.ico", kProgramIconId, paintProgramIcon, {16, 20, 24, 32, 40, 48, 64}},
    {"filter-add-16.ico", kFilterAddIcon, paintFilterAdd, {16}},
    {"filter-add-24.ico", kFilterAddIcon + 2000, paintFilterAdd, {20, 24}},
    {"filter-add-32.ico", kFilterAddIcon + 3000, paintFilterAdd, {32}},
    {"filter-remove-16.ico", kFilterRemoveIcon, paintFilterRemove, {16}},
    {"filter-remove-24.ico", kFilterRemoveIcon + 2000, paintFilterRemove, {20, 24}},
    {"filter-remove-32.ico", kFilterRemoveIcon + 3000, paintFilterRemove, {32}},
};

void put16(Bytes& out, unsigned v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

void put32(Bytes& out, unsigned v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image of an icon file: a 32-bit BMP without its file header, rows
// bottom-up, then the 1-bit mask (set where the picture is transparent).
Bytes iconImage(IconFile const& icon, int size)
{
    std::vector<unsigned> argb(size_t(size) * size);
    icon.paint(size, argb.data());
    unsigned maskRow = unsigned(size + 31) / 32 * 4;
    Bytes out;
    put32(out, 40);
    put32(out, unsigned(size));
    put32(out, unsigned(size) * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, unsigned(size) * unsigned(size) * 4 + maskRow * unsigned(size));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            put32(out, argb[size_t(y) * size + x]);
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(maskRow, 0);
        for (int x = 0; x < size; ++x)
            if (!(argb[size_t(y) * size + x] >> 24))
                row[size_t(x) / 8] |= (unsigned char)(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes iconFile(IconFile const& icon, std::vector<Bytes> const& images)
{
    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, unsigned(images.size()));
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back((unsigned char)icon.sizes[i]);
        out.push_back((unsigned char)icon.sizes[i]);
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, unsigned(images[i].size()));
        put32(out, offset);
        offset += unsigned(images[i].size());
    }
    for (Bytes const& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

std::vector<Bytes> drawnImages(IconFile const& icon)
{
    std::vector<Bytes> images;
    for (int size : icon.sizes)
        images.push_back(iconImage(icon, size));
    return images;
}

Bytes readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Resources, TheIconFilesAreTheDrawings)
{
    for (IconFile const& icon : kIconFiles) {
        Bytes drawn = iconFile(icon, drawnImages(icon));
        std::string source = sourceRoot() + "/app/main/win/" + icon.name;
        if (readFile(source) == drawn)
            continue;
        // Beside the test program, wherever it was started from: a run from
        // the sources' root must not leave copies there.
        std::string drawnFile = executableFolder() + icon.name;
        std::ofstream(drawnFile, std::ios::binary)
            .write(reinterpret_cast<char const*>(drawn.data()), std::streamsize(drawn.size()));
        ADD_FAILURE() << "the drawing of " << icon.name << " changed: copy " << drawnFile << " over "
                      << source;
    }
}

// The executable beside the tests, read as data.
class Executable : public ::testing::Test {
protected:
    void SetUp() override
    {
        module =
            LoadLibraryExW(L"korvel.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module) << "korvel.exe not built";
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }
    Bytes resource(WORD id, LPCWSTR type)
    {
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        auto const* p = static_cast<unsigned char const*>(loaded ? LockResource(loaded) : nullptr);
        return p ? Bytes(p, p + SizeofResource(module, found)) : Bytes();
    }
    HMODULE module = nullptr;
};

TEST_F(Executable, EachIconHoldsEveryImageOfItsDrawing)
{
    for (IconFile const& icon : kIconFiles) {
        SCOPED_TRACE(icon.name);
        Bytes group = resource(WORD(icon.id), RT_GROUP_ICON);
        std::vector<Bytes> images = drawnImages(icon);
        ASSERT_EQ(group.size(), 6 + 14 * images.size());
        ASSERT_EQ(group[4] | group[5] << 8, int(images.size()));
        for (size_t i = 0; i < images.size(); ++i) {
            unsigned char const* entry = group.data() + 6 + 14 * i;
            SCOPED_TRACE(icon.sizes[i]);
            EXPECT_EQ(entry[0], icon.sizes[i]);
            WORD id = WORD(entry[12] | entry[13] << 8);
            EXPECT_TRUE(resource(id, RT_ICON) == images[i]);
        }
    }
}

// The filter row's buttons find their icons, at every size a DPI asks for.
TEST_F(Executable, TheFilterButtonsIconsLoad)
{
    for (int id : {kFilterAddIcon, kFilterRemoveIcon}) {
        SCOPED_TRACE(id);
        Reference<IIcon> icon = loadIcon(module, id);
        ASSERT_TRUE(icon);
        for (int size : {16, 20, 24, 32}) {
            ICONINFO info = {};
            ASSERT_TRUE(GetIconInfo(icon->getHandle(size), &info)) << size;
            BITMAP bitmap = {};
            GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, size);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
    }
}

TEST_F(Executable, VersionInformationIsTheProgramsVersion)
{
    EXPECT_STREQ(executableVersion(string("korvel.exe")).c_str(), kOwnVersion);
    Bytes info = resource(1, RT_VERSION);
    ASSERT_GT(info.size(), 40u + 52u);
    // The fixed part after "VS_VERSION_INFO": the numbers of the version.
    auto const* fixed = reinterpret_cast<VS_FIXEDFILEINFO const*>(info.data() + 40);
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(kOwnVersion, "%u.%u", &major, &minor), 2);
    EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
}

}  // namespace
