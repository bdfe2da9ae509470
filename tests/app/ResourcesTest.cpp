// The program file's resources read back from the built exe.
#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

std::string ResourceText(HMODULE module, LPCSTR name, LPCSTR type)
{
    HRSRC info = FindResourceA(module, name, type);
    if (!info)
        return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
    return data ? std::string(data, SizeofResource(module, info)) : std::string();
}

std::string VersionString(const std::vector<char>& block, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\080404B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "<missing>";
    return std::string(value, length && value[length - 1] == '\0' ? length - 1 : length);
}

} // namespace

TEST_CASE("icon group DEFAULT_ICON holds the eight images")
{
    HMODULE module = LoadLibraryExA(test::ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(module != nullptr);
    std::string group = ResourceText(module, "DEFAULT_ICON", reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
    REQUIRE(group.size() >= 6);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    REQUIRE(count == 8);
    REQUIRE(group.size() == 6 + 14u * count);

    struct Expected {
        int size, bits;
    };
    const Expected expected[] = {{16, 8}, {16, 32}, {32, 8}, {32, 32}, {48, 4}, {48, 8}, {48, 32}, {256, 32}};
    std::vector<bool> seen(8, false);
    for (int i = 0; i < count; ++i) {
        GroupIconEntry e;
        std::memcpy(&e, group.data() + 6 + 14 * i, sizeof(e));
        const int size = e.width == 0 ? 256 : e.width;
        std::string image = ResourceText(module, MAKEINTRESOURCEA(e.id), reinterpret_cast<LPCSTR>(RT_ICON));
        REQUIRE(image.size() == e.bytesInRes);
        const bool png = image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        int bits = e.bitCount;
        if (!png) {
            // The image's own header says what it really is.
            BITMAPINFOHEADER header;
            std::memcpy(&header, image.data(), sizeof(header));
            CHECK(header.biWidth == size);
            CHECK(header.biHeight == 2 * size);
            bits = header.biBitCount;
        }
        CHECK(png == (size == 256));
        for (int k = 0; k < 8; ++k)
            if (expected[k].size == size && expected[k].bits == bits)
                seen[k] = true;
    }
    for (int k = 0; k < 8; ++k) {
        CAPTURE(expected[k].size);
        CAPTURE(expected[k].bits);
        CHECK(seen[k]);
    }
    FreeLibrary(module);
}

TEST_CASE("version block 1.8.6.17, Chinese (PRC) string table")
{
    const std::string path = test::ProgramPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    REQUIRE(size > 0);
    std::vector<char> block(size);
    REQUIRE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    CHECK(fixed->dwFileVersionMS == MAKELONG(8, 1));
    CHECK(fixed->dwFileVersionLS == MAKELONG(17, 6));
    CHECK(fixed->dwProductVersionMS == MAKELONG(8, 1));
    CHECK(fixed->dwProductVersionLS == MAKELONG(17, 6));
    CHECK(fixed->dwFileFlagsMask == 0);
    CHECK(fixed->dwFileFlags == 0);
    CHECK(fixed->dwFileOS == VOS__WINDOWS32);
    CHECK(fixed->dwFileType == VFT_APP);

    WORD* translation = nullptr;
    REQUIRE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                           &length));
    REQUIRE(length == 4);
    CHECK(translation[0] == 0x0804);
    CHECK(translation[1] == 0x04B0);

    CHECK(VersionString(block, "FileVersion") == "1.8.6.17");
    CHECK(VersionString(block, "ProductVersion") == "1.8.6.17");
    CHECK(VersionString(block, "ProductName") == "Tamvoril");
    CHECK(VersionString(block, "FileDescription") == "Tamvoril \xD6\xC6\xD7\xF7\xA3\xBA"
                                                     "Oskavel");
    for (const char* field : {"CompanyName", "LegalCopyright", "Comments"})
        CHECK(VersionString(block, field).find("Oskavel") != std::string::npos);
}

TEST_CASE("the manifest asks for administrator rights and no common controls 6")
{
    HMODULE module = LoadLibraryExA(test::ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(module != nullptr);
    std::string manifest = ResourceText(module, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
    FreeLibrary(module);
    CHECK(manifest.find("level=\"requireAdministrator\"") != std::string::npos);
    CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
    CHECK(manifest.find("Common-Controls") == std::string::npos);
    CHECK(manifest.find("dependency") == std::string::npos);
}
