// memload [--no-entry] FILE [EXPORT...]: loads a DLL file through
// InMemoryLibrary and tells what happened: where it went, its entry point and
// the asked-for exports, or precisely why the image was refused. With
// --no-entry no code of the image runs (neither TLS callbacks nor entry point).
// Exit code 0 when loaded, 1 when refused, 2 when the file cannot be read or
// the arguments are wrong.
//
// memload --compare FILE...: maps each file without its entry point and loads
// it with LoadLibraryExA(DONT_RESOLVE_DLL_REFERENCES), both away from its
// preferred base, and compares every export by name and by ordinal: forwarders
// by the address they resolve to, everything else by RVA. Imports are bound
// when they can be; when they cannot, a line says why and the image is
// compared mapped without them, as the system's is. Each file ends with
// "compare: N exports, M differ", "compare: both refuse", "compare: only the
// system loads: REASON" or "compare: only memload loads". Exit code 0 when
// every file was loaded by both without a difference or refused by both.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ByteArray.h"
#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/RefusalText.h"

namespace {

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

struct ByteArrayHolder {
    ByteArray* array;
    explicit ByteArrayHolder(const std::vector<uint8_t>& bytes)
        : array(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())))
    {
    }
    ~ByteArrayHolder() { FreeByteArray(array); }
    ByteArrayHolder(const ByteArrayHolder&) = delete;
    ByteArrayHolder& operator=(const ByteArrayHolder&) = delete;
};

int Load(const char* path, bool callEntry, int exportCount, char** exports)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        std::fprintf(stderr, "memload: cannot read %s\n", path);
        return 2;
    }
    std::printf("memload: %s (%u bytes)\n", path, static_cast<unsigned>(bytes.size()));
    ByteArrayHolder data(bytes);
    if (!data.array) {
        std::fprintf(stderr, "memload: out of memory\n");
        return 2;
    }
    InMemoryLibrary library;
    const bool loaded = callEntry ? library.Load(data.array) : library.LoadWithoutEntry(data.array);
    if (!loaded) {
        std::printf("refused: %s\n", DescribeRefusal(library.Refusal()).c_str());
        return 1;
    }
    ImageLayout layout;
    ValidateImage(bytes.data(), static_cast<uint32_t>(bytes.size()), layout);
    const uint32_t base = library.GetHandle();
    std::printf("loaded at 0x%08X (preferred 0x%08X, %s)\n", base, layout.imageBase,
                base != layout.imageBase ? "relocated" : "not relocated");
    if (uint32_t entry = library.GetEntryPoint())
        std::printf("entry point: 0x%08X%s\n", entry, callEntry ? "" : " (not called)");
    else
        std::printf("entry point: none\n");
    for (int i = 0; i < exportCount; ++i) {
        if (uint32_t address = library.GetExport(exports[i]))
            std::printf("export %s: 0x%08X\n", exports[i], address);
        else
            std::printf("export %s: not found\n", exports[i]);
    }
    std::fflush(stdout);
    library.Free();
    return 0;
}

// The base of the allocation that holds address, 0 for none.
uint32_t AllocationOf(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!address || !VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) ||
        info.State == MEM_FREE)
        return 0;
    return reinterpret_cast<uint32_t>(info.AllocationBase);
}

// Same export: both missing, both resolved elsewhere to one address, or both
// at one RVA of their own image.
bool SameExport(uint32_t ours, uint32_t ourBase, uint32_t theirs, uint32_t theirBase)
{
    if (ours == 0 || theirs == 0)
        return ours == theirs;
    const bool oursInside = AllocationOf(ours) == ourBase, theirsInside = AllocationOf(theirs) == theirBase;
    if (oursInside != theirsInside)
        return false;
    return oursInside ? ours - ourBase == theirs - theirBase : ours == theirs;
}

// What the system is doing for the comparison of one file, for the fault handler.
struct SystemCall {
    const char* step = nullptr; // "load" or "export"; null outside the system's calls
    bool memloadLoaded = false;
    std::string label; // the export being asked
    unsigned compared = 0, differ = 0;
};
SystemCall systemCall;

// Some hostile images make the system loader itself fault (in its load, or
// in GetProcAddress on a broken export table), and its fault handling then
// waits for ever. Such a fault ends the comparison of that file with its
// verdict instead; the rest of a batch goes on in a fresh process.
LONG WINAPI SystemFault(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (!systemCall.step || (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_STACK_OVERFLOW &&
                             code != EXCEPTION_ILLEGAL_INSTRUCTION && code != EXCEPTION_INT_DIVIDE_BY_ZERO))
        return EXCEPTION_CONTINUE_SEARCH;
    if (std::strcmp(systemCall.step, "load") == 0)
        std::printf("the system loader faults: exception 0x%08lX\ncompare: %s\n", code,
                    systemCall.memloadLoaded ? "only memload loads" : "both refuse");
    else
        std::printf("differ: %s: the system's GetProcAddress faults: exception 0x%08lX\n"
                    "compare: %u exports, %u differ\n",
                    systemCall.label.c_str(), code, systemCall.compared + 1, systemCall.differ + 1);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), systemCall.memloadLoaded ? 1 : 0);
    return EXCEPTION_CONTINUE_SEARCH;
}

uint32_t SystemExport(HMODULE system, const std::string& label, const char* name)
{
    systemCall.step = "export";
    systemCall.label = label;
    const uint32_t address = reinterpret_cast<uint32_t>(GetProcAddress(system, name));
    systemCall.step = nullptr;
    return address;
}

// Keeps an image's preferred base taken, so that both loaders relocate it.
struct PreferredBaseTaken {
    void* block = nullptr;
    explicit PreferredBaseTaken(const std::vector<uint8_t>& bytes)
    {
        ByteView file = {bytes.data(), bytes.size()};
        IMAGE_DOS_HEADER dos;
        DWORD imageBase;
        if (Read(file, 0, dos) && Read(file,
                                       uint64_t(static_cast<uint32_t>(dos.e_lfanew)) +
                                           offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                           offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase),
                                       imageBase))
            block = VirtualAlloc(reinterpret_cast<void*>(imageBase), 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    }
    ~PreferredBaseTaken()
    {
        if (block)
            VirtualFree(block, 0, MEM_RELEASE);
    }
    PreferredBaseTaken(const PreferredBaseTaken&) = delete;
    PreferredBaseTaken& operator=(const PreferredBaseTaken&) = delete;
};

int Compare(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        // Neither loader can load what is not there.
        std::printf("memload: cannot read %s\ncompare: both refuse\n", path);
        return 0;
    }
    std::printf("memload: %s (%u bytes)\n", path, static_cast<unsigned>(bytes.size()));
    std::fflush(stdout);
    ByteArrayHolder data(bytes);
    InMemoryLibrary library;
    HMODULE system = nullptr;
    DWORD systemError = 0;
    {
        PreferredBaseTaken taken(bytes);
        systemCall = SystemCall();
        systemCall.memloadLoaded = library.LoadWithoutEntry(data.array);
        // The system binds nothing here: an image whose imports cannot be
        // bound is compared as it maps, and the binding is reported apart.
        if (!systemCall.memloadLoaded && library.Refusal().step == LoadStep::Imports) {
            std::printf("memload cannot bind its imports: %s\n", DescribeRefusal(library.Refusal()).c_str());
            systemCall.memloadLoaded = library.LoadUnresolved(data.array);
        }
        systemCall.step = "load";
        system = LoadLibraryExA(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        systemError = system ? 0 : GetLastError();
        systemCall.step = nullptr;
    }
    const uint32_t base = library.GetHandle();
    int code = 0;
    if (!base && !system) {
        std::printf("memload refuses: %s\nthe system refuses: error %lu\ncompare: both refuse\n",
                    DescribeRefusal(library.Refusal()).c_str(), systemError);
    } else if (!base) {
        std::printf("compare: only the system loads: %s\n", DescribeRefusal(library.Refusal()).c_str());
        code = 1;
    } else if (!system) {
        std::printf("the system refuses: error %lu\ncompare: only memload loads\n", systemError);
        code = 1;
    } else {
        const uint32_t systemBase = reinterpret_cast<uint32_t>(system);
        const ExportList exports = library.Exports();
        unsigned& compared = systemCall.compared;
        unsigned& differ = systemCall.differ;
        auto check = [&](const std::string& label, uint32_t ours, uint32_t theirs) {
            ++compared;
            if (SameExport(ours, base, theirs, systemBase))
                return;
            if (++differ <= 20)
                std::printf("differ: %s: memload 0x%08X (RVA 0x%X), system 0x%08X (RVA 0x%X)\n",
                            label.c_str(), ours, ours - base, theirs, theirs - systemBase);
        };
        for (const std::string& name : exports.names) {
            const std::string label = name.empty() ? "(empty name)" : name;
            check(label, library.GetExport(name.c_str()), SystemExport(system, label, name.c_str()));
        }
        for (uint32_t k = 0; k < exports.ordinalCount; ++k) {
            const uint32_t ordinal = exports.ordinalBase + k;
            if (ordinal == 0)
                continue; // no ordinal 0 can be asked of GetProcAddress
            const std::string text = std::to_string(ordinal);
            check("#" + text, library.GetExport(text.c_str()),
                  SystemExport(system, "#" + text, MAKEINTRESOURCEA(ordinal)));
        }
        std::printf("compare: %u exports, %u differ\n", compared, differ);
        code = differ == 0 ? 0 : 1;
    }
    std::fflush(stdout);
    library.Free();
    if (system)
        FreeLibrary(system);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--compare" && argc > 2) {
        AddVectoredExceptionHandler(1, SystemFault);
        int code = 0;
        for (int i = 2; i < argc; ++i)
            code |= Compare(argv[i]);
        return code;
    }
    const bool callEntry = mode != "--no-entry";
    const int file = callEntry ? 1 : 2;
    if (argc <= file || argv[file][0] == '-') {
        std::fprintf(stderr, "usage: memload [--no-entry] FILE [EXPORT...]\n"
                             "       memload --compare FILE...\n");
        return 2;
    }
    return Load(argv[file], callEntry, argc - file - 1, argv + file + 1);
}
