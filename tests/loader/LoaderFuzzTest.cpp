// Runs tens of thousands of mutated images through Load, GetExport and Free:
// the loader must neither crash, nor read past the data, nor leave memory.
// Every image has its DLL bit cleared (in the data and again in the mapped
// headers before Free), so no entry point of a mangled image is ever called:
// what runs is the loader's own code, never the image's.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "tests/loader/LoaderTestSupport.h"

using namespace loadertest;

namespace {

constexpr int kImageCount = 50000;

// Touches both texts (a fault if either is not a readable, terminated text)
// and leaves every lookup to the loader.
uint32_t __stdcall ReadingResolver(uint32_t libraryName, uint32_t functionName, uint32_t context)
{
    *reinterpret_cast<uint32_t*>(context) +=
        static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(libraryName)) +
                              std::strlen(reinterpret_cast<const char*>(functionName)));
    return 0;
}

bool Released(uint32_t base)
{
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(reinterpret_cast<void*>(base), &info, sizeof info) &&
           (info.State == MEM_FREE || reinterpret_cast<uint32_t>(info.AllocationBase) != base);
}

} // namespace

TEST_CASE("mutated images never crash the loader, are never read out of bounds, and never leak")
{
    const std::vector<uint8_t> original = ReadFixture("loader_basic.dll");
    REQUIRE(original.size() > 1024);
    ImageMutator mutator(original, 0x7A3B0C1D5EEDull);
    GuardedByteArray guarded(static_cast<uint32_t>(original.size()));
    std::vector<uint8_t> image;
    static const char* const names[] = {"Add", "ReadThroughPointers", "CallImports", "1", "5", "0",
                                        "-1",  "2147483647",          "Nowhere"};

    int loaded = 0, refusedByHeaders = 0, refusedWhenMapped = 0, freeRefused = 0;
    int exportsOutside = 0, notReleased = 0, refusedButAccepted = 0;
    uint32_t resolverBytes = 0;

    auto before = PrivateAllocations();
    for (int n = 0; n < kImageCount; ++n) {
        mutator.Next(image);
        DisarmEntry(image);
        const ByteArray* data = guarded.Assign(image);
        REQUIRE(data);
        ImageLayout layout;
        const bool accepted = ValidateImage(data->Bytes(), data->count, layout).check == ImageCheck::Accepted;

        InMemoryLibrary library;
        if (!library.Load(data, ReadingResolver, reinterpret_cast<uint32_t>(&resolverBytes))) {
            accepted ? ++refusedWhenMapped : ++refusedByHeaders;
            continue;
        }
        ++loaded;
        if (!accepted)
            ++refusedButAccepted;
        const uint32_t base = library.GetHandle();
        const uint32_t length = AllocationLength(base);
        for (const char* name : names) {
            uint32_t address = library.GetExport(name);
            if (address != 0 && (address < base || address >= base + length))
                ++exportsOutside;
        }
        uint32_t entry = library.GetEntryPoint();
        if (entry != 0 && (entry < base || entry >= base + length))
            ++exportsOutside;
        DisarmMappedEntry(base);
        if (!library.Free()) {
            // Relocations may have rewritten the mapped headers; the region is
            // then still the object's, and Free says so.
            ++freeRefused;
            CHECK(library.GetHandle() == base);
            VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
        } else if (!Released(base)) {
            ++notReleased;
        }
    }
    auto after = PrivateAllocations();

    MESSAGE("loaded " << loaded << ", refused by headers " << refusedByHeaders << ", refused when mapped "
                      << refusedWhenMapped << ", Free refused " << freeRefused);
    CHECK(exportsOutside == 0);
    CHECK(notReleased == 0);
    CHECK(refusedButAccepted == 0);
    // Resolving an import may make the system load (and allocate for) other
    // libraries; what the loader leaks would begin with the image's "MZ".
    CHECK(NewImageRegions(before, after).empty());
    // The mutations reach every stage, or the run proves little.
    CHECK(loaded > kImageCount / 20);
    CHECK(refusedByHeaders > kImageCount / 20);
    CHECK(refusedWhenMapped > kImageCount / 100);
    CHECK(resolverBytes > 0);
}
