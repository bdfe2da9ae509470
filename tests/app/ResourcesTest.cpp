// The program file's resources read back from the built exe.
#include <doctest/doctest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

#pragma pack(push, 2)
// One 14-byte entry of an RT_GROUP_ICON resource. Packing to 2 keeps bytesInRes right after the
// two WORDs, giving 4 + 4 + 4 + 2 = 14 bytes. A width of 0 means 256, and id is the RT_ICON
// resource that holds the image.
struct GroupIconEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

// Returns the resource's raw bytes, including any zero bytes, or an empty string when the resource
// is missing. LockResource points into the module, so the module must stay loaded while the data
// is read.
std::string ResourceText(HMODULE module, LPCSTR name, LPCSTR type)
{
    HRSRC info = FindResourceA(module, name, type);
    if (!info)
        return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
    return data ? std::string(data, SizeofResource(module, info)) : std::string();
}

// Looks up a string in the 080404B0 table, whose language and code page match the Translation pair
// checked below. "<missing>" tells a missing value apart from an empty one.
std::string VersionString(const std::vector<char>& block, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\080404B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "<missing>";
    // The reported length may include the terminating null; if it does, the null is dropped, so
    // the comparisons match plain literals.
    return std::string(value, length && value[length - 1] == '\0' ? length - 1 : length);
}

// A setting of the program file's manifest as the system reads it when it
// starts the program; "<none>" when the manifest has no such setting.
std::string ManifestSetting(const wchar_t* nameSpace, const wchar_t* name)
{
    // Builds an activation context from the program file's manifest resource 1, as the loader
    // does, so settings are read the way the system reads them. The 128-character value is
    // narrowed to the ANSI code page for comparison.
    const std::string path = test::ProgramPath();
    ACTCTXA description = {};
    description.cbSize = sizeof(description);
    description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    description.lpSource = path.c_str();
    description.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE context = CreateActCtxA(&description);
    if (context == INVALID_HANDLE_VALUE)
        return "<no activation context>";
    wchar_t value[128] = {};
    SIZE_T written = 0;
    // An empty answer counts as no setting.
    const bool found = QueryActCtxSettingsW(0, context, nameSpace, name, value, 128, &written) && written > 0;
    ReleaseActCtx(context);
    if (!found)
        return "<none>";
    char narrow[256] = {};
    WideCharToMultiByte(CP_ACP, 0, value, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

// Reads a 32-bit field in host order, which matches the file's little-endian fields on Windows.
// Any read past the end gives 0, which ends every loop below instead of running over the buffer.
uint32_t Read32(const std::string& image, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= image.size())
        std::memcpy(&value, image.data() + at, 4);
    return value;
}

// The names a PE file imports, as "library!function" with the library in
// lower case, from its import and delay-import tables (by ordinal: "#n").
std::vector<std::string> ImportedNames(const std::string& image)
{
    std::vector<std::string> names;
    // The DWORD at 0x3C gives the offset of the "PE\0\0" signature. The size check covers the 0x18
    // bytes of signature and file header, the 0x60 bytes that come before a PE32 optional header's
    // data directories, and 16 eight-byte directories.
    const uint32_t headers = Read32(image, 0x3C);
    if (image.size() < headers + 0x18 + 0x60 + 16 * 8 || Read32(image, headers) != 0x00004550)
        return names;
    const size_t optional = headers + 0x18;
    // The section table follows the optional header, whose size is the WORD at 0x14 past the
    // signature.
    const size_t sections = optional + (Read32(image, headers + 0x14) & 0xFFFF);
    const uint32_t sectionCount = Read32(image, headers + 4) & 0xFFFF;
    // Maps an RVA to a file offset through 40-byte section headers (address at 12, size at 8,
    // raw-data offset at 20). An unmapped RVA gives image.size(), which callers treat as not
    // found.
    auto offsetOf = [&](uint32_t rva) -> size_t {
        for (uint32_t i = 0; i < sectionCount; ++i) {
            const size_t section = sections + 40 * i;
            const uint32_t address = Read32(image, section + 12), size = Read32(image, section + 8);
            if (rva >= address && rva < address + size)
                return Read32(image, section + 20) + (rva - address);
        }
        return image.size();
    };
    // Returns the null-terminated text at an RVA; c_str guarantees a terminator even at the
    // buffer's end.
    auto textAt = [&](uint32_t rva) {
        const size_t at = offsetOf(rva);
        return at < image.size() ? std::string(image.c_str() + at) : std::string();
    };
    struct Table {
        int directory;
        size_t entryLength, nameField, thunkField;
    };
    // Import descriptors (name at 12, thunks at 0, else 16) and delay-load descriptors (name at 4, thunks at
    // 16).
    for (const Table& table : {Table{1, 20, 12, 0}, Table{13, 32, 4, 16}}) {
        const uint32_t rva = Read32(image, optional + 0x60 + 8 * table.directory);
        if (rva == 0)
            continue;
        // The descriptor list ends at the first entry whose name RVA is zero.
        for (size_t entry = offsetOf(rva); entry + table.entryLength <= image.size();
             entry += table.entryLength) {
            const uint32_t nameRva = Read32(image, entry + table.nameField);
            if (nameRva == 0)
                break;
            std::string library = textAt(nameRva);
            // Only ASCII letters are lower-cased, so "USER32.dll" and "user32.dll" compare alike.
            std::transform(library.begin(), library.end(), library.begin(), [](char c) {
                return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            });
            uint32_t thunks = Read32(image, entry + table.thunkField);
            if (thunks == 0)
                thunks = Read32(image, entry + 16);
            // Each 4-byte thunk is either an ordinal, marked by the top bit (0x80000010 gives
            // "#16"), or the RVA of a 2-byte hint followed by the name, hence the +2. A zero thunk
            // ends the list.
            for (size_t thunk = offsetOf(thunks); thunk + 4 <= image.size(); thunk += 4) {
                const uint32_t value = Read32(image, thunk);
                if (value == 0)
                    break;
                names.push_back(
                    library + "!" +
                    ((value & 0x80000000u) ? "#" + std::to_string(value & 0xFFFF) : textAt(value + 2)));
            }
        }
    }
    return names;
}

} // namespace

// A group starts with a 6-byte header whose count is at offset 4, followed by 14-byte entries, so
// eight images make 6 + 14 × 8 = 118 bytes.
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
        // Each entry's size and real bit depth is matched against the eight expected pairs; every
        // pair must be seen at least once.
        const int size = e.width == 0 ? 256 : e.width;
        std::string image = ResourceText(module, MAKEINTRESOURCEA(e.id), reinterpret_cast<LPCSTR>(RT_ICON));
        REQUIRE(image.size() == e.bytesInRes);
        // Only the 256-pixel image may be PNG. The others start with a BITMAPINFOHEADER whose
        // height is twice the width because it covers both the colour image and the mask, and
        // whose bit count is trusted over the group entry's.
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

// MAKELONG(8, 1) puts major version 1 in the high word and minor 8 in the low word; the LS word
// holds 6 and 17 the same way.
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
    // Four bytes of translation hold exactly one language/code page pair.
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

// Reads the raw manifest text. Neither a Common-Controls reference nor any dependency element may
// appear.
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

// The DPI settings are read through an activation context rather than by text search, so they must
// parse as the system reads them; the administrator request is checked again in the text.
TEST_CASE("the manifest declares per-monitor DPI awareness and still asks for administrator rights")
{
    CHECK(ManifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware") ==
          "true/pm");
    CHECK(ManifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness") ==
          "PerMonitorV2, PerMonitor");
    HMODULE module = LoadLibraryExA(test::ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(module != nullptr);
    std::string manifest = ResourceText(module, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
    FreeLibrary(module);
    CHECK(manifest.find("level=\"requireAdministrator\"") != std::string::npos);
}

TEST_CASE("neither the program nor the skin library imports a function Windows 7 lacks for DPI")
{
    // Looked up at run time instead, so that the program starts where they are missing.
    const char* const perMonitor[] = {"GetDpiForWindow",
                                      "AdjustWindowRectExForDpi",
                                      "GetSystemMetricsForDpi",
                                      "SystemParametersInfoForDpi",
                                      "SetThreadDpiAwarenessContext",
                                      "EnableNonClientDpiScaling",
                                      "GetDpiForMonitor",
                                      "GetDpiForSystem",
                                      "SetProcessDpiAwarenessContext",
                                      "SetProcessDpiAwareness"};
    // Both files are read from the build directory. The parse is shown to work by more than five
    // user32 imports, then no import may come from shcore.dll or carry a listed function name.
    for (const std::string file : {"Tamvoril.exe", "velmor.dll"}) {
        CAPTURE(file);
        const std::vector<std::string> names = ImportedNames(test::ReadFile(test::BinDir() + "\\" + file));
        // The reading works: both files import from user32.
        CHECK(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("user32.dll!", 0) == 0; }) > 5);
        for (const std::string& name : names) {
            CAPTURE(name);
            CHECK(name.rfind("shcore.dll!", 0) != 0);
            // Only the part after '!' is compared, so a listed name imported from any library
            // fails.
            for (const char* function : perMonitor)
                CHECK(name.substr(name.find('!') + 1) != std::string(function));
        }
    }
}
