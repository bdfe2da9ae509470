// Runs tens of thousands of structure-aware variants of real DLLs through
// LoadWithoutEntry, GetExport, Exports and Free: the loader must neither
// crash, nor read past the data, nor leave memory or libraries behind. No code
// of a mangled image is ever run: LoadWithoutEntry calls neither its TLS
// callbacks nor its entry point, and Free then calls neither either.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/RefusalText.h"
#include "tests/loader/ImageBytes.h"
#include "tests/loader/ImageMutator.h"
#include "tests/loader/ProcessCensus.h"

using namespace loadertest;

namespace {

constexpr int kVariantsPerImage = 12000;

// Touches both texts (a fault if either is not a readable, terminated text)
// and leaves every lookup to the loader.
uint32_t __stdcall ReadingResolver(uint32_t libraryName, uint32_t functionName, uint32_t context)
{
    *reinterpret_cast<uint32_t*>(context) +=
        static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(libraryName)) +
                              std::strlen(reinterpret_cast<const char*>(functionName)));
    return 0;
}

// An address an export may resolve to: inside the image, or inside a module
// that the system loaded (a forwarder's target).
bool PlausibleExport(uint32_t address, uint32_t base, uint32_t length)
{
    if (address - base < length)
        return true;
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<const char*>(address), &module) &&
           module != nullptr;
}

// The step that refused an image, and within it the check or fault.
std::string Outcome(const LoadRefusal& r)
{
    switch (r.step) {
    case LoadStep::None:
        return "loaded";
    case LoadStep::Headers:
        return "headers/" + std::to_string(static_cast<int>(r.headers.check));
    case LoadStep::Relocation:
        return "relocation/" + std::to_string(static_cast<int>(r.relocation.fault));
    case LoadStep::Imports:
        return "imports/" + std::to_string(static_cast<int>(r.imports.fault));
    default:
        return "step/" + std::to_string(static_cast<int>(r.step));
    }
}

int CountOf(const std::map<std::string, int>& outcomes, const std::string& prefix)
{
    int count = 0;
    for (const auto& outcome : outcomes)
        if (outcome.first.compare(0, prefix.size(), prefix) == 0)
            count += outcome.second;
    return count;
}

// Looks up every ordinal of the libraries the originals import. A mutated
// thunk may ask for any of them, and the system resolves some through
// forwarders to libraries it then keeps loaded (kernel32's 16-bit thunks):
// those are the system's own, made once here before the census.
void ResolveEveryOrdinal()
{
    for (const char* name : {"kernel32.dll", "kernelbase.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll"})
        if (HMODULE module = GetModuleHandleA(name))
            for (uint32_t ordinal = 1; ordinal < 0x2000; ++ordinal)
                GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

struct Original {
    std::string name;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_CASE("mutated images never crash the loader, are never read out of bounds, and leave nothing behind")
{
    const std::vector<Original> originals = {
        {"loader_basic.dll", ReadFixture("loader_basic.dll")},
        {"version.dll", ReadFileBytes(SystemPath("version.dll"))},
        {"zlib1.dll", ReadFileBytes(SystemPath("zlib1.dll"))},
    };
    static const char* const names[] = {"Add",
                                        "ReadThroughPointers",
                                        "1",
                                        "5",
                                        "0",
                                        "-1",
                                        "2147483647",
                                        "VerLanguageNameA",
                                        "GetFileVersionInfoA",
                                        "inflate",
                                        "zlibVersion",
                                        "Nowhere"};

    std::map<std::string, int> outcomes; // see Outcome
    int exportsOutside = 0, freeFailed = 0, notReleased = 0, variants = 0;
    uint32_t resolverBytes = 0;

    // Resolving imports and forwarders may make the system load other
    // libraries; each must be gone again once its image is freed or refused.
    ResolveEveryOrdinal();
    const std::set<std::string> modulesBefore = LoadedModules();
    const std::set<uint32_t> memoryBefore = PrivateAllocations();
    for (const Original& original : originals) {
        REQUIRE(original.bytes.size() > 1024);
        ImageMutator mutator(original.bytes, 0x7A3B0C1D5EEDull + original.bytes.size());
        REQUIRE(mutator.FieldCount() > 60);
        GuardedByteArray guarded(static_cast<uint32_t>(original.bytes.size()));
        ImageLayout layout;
        REQUIRE(ValidateImage(original.bytes.data(), static_cast<uint32_t>(original.bytes.size()), layout)
                    .check == ImageCheck::Accepted);
        std::vector<uint8_t> image;
        for (int n = 0; n < kVariantsPerImage; ++n, ++variants) {
            mutator.Next(image);
            const ByteArray* data = guarded.Assign(image);
            REQUIRE(data);
            // Every other variant finds its preferred base taken and must be relocated.
            void* taken = (n & 1) ? VirtualAlloc(reinterpret_cast<void*>(layout.imageBase), 0x10000,
                                                 MEM_RESERVE, PAGE_NOACCESS)
                                  : nullptr;
            InMemoryLibrary library;
            const bool loaded =
                library.LoadWithoutEntry(data, ReadingResolver, reinterpret_cast<uint32_t>(&resolverBytes));
            if (taken)
                VirtualFree(taken, 0, MEM_RELEASE);
            if (!loaded) {
                ++outcomes[Outcome(library.Refusal())];
                continue;
            }
            ++outcomes["loaded"];
            const uint32_t base = library.GetHandle();
            const uint32_t length = AllocationLength(base);
            for (const char* name : names) {
                const uint32_t address = library.GetExport(name);
                if (address != 0 && !PlausibleExport(address, base, length)) {
                    ++exportsOutside;
                    MESSAGE(original.name << " " << mutator.Description() << ": " << name);
                }
            }
            const ExportList exports = library.Exports();
            for (size_t k = 0; k < exports.names.size() && k < 8; ++k)
                if (uint32_t address = library.GetExport(exports.names[k].c_str()))
                    exportsOutside += !PlausibleExport(address, base, length);
            const uint32_t entry = library.GetEntryPoint();
            if (entry != 0 && entry - base >= length)
                ++exportsOutside;
            if (!library.Free()) {
                ++freeFailed;
                MESSAGE(original.name << " " << mutator.Description() << ": Free failed");
            } else if (!IsFree(base)) {
                ++notReleased;
            }
        }
    }
    const std::set<uint32_t> memoryAfter = PrivateAllocations();
    const std::set<std::string> modulesAfter = LoadedModules();

    std::string summary;
    for (const auto& outcome : outcomes)
        summary += "\n  " + std::to_string(outcome.second) + " " + outcome.first;
    MESSAGE(variants << " variants:" << summary);
    CHECK(exportsOutside == 0);
    CHECK(freeFailed == 0);
    CHECK(notReleased == 0);
    CHECK(NewImageRegions(memoryBefore, memoryAfter).empty());
    std::string modulesLeft, modulesGone;
    for (const std::string& name : modulesAfter)
        if (!modulesBefore.count(name))
            modulesLeft += " " + name;
    for (const std::string& name : modulesBefore)
        if (!modulesAfter.count(name))
            modulesGone += " " + name;
    CAPTURE(modulesLeft);
    CAPTURE(modulesGone);
    CHECK(modulesAfter == modulesBefore);
    CHECK_FALSE(IsLoaded("loader_target.dll"));
    // The mutations reach every stage, or the run proves little.
    CHECK(outcomes["loaded"] > variants / 20);
    CHECK(CountOf(outcomes, "headers/") > variants / 20);
    CHECK(CountOf(outcomes, "relocation/") > variants / 200);
    CHECK(CountOf(outcomes, "imports/") > variants / 200);
    CHECK(resolverBytes > 0);
}
