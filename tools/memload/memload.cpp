// memload [--no-entry] FILE [EXPORT...]: loads a DLL file through
// InMemoryLibrary and tells what happened: where it went, its entry point and
// the asked-for exports, or precisely why the image was refused. With
// --no-entry no code of the image runs (neither TLS callbacks nor entry point).
// Exit code 0 when loaded, 1 when refused, 2 when the file cannot be read or
// the arguments are wrong. File names may be in any script: the arguments
// come in UTF-16, and go out in UTF-8.
//
// memload --compare FILE...: maps each file without its entry point and loads
// it with LoadLibraryExW(DONT_RESOLVE_DLL_REFERENCES) in a child process, both
// away from its preferred base, and compares every export that either export
// directory lists, by name and by ordinal: forwarders by the address they
// resolve to, everything else by RVA; a name only one side lists differs.
// Imports are bound when they can be; when they cannot, a line says why and
// the image is compared mapped without them, as the system's is. Each file
// ends with "compare: N exports, M differ", "compare: both refuse", "compare:
// only the system loads: REASON" or "compare: only memload loads", also when
// the system faults on it (a line says so). Exit code 0 when every file was
// loaded by both without a difference or refused by both.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ByteArray.h"
#include "common/Owner.h"
#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/RefusalText.h"
#include "loader/SystemImports.h"

namespace {

bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>& bytes)
{
    KernelHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    return true;
}

std::string Utf8(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], length, nullptr,
                            nullptr);
    return utf8;
}

int Load(const wchar_t* path, bool callEntry, int exportCount, wchar_t** exports)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        std::fprintf(stderr, "memload: cannot read %s\n", Utf8(path).c_str());
        return 2;
    }
    std::printf("memload: %s (%u bytes)\n", Utf8(path).c_str(), static_cast<unsigned>(bytes.size()));
    ByteArrayOwner data(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (!data) {
        std::fprintf(stderr, "memload: out of memory\n");
        return 2;
    }
    InMemoryLibrary library;
    const bool loaded = callEntry ? library.Load(data.get()) : library.LoadWithoutEntry(data.get());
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
        const std::string name = Utf8(exports[i]);
        if (uint32_t address = library.GetExport(name.c_str()))
            std::printf("export %s: 0x%08X\n", name.c_str(), address);
        else
            std::printf("export %s: not found\n", name.c_str());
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

// Where an export's address lies, in terms that mean the same in two
// processes: nowhere (0), an RVA of the image compared, an offset into a
// library by its file name, or an address of neither.
std::string PlaceOf(uint32_t address, uint32_t imageBase)
{
    char text[MAX_PATH + 40];
    if (address == 0)
        return "none";
    if (AllocationOf(address) == imageBase) {
        std::snprintf(text, sizeof text, "rva 0x%X", address - imageBase);
        return text;
    }
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const char*>(address), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        const char* slash = std::strrchr(path, '\\');
        std::string name = slash ? slash + 1 : path;
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        std::snprintf(text, sizeof text, "in 0x%X %s", address - reinterpret_cast<uint32_t>(module),
                      name.c_str());
        return text;
    }
    std::snprintf(text, sizeof text, "at 0x%08X", address);
    return text;
}

// Keeps an image's preferred base taken while the result lives, so that both
// loaders relocate it.
VirtualRegion TakePreferredBase(const std::vector<uint8_t>& bytes)
{
    ByteView file = {bytes.data(), bytes.size()};
    IMAGE_DOS_HEADER dos;
    DWORD imageBase;
    if (!Read(file, 0, dos) ||
        !Read(file,
              uint64_t(static_cast<uint32_t>(dos.e_lfanew)) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                  offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase),
              imageBase))
        return VirtualRegion();
    return VirtualRegion(
        VirtualAlloc(reinterpret_cast<void*>(imageBase), 0x10000, MEM_RESERVE, PAGE_NOACCESS));
}

// ---------------------------------------------------------------------------
// The system's side of a comparison runs in a child process,
// "memload --system-side PROGRESS FILE...": some hostile images make the
// system loader fault (in its load, or in GetProcAddress on a broken export
// table or a circle of forwarders), and its fault handling then waits for
// ever or ends the process. The child loads each file with
// LoadLibraryExW(DONT_RESOLVE_DLL_REFERENCES), walks the export directory of
// what the system mapped, asks GetProcAddress for each name and ordinal, and
// writes per file:
//   loaded BASE | refused ERROR
//   name HEX...            (each name, its bytes in hex, in table order)
//   ordinals BASE COUNT
//   answer ADDRESS PLACE   (for each name, then each ordinal but 0)
//   end
// Before each of its system calls it notes in shared memory (PROGRESS, an
// inherited file mapping) which file and which step it is at, so that when
// it ends, the parent knows where; a fault during such a call ends it at
// once with the fault's code as exit code.

enum SystemStep : LONG { kStepNone, kStepLoad, kStepLookup };

struct SystemProgress {
    LONG file;
    LONG step;
    LONG label; // of the lookup: names first, then ordinals
};

SystemProgress* childProgress = nullptr;

LONG WINAPI SystemFault(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (!childProgress || childProgress->step == kStepNone ||
        (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_STACK_OVERFLOW &&
         code != EXCEPTION_ILLEGAL_INSTRUCTION && code != EXCEPTION_INT_DIVIDE_BY_ZERO))
        return EXCEPTION_CONTINUE_SEARCH;
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string Unhex(const std::string& text)
{
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(value(text[i]) * 16 + value(text[i + 1]));
    return bytes;
}

// The ordinals a list covers that GetProcAddress can be asked for (not 0).
std::vector<uint32_t> OrdinalsOf(uint32_t base, uint32_t count)
{
    std::vector<uint32_t> ordinals;
    for (uint32_t k = 0; k < count; ++k)
        if (base + k != 0)
            ordinals.push_back(base + k);
    return ordinals;
}

void WriteOut(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

// Writes the system's account of one file.
void WriteSystemSide(const wchar_t* path, LONG file)
{
    char line[MAX_PATH + 64];
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes);
    childProgress->file = file;
    childProgress->step = kStepLoad;
    HMODULE system = nullptr;
    DWORD error = 0;
    {
        const VirtualRegion taken = TakePreferredBase(bytes);
        system = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        error = system ? 0 : GetLastError();
    }
    childProgress->step = kStepNone;
    if (!system) {
        std::snprintf(line, sizeof line, "refused %lu\nend\n", error);
        WriteOut(line);
        return;
    }
    const uint32_t base = reinterpret_cast<uint32_t>(system);
    std::snprintf(line, sizeof line, "loaded 0x%08X\n", base);
    std::string text = line;
    std::vector<ByteRange> holes;
    ByteView view;
    IMAGE_DATA_DIRECTORY exports = {};
    const ExportList list =
        ViewLoadedLibrary(system, holes, view, exports) ? ListExports(view, exports) : ExportList();
    for (const std::string& name : list.names)
        text += "name " + Hex(name) + "\n";
    std::snprintf(line, sizeof line, "ordinals %u %u\n", list.ordinalBase, list.ordinalCount);
    text += line;
    // What is known goes out before the lookups, and the answers in groups,
    // so that a lookup that ends the child loses few of those before it.
    WriteOut(text);
    text.clear();
    LONG label = 0;
    auto answer = [&](const char* asked) {
        childProgress->label = label++;
        childProgress->step = kStepLookup;
        const auto address = reinterpret_cast<uint32_t>(GetProcAddress(system, asked));
        childProgress->step = kStepNone;
        std::snprintf(line, sizeof line, "answer 0x%08X ", address);
        text += line + PlaceOf(address, base) + "\n";
        if (label % 64 == 0) {
            WriteOut(text);
            text.clear();
        }
    };
    for (const std::string& name : list.names)
        answer(name.c_str());
    for (uint32_t ordinal : OrdinalsOf(list.ordinalBase, list.ordinalCount))
        answer(MAKEINTRESOURCEA(ordinal));
    text += "end\n";
    // Written before the library is freed: what is known is kept whatever happens then.
    WriteOut(text);
    FreeLibrary(system);
}

int SystemSide(const wchar_t* progressHandle, int count, wchar_t** paths)
{
    KernelHandle mapping(reinterpret_cast<HANDLE>(std::wcstoul(progressHandle, nullptr, 10)));
    MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(SystemProgress)));
    if (!view)
        return 2;
    childProgress = static_cast<SystemProgress*>(view.get());
    // A fault ends the child quietly: no dialog, no debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    AddVectoredExceptionHandler(1, SystemFault);
    for (int i = 0; i < count; ++i)
        WriteSystemSide(paths[i], i);
    childProgress = nullptr;
    return 0;
}

// What the system did with one file.
struct SystemAccount {
    bool finished = false; // false: the child ended in the middle (exitCode, step, label)
    DWORD exitCode = 0;
    LONG step = kStepNone;
    LONG label = 0;
    bool loaded = false;
    DWORD error = 0;
    uint32_t base = 0;
    std::vector<std::string> names;
    uint32_t ordinalBase = 0, ordinalCount = 0;
    std::vector<std::pair<uint32_t, std::string>> answers; // address and place, in asking order
};

// The child processes of one comparison: one for all the files, and a new
// one for the files after a file on which the last one ended.
class SystemSideChildren final {
public:
    explicit SystemSideChildren(const std::vector<const wchar_t*>& paths) : paths_(paths) {}
    SystemSideChildren(const SystemSideChildren&) = delete;
    SystemSideChildren& operator=(const SystemSideChildren&) = delete;
    ~SystemSideChildren() { End(); }
    // The account of file index, which must follow the one asked for before.
    SystemAccount Next(size_t index);

private:
    bool Start(size_t first);
    bool ReadLine(std::string& line);
    void End();

    std::vector<const wchar_t*> paths_;
    size_t first_ = 0; // the running child's first file
    KernelHandle process_, output_, mapping_;
    MappedView view_;
    std::string pending_;
};

bool SystemSideChildren::Start(size_t first)
{
    End();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                      sizeof(SystemProgress), nullptr));
    if (!mapping_)
        return false;
    view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, sizeof(SystemProgress)));
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!view_ || !CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    output_.reset(readEnd);
    KernelHandle writer(writeEnd);
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    *static_cast<SystemProgress*>(view_.get()) = SystemProgress{-1, kStepNone, 0};

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --system-side " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(mapping_.get()));
    for (size_t i = first; i < paths_.size(); ++i)
        command += L" \"" + std::wstring(paths_[i]) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writer.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return false;
    process_.reset(info.hProcess);
    KernelHandle thread(info.hThread);
    first_ = first;
    pending_.clear();
    return true;
}

void SystemSideChildren::End()
{
    // Without a reader a child still writing ends at once.
    output_.reset();
    if (process_)
        WaitForSingleObject(process_.get(), INFINITE);
    process_.reset();
    view_.reset();
    mapping_.reset();
}

bool SystemSideChildren::ReadLine(std::string& line)
{
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[65536];
        DWORD got = 0;
        if (!output_ || !ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) || got == 0)
            return false;
        pending_.append(buffer, got);
    }
}

SystemAccount SystemSideChildren::Next(size_t index)
{
    SystemAccount account;
    // At most twice: a child may end between two files, after the one before.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!process_ && !Start(index)) {
            account.exitCode = GetLastError();
            return account;
        }
        std::string line;
        bool begun = false;
        while (ReadLine(line)) {
            begun = true;
            unsigned a = 0, b = 0;
            if (line == "end") {
                account.finished = true;
                return account;
            }
            if (std::sscanf(line.c_str(), "loaded 0x%X", &a) == 1) {
                account.loaded = true;
                account.base = a;
            } else if (std::sscanf(line.c_str(), "refused %u", &a) == 1) {
                account.error = a;
            } else if (line.compare(0, 5, "name ") == 0) {
                account.names.push_back(Unhex(line.substr(5)));
            } else if (std::sscanf(line.c_str(), "ordinals %u %u", &a, &b) == 2) {
                account.ordinalBase = a;
                account.ordinalCount = b;
            } else if (line.compare(0, 7, "answer ") == 0) {
                const size_t space = line.find(' ', 7);
                account.answers.emplace_back(std::strtoul(line.c_str() + 7, nullptr, 16),
                                             space == std::string::npos ? "" : line.substr(space + 1));
            }
        }
        // The child has ended: where?
        const SystemProgress progress = *static_cast<const SystemProgress*>(view_.get());
        WaitForSingleObject(process_.get(), INFINITE);
        GetExitCodeProcess(process_.get(), &account.exitCode);
        End();
        if (begun || (progress.file >= 0 && first_ + static_cast<size_t>(progress.file) >= index)) {
            account.step = progress.step;
            account.label = progress.label;
            return account;
        }
    }
    return account;
}

// Compares file index of the comparison, at path, with the system's account
// of it. 0 when both load it alike or both refuse it, else 1.
int Compare(const wchar_t* path, size_t index, SystemSideChildren& children)
{
    std::vector<uint8_t> bytes;
    const bool readable = ReadFileBytes(path, bytes);
    const SystemAccount system = children.Next(index);
    if (!readable) {
        // Neither loader can load what is not there.
        std::printf("memload: cannot read %s\ncompare: both refuse\n", Utf8(path).c_str());
        return 0;
    }
    std::printf("memload: %s (%u bytes)\n", Utf8(path).c_str(), static_cast<unsigned>(bytes.size()));
    ByteArrayOwner data(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
    InMemoryLibrary library;
    {
        const VirtualRegion taken = TakePreferredBase(bytes);
        // The system binds nothing here: an image whose imports cannot be
        // bound is compared as it maps, and the binding is reported apart.
        if (!library.LoadWithoutEntry(data.get()) && library.Refusal().step == LoadStep::Imports) {
            std::printf("memload cannot bind its imports: %s\n", DescribeRefusal(library.Refusal()).c_str());
            library.LoadUnresolved(data.get());
        }
    }
    const uint32_t base = library.GetHandle();
    const bool lookupFault = !system.finished && system.step == kStepLookup;
    if (!system.finished && !lookupFault) {
        if (!base)
            std::printf("memload refuses: %s\n", DescribeRefusal(library.Refusal()).c_str());
        std::printf("the system loader faults: exception 0x%08lX\ncompare: %s\n", system.exitCode,
                    base ? "only memload loads" : "both refuse");
        return base ? 1 : 0;
    }
    if (!base && !system.loaded) {
        std::printf("memload refuses: %s\nthe system refuses: error %lu\ncompare: both refuse\n",
                    DescribeRefusal(library.Refusal()).c_str(), system.error);
        return 0;
    }
    if (!base) {
        std::printf("compare: only the system loads: %s\n", DescribeRefusal(library.Refusal()).c_str());
        return 1;
    }
    if (!system.loaded) {
        std::printf("the system refuses: error %lu\ncompare: only memload loads\n", system.error);
        return 1;
    }

    // Every name either side lists, and every ordinal either covers. The
    // system's answers come in its asking order: its names, then its ordinals.
    const ExportList ours = library.Exports();
    std::map<std::string, size_t> systemNames; // each name's first answer
    for (size_t k = 0; k < system.names.size(); ++k)
        systemNames.emplace(system.names[k], k);
    const std::set<std::string> ourNames(ours.names.begin(), ours.names.end());
    unsigned compared = 0, differ = 0;
    auto report = [&](const std::string& label, const std::string& what) {
        ++compared;
        if (++differ <= 20)
            std::printf("differ: %s: %s\n", label.c_str(), what.c_str());
    };
    auto address = [](const char* side, uint32_t value, uint32_t imageBase) {
        char text[80];
        std::snprintf(text, sizeof text, "%s 0x%08X (RVA 0x%X)", side, value, value - imageBase);
        return std::string(text);
    };
    // The system's answer k, or null where the child ended before it (after
    // saying so for the lookup that ended it).
    auto answerAt = [&](const std::string& label, size_t k) -> const std::pair<uint32_t, std::string>* {
        if (k < system.answers.size())
            return &system.answers[k];
        if (lookupFault && k == static_cast<size_t>(system.label)) {
            char text[80];
            std::snprintf(text, sizeof text, "the system's GetProcAddress faults: exception 0x%08lX",
                          system.exitCode);
            report(label, text);
        }
        return nullptr;
    };
    auto compare = [&](const std::string& label, uint32_t mine, uint32_t theirs, const std::string& place) {
        if (PlaceOf(mine, base) == place)
            ++compared;
        else
            report(label, address("memload", mine, base) + ", " + address("system", theirs, system.base));
    };
    auto labelOf = [](const std::string& name) { return name.empty() ? std::string("(empty name)") : name; };
    for (const std::string& name : ours.names) {
        const uint32_t mine = library.GetExport(name.c_str());
        const auto listed = systemNames.find(name);
        if (listed == systemNames.end())
            report(labelOf(name), "only memload lists it: " + address("memload", mine, base));
        else if (const auto* answer = answerAt(labelOf(name), listed->second))
            compare(labelOf(name), mine, answer->first, answer->second);
    }
    for (size_t k = 0; k < system.names.size(); ++k) {
        if (ourNames.count(system.names[k]) || systemNames[system.names[k]] != k)
            continue;
        if (const auto* answer = answerAt(labelOf(system.names[k]), k))
            report(labelOf(system.names[k]),
                   "only the system lists it: " + address("system", answer->first, system.base));
    }
    // An ordinal outside a side's range has no export there, as GetProcAddress says.
    const std::vector<uint32_t> systemOrdinals = OrdinalsOf(system.ordinalBase, system.ordinalCount);
    std::set<uint32_t> ordinals(systemOrdinals.begin(), systemOrdinals.end());
    for (uint32_t ordinal : OrdinalsOf(ours.ordinalBase, ours.ordinalCount))
        ordinals.insert(ordinal);
    for (uint32_t ordinal : ordinals) {
        const std::string text = std::to_string(ordinal);
        const uint32_t mine = library.GetExport(text.c_str());
        const auto at = std::lower_bound(systemOrdinals.begin(), systemOrdinals.end(), ordinal);
        if (at == systemOrdinals.end() || *at != ordinal)
            compare("#" + text, mine, 0, "none");
        else if (const auto* answer =
                     answerAt("#" + text, system.names.size() + (at - systemOrdinals.begin())))
            compare("#" + text, mine, answer->first, answer->second);
    }
    std::printf("compare: %u exports, %u differ\n", compared, differ);
    return differ == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--compare" && argc > 2) {
        const std::vector<const wchar_t*> paths(argv + 2, argv + argc);
        SystemSideChildren children(paths);
        int code = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            code |= Compare(paths[i], i, children);
            std::fflush(stdout);
        }
        return code;
    }
    if (mode == L"--system-side" && argc > 2)
        return SystemSide(argv[2], argc - 3, argv + 3);
    const bool callEntry = mode != L"--no-entry";
    const int file = callEntry ? 1 : 2;
    if (argc <= file || argv[file][0] == '-') {
        std::fprintf(stderr, "usage: memload [--no-entry] FILE [EXPORT...]\n"
                             "       memload --compare FILE...\n");
        return 2;
    }
    return Load(argv[file], callEntry, argc - file - 1, argv + file + 1);
}
