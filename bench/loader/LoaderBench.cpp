// Times InMemoryLibrary against the system loader on one realistic DLL
// (loader_bench.dll: 300 exports, 4800 relocations, imports from three system
// libraries), and splits the in-memory load into its steps. Prints figures;
// asserts nothing. Every variant is timed in turn within each round (the
// order rotating from round to round), so that a change in the machine's load
// touches all of them alike; each gets its minimum and median.
//
// The variants, each a whole load + one export lookup + unload:
//   loader       InMemoryLibrary::Load of bytes already in memory
//   loader+read  the same, the file read first (CreateFileA, GetFileSizeEx,
//                one ReadFile into a buffer of that size, allocated each time)
//   system       LoadLibraryA + GetProcAddress + FreeLibrary
//   floor        VirtualAlloc + copy of the image's bytes + VirtualFree:
//                what any loader must at least do
// The steps include what keeping the discardable sections (the relocations)
// mapped costs: their pages allocated, written and protected, less the same
// pages allocated and released untouched.
// Then the loader's throughput on mutated images (LoadWithoutEntry + Free).
// The last lines are "NAME: RATIO", one per figure, for scripts to read.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "common/Owner.h"
#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/PeImports.h"
#include "loader/SystemImports.h"
#include "tests/loader/ImageBytes.h"
#include "tests/loader/ImageMutator.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

struct Variant {
    const char* name;
    std::function<bool()> run;
    std::vector<double> samples; // seconds
    double Min() const { return MinOf(samples); }
    double Median() const { return MedianOf(samples); }
};

// The whole file as a ByteArray in a buffer of its own, as a program that
// reads a library to load it would have it: its size from the file, the
// buffer allocated and not zeroed (the read fills it), one ReadFile of
// exactly that size (no second read to find the end). Empty when it cannot be
// read whole.
ByteArrayOwner ReadWholeFile(const std::string& path)
{
    KernelHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20))
        return ByteArrayOwner();
    const auto length = static_cast<DWORD>(size.QuadPart);
    ByteArrayOwner bytes(CreateByteArray(nullptr, length));
    DWORD got = 0;
    if (!bytes || !ReadFile(file.get(), bytes.get()->Bytes(), length, &got, nullptr) || got != length)
        return ByteArrayOwner();
    return bytes;
}

// The pages of the image's discardable sections: where each lies in the image
// and in the file, and its protection.
struct DiscardableSection {
    uint32_t offset = 0; // from the first discardable section's page
    uint32_t fileStart = 0;
    uint32_t copyLength = 0;
    uint32_t mapLength = 0;
    DWORD protect = PAGE_READONLY;
};

std::vector<DiscardableSection> DiscardableSections(const ImageLayout& layout, uint32_t& pagesLength)
{
    std::vector<DiscardableSection> sections;
    uint32_t first = 0;
    pagesLength = 0;
    for (const IMAGE_SECTION_HEADER& s : layout.sections) {
        if (!(s.Characteristics & IMAGE_SCN_MEM_DISCARDABLE))
            continue;
        const SectionExtent e = ExtentOf(s, layout.lowAlignment);
        if (sections.empty())
            first = s.VirtualAddress;
        DiscardableSection d;
        d.offset = s.VirtualAddress - first;
        d.fileStart = e.fileStart;
        d.copyLength = e.copyLength;
        d.mapLength = e.mapLength;
        d.protect = (s.Characteristics & IMAGE_SCN_MEM_WRITE) ? PAGE_READWRITE : PAGE_READONLY;
        sections.push_back(d);
        pagesLength = d.offset + d.mapLength;
    }
    return sections;
}

void RunRounds(std::vector<Variant>& variants, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant& variant = variants[(k + round) % variants.size()];
            const double start = Now();
            if (!variant.run()) {
                std::fprintf(stderr, "bench_loader: %s failed\n", variant.name);
                std::exit(1);
            }
            variant.samples.push_back(Now() - start);
        }
    }
}

void PrintVariants(const std::vector<Variant>& variants)
{
    for (const Variant& v : variants)
        std::printf("  %-28s min %8.1f us   median %8.1f us\n", v.name, v.Min() * 1e6, v.Median() * 1e6);
}

const Variant& Find(const std::vector<Variant>& variants, const char* name)
{
    for (const Variant& v : variants)
        if (std::strcmp(v.name, name) == 0)
            return v;
    std::abort();
}

} // namespace

int main()
{
    const std::string path = test::BinDir() + "\\loader_bench.dll";
    const auto bytes = ReadFileBytes(path);
    if (bytes.empty()) {
        std::fprintf(stderr, "bench_loader: cannot read %s\n", path.c_str());
        return 2;
    }
    auto data = MakeByteArray(bytes);
    ImageLayout layout;
    if (ValidateImage(bytes.data(), static_cast<uint32_t>(bytes.size()), layout).check !=
        ImageCheck::Accepted) {
        std::fprintf(stderr, "bench_loader: loader_bench.dll refused\n");
        return 2;
    }
    const int rounds = 400;
    volatile uint32_t sink = 0;

    std::vector<Variant> variants = {
        {"loader",
         [&] {
             InMemoryLibrary library;
             if (!library.Load(data.get()))
                 return false;
             sink = sink + library.GetExport("Function250");
             return library.Free();
         },
         {}},
        {"loader+read",
         [&] {
             const ByteArrayOwner file = ReadWholeFile(path);
             if (!file)
                 return false;
             InMemoryLibrary library;
             if (!library.Load(file.get()))
                 return false;
             sink = sink + library.GetExport("Function250");
             return library.Free();
         },
         {}},
        {"system",
         [&] {
             HMODULE module = LoadLibraryA(path.c_str());
             if (!module)
                 return false;
             sink = sink + reinterpret_cast<uint32_t>(GetProcAddress(module, "Function250"));
             return FreeLibrary(module) != 0;
         },
         {}},
        {"floor",
         [&] {
             void* region =
                 VirtualAlloc(nullptr, layout.imageLength, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
             if (!region)
                 return false;
             std::memcpy(region, bytes.data(), std::min<size_t>(bytes.size(), layout.imageLength));
             sink = sink + *static_cast<volatile uint8_t*>(region);
             return VirtualFree(region, 0, MEM_RELEASE) != 0;
         },
         {}},
    };
    // One of each first, so that all start with the imported libraries loaded
    // and the file in the cache.
    RunRounds(variants, 1);
    for (Variant& v : variants)
        v.samples.clear();
    RunRounds(variants, rounds);

    // The in-memory load step by step, each step on its own, interleaved the same way.
    std::vector<uint8_t> image(layout.imageLength);
    std::vector<HMODULE> libraries;
    uint32_t discardableLength = 0;
    const std::vector<DiscardableSection> discardable = DiscardableSections(layout, discardableLength);
    if (discardable.empty()) {
        std::fprintf(stderr, "bench_loader: loader_bench.dll has no discardable section\n");
        return 2;
    }
    InMemoryLibrary kept;
    kept.LoadWithoutEntry(data.get());
    std::vector<Variant> steps = {
        {"read the file", [&] { return static_cast<bool>(ReadWholeFile(path)); }, {}},
        {"check the headers",
         [&] {
             ImageLayout checked;
             return ValidateImage(bytes.data(), static_cast<uint32_t>(bytes.size()), checked).check ==
                    ImageCheck::Accepted;
         },
         {}},
        {"allocate, copy, release", [&] { return variants[3].run(); }, {}},
        {"bind imports",
         [&] {
             CopyImageInto(bytes.data(), static_cast<uint32_t>(bytes.size()), layout, image.data());
             SystemImportSource source(nullptr, 0, libraries);
             const bool bound =
                 BindImportTable(image.data(), layout.imageLength,
                                 layout.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress, source)
                     .fault == ImportFault::None;
             for (HMODULE library : libraries)
                 FreeLibrary(library);
             libraries.clear();
             return bound;
         },
         {}},
        {"protect the pages",
         [&] {
             void* region =
                 VirtualAlloc(nullptr, layout.imageLength, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
             for (const ProtectionRun& run : PlanProtections(layout)) {
                 if (run.protect == PAGE_READWRITE)
                     continue;
                 DWORD previous;
                 VirtualProtect(static_cast<uint8_t*>(region) + run.begin, run.end - run.begin, run.protect,
                                &previous);
             }
             return VirtualFree(region, 0, MEM_RELEASE) != 0;
         },
         {}},
        {"GetExport(\"Function250\")",
         [&] {
             sink = sink + kept.GetExport("Function250");
             return true;
         },
         {}},
        {"discardable: write, protect",
         [&] {
             void* region =
                 VirtualAlloc(nullptr, discardableLength, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
             if (!region)
                 return false;
             for (const DiscardableSection& d : discardable) {
                 uint8_t* at = static_cast<uint8_t*>(region) + d.offset;
                 std::memcpy(at, bytes.data() + d.fileStart, d.copyLength);
                 DWORD previous;
                 if (d.protect != PAGE_READWRITE)
                     VirtualProtect(at, d.mapLength, d.protect, &previous);
             }
             return VirtualFree(region, 0, MEM_RELEASE) != 0;
         },
         {}},
        {"discardable: untouched",
         [&] {
             void* region =
                 VirtualAlloc(nullptr, discardableLength, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
             return region && VirtualFree(region, 0, MEM_RELEASE) != 0;
         },
         {}},
        {"relocate (when moved)",
         [&] {
             CopyImageInto(bytes.data(), static_cast<uint32_t>(bytes.size()), layout, image.data());
             return ApplyRelocations(image.data(), layout.imageLength, layout.HeaderEnd(),
                                     layout.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC), 0x10000)
                        .fault == RelocationFault::None;
         },
         {}},
    };
    RunRounds(steps, 1);
    for (Variant& v : steps)
        v.samples.clear();
    RunRounds(steps, rounds);

    kept.Free();
    std::printf("image: loader_bench.dll, %u bytes, %u bytes mapped; %d rounds, interleaved\n",
                static_cast<unsigned>(bytes.size()), layout.imageLength, rounds);
    std::printf("load + GetExport + unload:\n");
    PrintVariants(variants);
    std::printf("steps of the in-memory load (not relocated here: it lands at its preferred base):\n");
    PrintVariants(steps);

    const auto basic = ReadFixture("loader_basic.dll");
    ImageMutator mutator(basic, 0x7A3B0C1D5EEDull);
    GuardedByteArray guarded(static_cast<uint32_t>(basic.size()));
    std::vector<uint8_t> variant;
    const int fuzzCount = 20000;
    int loaded = 0;
    const double fuzzStart = Now();
    for (int n = 0; n < fuzzCount; ++n) {
        mutator.Next(variant);
        InMemoryLibrary library;
        if (!library.LoadWithoutEntry(guarded.Assign(variant)))
            continue;
        ++loaded;
        sink = sink + library.GetExport("Add") + library.GetExport("1");
        library.Free();
    }
    const double fuzzSeconds = Now() - fuzzStart;
    std::printf("fuzz: %d mutated images (%d loaded) in %.2f s: %.0f images/s\n", fuzzCount, loaded,
                fuzzSeconds, fuzzCount / fuzzSeconds);

    const Variant &loader = Find(variants, "loader"), &withRead = Find(variants, "loader+read"),
                  &system = Find(variants, "system"), &floor = Find(variants, "floor");
    const double discardableCost = std::max(0.0, Find(steps, "discardable: write, protect").Min() -
                                                     Find(steps, "discardable: untouched").Min());
    uint32_t discardableData = 0;
    for (const DiscardableSection& d : discardable)
        discardableData += d.copyLength;
    std::printf(
        "discardable sections kept mapped: %u pages, %u bytes of data, %.1f us of the loader's %.1f us "
        "(min)\n",
        discardableLength / kPageLength, discardableData, discardableCost * 1e6, loader.Min() * 1e6);
    std::printf("loader+read/system-min: %.2f\n", withRead.Min() / system.Min());
    std::printf("loader+read/system-median: %.2f\n", withRead.Median() / system.Median());
    std::printf("loader/system-min: %.2f\n", loader.Min() / system.Min());
    std::printf("loader/system-median: %.2f\n", loader.Median() / system.Median());
    std::printf("loader/floor-min: %.2f\n", loader.Min() / floor.Min());
    std::printf("loader/floor-median: %.2f\n", loader.Median() / floor.Median());
    std::printf("discardable/loader-min: %.2f\n", discardableCost / loader.Min());
    return sink == 1 ? 3 : 0; // keeps the work from being optimised away
}
