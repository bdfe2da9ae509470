// Loads real fixture DLLs through InMemoryLibrary and calls into them: base,
// relocation, imports, resolver, entry calls, exports, unloading, and a table
// of broken images that must be refused without leaving memory behind.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "tests/loader/LoaderTestSupport.h"

using namespace loadertest;

namespace {

constexpr uint32_t kBasicBase = 0x63500000;
constexpr uint32_t kBasicDataRva = 0x2000; // the pointer table in basic.c

using BinaryFunction = int (*)(int, int);
using NullaryFunction = int (*)();

int Call(uint32_t address) { return reinterpret_cast<NullaryFunction>(address)(); }
int Call(uint32_t address, int a, int b) { return reinterpret_cast<BinaryFunction>(address)(a, b); }

// The entry-call log kept by loader_target.dll, which the system loader loads.
template <typename F> F Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct EntryLog {
    HMODULE target = LoadLibraryA("loader_target.dll");
    void Clear() { Proc<void (*)()>(target, "ClearEntryLog")(); }
    // (module, reason) pairs in call order.
    std::vector<std::pair<unsigned, unsigned>> Calls() const
    {
        auto length = Proc<int (*)()>(target, "EntryLogLength");
        auto module = Proc<unsigned (*)(int)>(target, "EntryLogModule");
        auto reason = Proc<unsigned (*)(int)>(target, "EntryLogReason");
        std::vector<std::pair<unsigned, unsigned>> calls;
        for (int i = 0; i < length(); ++i)
            calls.emplace_back(module(i), reason(i));
        return calls;
    }
};
using Calls = std::vector<std::pair<unsigned, unsigned>>;

ImageLayout LayoutOf(const std::vector<uint8_t>& image)
{
    ImageLayout layout;
    REQUIRE(ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout).check ==
            ImageCheck::Accepted);
    return layout;
}

uint32_t NtOffset(const std::vector<uint8_t>& image) { return GetU32(image, 60); }

uint32_t SectionField(const std::vector<uint8_t>& image, uint32_t section, uint32_t field)
{
    return NtOffset(image) + kNtHeadersLength + kSectionHeaderLength * section + field;
}

uint32_t FileOffset(const std::vector<uint8_t>& image, uint32_t rva)
{
    int64_t offset = FileOffsetOfRva(image, rva);
    REQUIRE(offset >= 0);
    return static_cast<uint32_t>(offset);
}

// File offset of import descriptor d's field at fieldOffset.
uint32_t DescriptorField(const std::vector<uint8_t>& image, uint32_t d, uint32_t fieldOffset)
{
    return FileOffset(image, LayoutOf(image).imports.rva + kImportDescriptorLength * d + fieldOffset);
}

// File offset of the k-th import address table entry of descriptor d.
uint32_t ThunkOffset(const std::vector<uint8_t>& image, uint32_t d, uint32_t k)
{
    return FileOffset(image, GetU32(image, DescriptorField(image, d, 16)) + 4 * k);
}

void ReplaceText(std::vector<uint8_t>& image, const std::string& from, const std::string& to)
{
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    REQUIRE(at != image.end());
    std::copy(to.begin(), to.end(), at);
}

// No allocation of its own starts at address. (Wine keeps some ranges in a big
// reservation of its own, so a released range need not read MEM_FREE.)
bool IsFree(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) &&
           (info.State == MEM_FREE || reinterpret_cast<uint32_t>(info.AllocationBase) != address);
}

// Keeps the basic fixture's preferred base taken while it lives.
struct OccupiedBase {
    void* block = VirtualAlloc(reinterpret_cast<void*>(kBasicBase), 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    ~OccupiedBase() { VirtualFree(block, 0, MEM_RELEASE); }
};

} // namespace

TEST_CASE("an image loads at its preferred base and answers by name and by ordinal")
{
    EntryLog log;
    log.Clear();
    auto image = ReadFixture("loader_basic.dll");
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const uint32_t base = library.GetHandle();
    CHECK(base == kBasicBase);
    CHECK(log.Calls() == Calls{{0u, 1u}});
    CHECK(library.GetEntryPoint() == base + LayoutOf(image).entryRva);

    CHECK(Call(library.GetExport("Add"), 2, 3) == 5);
    CHECK(Call(library.GetExport("Multiply"), 4, 5) == 20);
    CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
    CHECK(Call(library.GetExport("CallImports")) == 1031);
    CHECK(library.GetExport("1") == library.GetExport("Add"));
    CHECK(Call(library.GetExport("5")) == 0x5EC2E7);

    struct Miss {
        const char* name;
        const char* why;
    };
    for (const Miss& miss :
         {Miss{"add", "names are case-sensitive"}, Miss{"Hidden", "exported by ordinal only"},
          Miss{"0", "ordinal below Base"}, Miss{"6", "index equal to NumberOfFunctions"},
          Miss{"01", "not canonical, so searched as a name"}, Miss{"-1", "negative ordinal"},
          Miss{"Nowhere", "no such name"}, Miss{"", "empty name"}}) {
        CAPTURE(std::string(miss.why));
        CHECK(library.GetExport(miss.name) == 0);
    }

    CHECK(library.Free());
    CHECK(log.Calls() == Calls{{0u, 1u}, {0u, 0u}});
    CHECK(library.GetHandle() == 0);
    CHECK(IsFree(base));
    CHECK(library.GetExport("Add") == 0);
    CHECK(library.GetEntryPoint() == 0);
    CHECK(library.Free());
    CHECK(log.Calls().size() == 2);
}

TEST_CASE("an image whose preferred base is taken is relocated; without a relocation directory it is not")
{
    auto image = ReadFixture("loader_basic.dll");
    const uint32_t fileValue = GetU32(image, FileOffset(image, kBasicDataRva)); // &values[0]
    REQUIRE((fileValue & 0xFFFF0000u) == kBasicBase);

    for (bool withRelocations : {true, false}) {
        CAPTURE(withRelocations);
        auto edited = image;
        if (!withRelocations) {
            PutU32(edited, NtOffset(edited) + kNtRelocationDirectoryOffset + 4, 0);
            // Its unrelocated code must not run: no entry call.
            PutU32(edited, NtOffset(edited) + kNtEntryPointOffset, 0);
        }
        OccupiedBase occupied;
        REQUIRE(occupied.block);
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        const uint32_t base = library.GetHandle();
        CHECK(base != kBasicBase);
        uint32_t mapped;
        std::memcpy(&mapped, reinterpret_cast<void*>(base + kBasicDataRva), 4);
        if (withRelocations) {
            CHECK(mapped == fileValue + (base - kBasicBase));
            CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
            CHECK(Call(library.GetExport("CallImports")) == 1031);
        } else {
            CHECK(mapped == fileValue);
        }
        CHECK(library.Free());
    }
}

TEST_CASE("a refusing entry point sees attach then detach with module handle 0, and nothing stays mapped")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_refuse.dll"));
    InMemoryLibrary library;
    auto before = PrivateAllocations();
    CHECK_FALSE(library.Load(data.get()));
    auto after = PrivateAllocations();
    CHECK(library.GetHandle() == 0);
    CHECK(log.Calls() == Calls{{0u, 1u}, {0u, 0u}});
    CHECK(NewAllocations(before, after).empty());
    CHECK(IsFree(0x63600000));
}

TEST_CASE("a DLL whose entry point is 0 loads without an entry call")
{
    EntryLog log;
    log.Clear();
    auto image = ReadFixture("loader_basic.dll");
    PutU32(image, NtOffset(image) + kNtEntryPointOffset, 0);
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    CHECK(library.GetEntryPoint() == 0);
    CHECK(Call(library.GetExport("Add"), 40, 2) == 42);
    CHECK(library.Free());
    CHECK(log.Calls().empty());
}

namespace {

struct ResolverLog {
    uint32_t context = 0;
    std::vector<std::string> asked; // "library!name"
};

int RedirectedTriple(int x) { return 100 * x; }

uint32_t __stdcall RecordingResolver(uint32_t libraryName, uint32_t functionName, uint32_t context)
{
    auto* log = reinterpret_cast<ResolverLog*>(context);
    std::string library = reinterpret_cast<const char*>(libraryName);
    std::string function = reinterpret_cast<const char*>(functionName);
    log->asked.push_back(library + "!" + function);
    return function == "Triple" ? reinterpret_cast<uint32_t>(&RedirectedTriple) : 0;
}

} // namespace

TEST_CASE("the resolver is asked first, sees ordinals as decimal text, and can redirect an import")
{
    ResolverLog resolverLog;
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get(), RecordingResolver, reinterpret_cast<uint32_t>(&resolverLog)));
    std::vector<std::string> expected = {"KERNEL32.dll!GetCurrentProcessId", "loader_target.dll!RecordEntry",
                                         "loader_target.dll!Triple", "loader_target.dll!7"};
    CHECK(resolverLog.asked == expected);
    // Twice(5) from the library by ordinal, Triple(7) redirected to 100 * 7.
    CHECK(Call(library.GetExport("CallImports")) == 10 + 700 + 1000);
    CHECK(library.Free());
}

TEST_CASE("Load on a loaded object frees the first image before it maps the second")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    REQUIRE(library.Load(data.get()));
    // Same preferred base again: the first region was gone before the second was made.
    CHECK(library.GetHandle() == kBasicBase);
    CHECK(log.Calls() == Calls{{0u, 1u}, {0u, 0u}, {0u, 1u}});

    auto broken = MakeByteArray(std::vector<uint8_t>(63, 0));
    CHECK_FALSE(library.Load(broken.get()));
    CHECK(library.GetHandle() == 0);
    CHECK(IsFree(kBasicBase));
}

TEST_CASE("copies share one mapping; destroying an object leaves the image mapped")
{
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    {
        InMemoryLibrary* copy = library.Copy();
        CHECK(copy->GetHandle() == library.GetHandle());
        CHECK(copy->GetExport("Add") == library.GetExport("Add"));
        delete copy;
    }
    CHECK(Call(library.GetExport("Add"), 1, 1) == 2);
    CHECK(library.Free());

    uint32_t base = 0;
    {
        InMemoryLibrary scoped;
        REQUIRE(scoped.Load(data.get()));
        base = scoped.GetHandle();
    }
    CHECK_FALSE(IsFree(base));
    VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
}

TEST_CASE("an empty object answers 0 and frees trivially")
{
    InMemoryLibrary library;
    CHECK(library.GetHandle() == 0);
    CHECK(library.GetExport("Add") == 0);
    CHECK(library.GetEntryPoint() == 0);
    CHECK(library.Free());
    CHECK_FALSE(library.Load(nullptr));
}

TEST_CASE("odd but sound images load")
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    };
    const Case cases[] = {
        {"SectionAlignment 0 counts as 1",
         [](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtSectionAlignmentOffset, 0); }},
        {"SizeOfImage too small: the sections enlarge the region",
         [](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtSizeOfImageOffset, 0x1000); }},
        {"a relocation block of SizeOfBlock 0 ends the walk",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, LayoutOf(i).relocations.rva) + 4, 0); }},
        {"a relocation block of SizeOfBlock 7 ends the walk",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, LayoutOf(i).relocations.rva) + 4, 7); }},
    };
    auto image = ReadFixture("loader_basic.dll");
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        c.edit(edited);
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        CHECK(library.GetHandle() == kBasicBase);
        CHECK(Call(library.GetExport("Add"), 20, 22) == 42);
        CHECK(Call(library.GetExport("CallImports")) == 1031);
        CHECK(library.Free());
    }
}

TEST_CASE("broken images are refused, their entry is never called, and no memory stays reserved")
{
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    const uint32_t outside = 0x7FFFFF00;
    const Case cases[] = {
        {"63 bytes", [](std::vector<uint8_t>& i) { i.resize(63); }},
        {"64 bytes starting with MZ", [](std::vector<uint8_t>& i) { i.resize(64); }},
        {"e_magic", [](std::vector<uint8_t>& i) { i[1] = 'Y'; }},
        {"e_lfanew huge", [](std::vector<uint8_t>& i) { PutU32(i, 60, 0xFFFFFFF0u); }},
        {"NT headers one byte short",
         [](std::vector<uint8_t>& i) { PutU32(i, 60, static_cast<uint32_t>(i.size()) - 247); }},
        {"NT signature", [](std::vector<uint8_t>& i) { i[NtOffset(i) + 2] = 1; }},
        {"not an executable image",
         [](std::vector<uint8_t>& i) { i[NtOffset(i) + kNtCharacteristicsOffset] &= ~kFileExecutableImage; }},
        {"NumberOfSections huge", [](std::vector<uint8_t>& i) { PutU16(i, NtOffset(i) + 6, 0xFFFF); }},
        {"raw data past the end",
         [](std::vector<uint8_t>& i) {
             PutU32(i, SectionField(i, 1, 20), static_cast<uint32_t>(i.size()) - 4);
         }},
        {"raw data end overflows 32 bits",
         [](std::vector<uint8_t>& i) { PutU32(i, SectionField(i, 1, 20), 0xFFFFFF00u); }},
        {"SizeOfImage 0 and no sections",
         [](std::vector<uint8_t>& i) {
             PutU32(i, NtOffset(i) + kNtSizeOfImageOffset, 0);
             PutU16(i, NtOffset(i) + 6, 0);
         }},
        {"SizeOfImage absurd",
         [](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtSizeOfImageOffset, 0x7FFFFFFF); }},
        {"VirtualSize absurd",
         [](std::vector<uint8_t>& i) { PutU32(i, SectionField(i, 0, 8), 0xFFFFF000u); }},
        {"VirtualAddress + size overflows 32 bits",
         [](std::vector<uint8_t>& i) { PutU32(i, SectionField(i, 0, 12), 0xFFFFF000u); }},
        {"entry point outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtEntryPointOffset, 0x00FFFFFF); }},
        {"relocation directory outside the image",
         [outside](std::vector<uint8_t>& i) {
             PutU32(i, NtOffset(i) + kNtRelocationDirectoryOffset, outside);
         }},
        {"relocation target outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, LayoutOf(i).relocations.rva), 0x7FFFF000); }},
        {"relocation block longer than the directory",
         [](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtRelocationDirectoryOffset + 4, 10); }},
        {"relocation block runs past the image",
         [](std::vector<uint8_t>& i) {
             PutU32(i, FileOffset(i, LayoutOf(i).relocations.rva) + 4, 0x7FFFFFF0);
             PutU32(i, NtOffset(i) + kNtRelocationDirectoryOffset + 4, 0x7FFFFFFF);
         }},
        {"import descriptor outside the image",
         [outside](std::vector<uint8_t>& i) { PutU32(i, NtOffset(i) + kNtImportDirectoryOffset, outside); }},
        {"library name outside the image",
         [outside](std::vector<uint8_t>& i) { PutU32(i, DescriptorField(i, 1, 12), outside); }},
        {"import address table outside the image",
         [outside](std::vector<uint8_t>& i) { PutU32(i, DescriptorField(i, 1, 16), outside); }},
        {"imported name outside the image",
         [outside](std::vector<uint8_t>& i) { PutU32(i, ThunkOffset(i, 1, 1), outside); }},
        {"imported library missing",
         [](std::vector<uint8_t>& i) { ReplaceText(i, "loader_target", "loader_targex"); }},
        {"imported name missing", [](std::vector<uint8_t>& i) { ReplaceText(i, "Triple", "Tripla"); }},
        {"imported ordinal missing",
         [](std::vector<uint8_t>& i) { PutU32(i, ThunkOffset(i, 1, 2), 0x80000063u); }},
    };

    EntryLog log;
    auto image = ReadFixture("loader_basic.dll");
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        c.edit(edited);
        auto data = MakeByteArray(edited);
        log.Clear();
        InMemoryLibrary library;
        auto before = PrivateAllocations();
        bool loaded = library.Load(data.get());
        auto after = PrivateAllocations();
        CHECK_FALSE(loaded);
        CHECK(library.GetHandle() == 0);
        CHECK(NewAllocations(before, after).empty());
        CHECK(IsFree(kBasicBase));
        CHECK(log.Calls().empty());
    }
}

TEST_CASE("broken export tables give 0 and are never read out of bounds")
{
    using Edit = std::function<void(std::vector<uint8_t>&, uint32_t directory)>;
    struct Case {
        const char* what;
        Edit edit;
        bool nameFound;    // "Add"
        bool ordinalFound; // "1"
    };
    const uint32_t outside = 0x7FFFFF00;
    const Case cases[] = {
        {"export directory outside the image",
         [outside](std::vector<uint8_t>& i, uint32_t) {
             PutU32(i, NtOffset(i) + kNtExportDirectoryOffset, outside);
         },
         false, false},
        {"export directory straddles the image end",
         [](std::vector<uint8_t>& i, uint32_t) { PutU32(i, NtOffset(i) + kNtExportDirectoryOffset, 0x7FF0); },
         false, false},
        {"address table outside",
         [outside](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + 28, outside); }, false, false},
        {"name table outside", [outside](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + 32, outside); },
         false, true},
        {"name-ordinal table outside",
         [outside](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + 36, outside); }, false, true},
        {"NumberOfNames huge", [](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + 24, 0xFFFFFFFFu); },
         true, true},
        {"NumberOfFunctions huge and the address table at the image end",
         [](std::vector<uint8_t>& i, uint32_t d) {
             PutU32(i, d + 20, 0xFFFFFFFFu);
             PutU32(i, d + 28, 0x7FFC);
         },
         false, false},
        {"first name pointer outside",
         [outside](std::vector<uint8_t>& i, uint32_t d) {
             PutU32(i, FileOffset(i, GetU32(i, d + 32)), outside);
         },
         false, true},
        {"function RVA outside the image",
         [outside](std::vector<uint8_t>& i, uint32_t d) {
             PutU32(i, FileOffset(i, GetU32(i, d + 28)), outside);
         },
         false, false},
        {"name-ordinal index equal to NumberOfFunctions",
         [](std::vector<uint8_t>& i, uint32_t d) { PutU16(i, FileOffset(i, GetU32(i, d + 36)), 5); }, false,
         true},
    };
    auto image = ReadFixture("loader_basic.dll");
    REQUIRE(LayoutOf(image).imageLength == 0x8000);
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        c.edit(edited, FileOffset(edited, LayoutOf(edited).exports.rva));
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        CHECK((library.GetExport("Add") != 0) == c.nameFound);
        CHECK((library.GetExport("1") != 0) == c.ordinalFound);
        CHECK(library.GetExport("Nowhere") == 0);
        CHECK(library.Free());
    }
}

TEST_CASE("a system DLL from the prefix's system32 loads in memory and its exports work")
{
    char folder[MAX_PATH] = {};
    REQUIRE(GetSystemDirectoryA(folder, MAX_PATH) > 0);
    auto image = ReadFileBytes(std::string(folder) + "\\shlwapi.dll");
    REQUIRE(image.size() > 4096);
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    using StrToIntFunction = int(WINAPI*)(const char*);
    using PathFindFileNameFunction = char*(WINAPI*)(const char*);
    const uint32_t strToIntAddress = library.GetExport("StrToIntA");
    const uint32_t findFileNameAddress = library.GetExport("PathFindFileNameA");
    REQUIRE(strToIntAddress != 0);
    REQUIRE(findFileNameAddress != 0);
    auto strToInt = reinterpret_cast<StrToIntFunction>(strToIntAddress);
    auto findFileName = reinterpret_cast<PathFindFileNameFunction>(findFileNameAddress);
    CHECK(strToInt("12345") == 12345);
    const char path[] = "C:\\folder\\file.txt";
    CHECK(findFileName(path) == path + 10);
    // Not the system's copy: the in-memory one is a region of its own.
    CHECK(reinterpret_cast<HMODULE>(library.GetHandle()) != GetModuleHandleA("shlwapi.dll"));
    CHECK(library.Free());
}
