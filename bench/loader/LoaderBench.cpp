// Times InMemoryLibrary against the system loader on the same DLL, and the
// loader's throughput on mutated images. Prints figures; asserts nothing.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/InMemoryLibrary.h"
#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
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
    const int rounds = 300;

    // One of each first, so that both start with the imported libraries loaded.
    {
        InMemoryLibrary warm;
        warm.Load(data.get());
        warm.Free();
        FreeLibrary(LoadLibraryA(path.c_str()));
    }

    uint32_t sink = 0;
    LARGE_INTEGER start = Now();
    for (int i = 0; i < rounds; ++i) {
        InMemoryLibrary library;
        if (!library.Load(data.get())) {
            std::fprintf(stderr, "bench_loader: in-memory load failed\n");
            return 1;
        }
        sink += library.GetExport("Function250");
        library.Free();
    }
    const double inMemory = Seconds(start, Now()) / rounds;

    start = Now();
    for (int i = 0; i < rounds; ++i) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) {
            std::fprintf(stderr, "bench_loader: LoadLibraryA failed\n");
            return 1;
        }
        sink += reinterpret_cast<uint32_t>(GetProcAddress(module, "Function250"));
        FreeLibrary(module);
    }
    const double system = Seconds(start, Now()) / rounds;

    std::printf("image: loader_bench.dll, %u bytes\n", static_cast<unsigned>(bytes.size()));
    std::printf("in-memory Load + GetExport + Free:                  %8.1f us\n", inMemory * 1e6);
    std::printf("system LoadLibraryA + GetProcAddress + FreeLibrary: %8.1f us\n", system * 1e6);
    std::printf("ratio in-memory / system: %.3f\n", inMemory / system);

    const auto basic = ReadFixture("loader_basic.dll");
    ImageMutator mutator(basic, 0x7A3B0C1D5EEDull);
    GuardedByteArray guarded(static_cast<uint32_t>(basic.size()));
    std::vector<uint8_t> image;
    const int fuzzCount = 20000;
    int loaded = 0;
    start = Now();
    for (int n = 0; n < fuzzCount; ++n) {
        mutator.Next(image);
        DisarmEntry(image);
        InMemoryLibrary library;
        if (!library.Load(guarded.Assign(image)))
            continue;
        ++loaded;
        sink += library.GetExport("Add") + library.GetExport("1");
        const uint32_t base = library.GetHandle();
        DisarmMappedEntry(base);
        if (!library.Free())
            VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
    }
    const double fuzzSeconds = Seconds(start, Now());
    std::printf("fuzz: %d mutated images (%d loaded) in %.2f s: %.0f images/s\n", fuzzCount, loaded,
                fuzzSeconds, fuzzCount / fuzzSeconds);
    return sink == 1 ? 3 : 0; // keeps the work from being optimised away
}
