/*
 * Helpers shared by the loader tests: reading and writing files, running a child with its output
 * captured, turning memload --compare output into per-path verdicts, a byte buffer that ends
 * against a no-access page, snapshots of private memory and loaded modules, file-offset arithmetic
 * over PE headers, and a seeded mutator of PE images. The corpus test reaches memload through
 * CompareWithSystem, which builds on RunAndCapture. The fuzz test places each ImageMutator variant
 * through GuardedByteArray::Assign, so a read past the image's end faults, and compares
 * PrivateAllocations and LoadedModules taken before and after. ImageMutator records field offsets
 * once from its original, using the header-offset helpers and FileOffsetOfRva. Next then rebuilds
 * every variant from that original with a few field or structure changes.
 */
#include "tests/loader/LoaderTestSupport.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/Owner.h"
#include "loader/PeImage.h"
#include "tests/support/TestSupport.h"

namespace loadertest {

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, which callers
// catch by checking the size.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const char* fileName)
{
    return ReadFileBytes(test::BinDir() + "\\" + fileName);
}

// A separator always follows the system folder, so SystemPath("") yields the folder with a
// trailing backslash, onto which a "*.dll" pattern can be appended directly.
std::string SystemPath(const char* fileName)
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + fileName;
}

// Writes bytes, replacing any existing file. A failure to open or write the file is not reported.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs commandLine as a child whose stdout and stderr share one pipe, collects everything it
// writes into output, and returns its exit code. It returns ~0ul when the pipe or process cannot
// be created or the child outlives timeoutMs. A child that itself exits with ~0 looks the same,
// and CompareWithSystem ignores the code and judges by the output alone.
unsigned long RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs)
{
    output.clear();
    // The pipe handles start out inheritable so the write end can be handed to the child as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0ul;
    KernelHandle reader(readEnd), writer(writeEnd);
    // Clearing inheritance on the read end means the child receives only the write end.
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    WideString line = test::Wide(commandLine);
    // CreateProcessW may modify the command-line buffer, so it gets the writable copy in line.
    // Passing TRUE for handle inheritance hands over the write end. On failure the KernelHandle
    // owners still close both pipe ends.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return ~0ul;
    KernelHandle process(info.hProcess), thread(info.hThread);
    // Without this reset our own write end would keep the pipe open, PeekNamedPipe would never
    // fail, and every run would end only at the timeout with ~0ul.
    writer.reset(); // the child holds the only write end now, so reading ends with it
    const DWORD start = GetTickCount();
    // Polls instead of blocking in ReadFile, so the timeout can be checked between reads.
    // Available data is read at once, up to 4096 bytes per call, and an empty pipe costs a 5 ms
    // sleep.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr))
            break; // the child closed its end
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(reader.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr))
                break;
            output.append(buffer, got);
            continue;
        }
        // The timeout counts from the start of reading, across all output, and unsigned
        // subtraction keeps it right when GetTickCount wraps. A timed-out child is killed and
        // given up to 5 seconds to go, and the output read so far stays in output.
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(process.get(), ~0u);
            WaitForSingleObject(process.get(), 5000);
            return ~0ul;
        }
        Sleep(5);
    }
    // After the pipe closes the child may still be running, so its exit is awaited for up to
    // another timeoutMs. A child that does not exit in that time is terminated and code stays
    // ~0ul.
    DWORD code = ~0ul;
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    else
        TerminateProcess(process.get(), ~0u);
    return code;
}

// An empty prefix always matches, and a prefix longer than text never does.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Runs memload.exe --compare on all paths in one child and fills verdicts from its output, keyed
// by each path as memload prints it. A verdict is stored only when its record reaches a "compare:
// " line, so a path whose child died or timed out before that line gets no entry; the corpus test
// reads a missing entry as such a death. Entries already in verdicts are kept unless the same path
// appears again.
void CompareWithSystem(const std::vector<std::string>& paths, std::map<std::string, CompareVerdict>& verdicts,
                       DWORD timeoutMs)
{
    // Every path is quoted, so a path with spaces stays one argument. The exit code of the run is
    // ignored; only the parsed output counts.
    std::string command = "\"" + test::BinDir() + "\\memload.exe\" --compare";
    for (const std::string& path : paths)
        command += " \"" + path + "\"";
    std::string output;
    RunAndCapture(command, output, timeoutMs);
    std::istringstream lines(output);
    std::string line, current;
    CompareVerdict verdict;
    while (std::getline(lines, line)) {
        // Lines are split on '\n' only, so the trailing '\r' of CRLF output is dropped here to let
        // prefixes and the text taken after them compare exactly.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (StartsWith(line, "memload: ")) {
            // A record starts at "memload: <path> (...)". The path is the text between the
            // 9-character prefix and the last " (", or the rest of the line when there is none.
            // Resetting the verdict keeps fields of the previous path from leaking in.
            current = line.substr(9, line.rfind(" (") - 9);
            verdict = CompareVerdict();
        } else if (StartsWith(line, "differ: ")) {
            verdict.differ.push_back(line.substr(8));
        } else if (StartsWith(line, "memload cannot bind its imports: ")) {
            verdict.unbound = line.substr(33);
        } else if (StartsWith(line, "memload refuses: ")) {
            verdict.ours = line.substr(17);
        } else if (StartsWith(line, "the system refuses: ") ||
                   StartsWith(line, "the system loader faults: ")) {
            // Cutting 11 characters drops only "the system ", so system keeps the verb, e.g.
            // "refuses: X" or "loader faults: X", which the corpus test prints after its own "the
            // system ".
            verdict.system = line.substr(11);
        } else if (StartsWith(line, "compare: ") && !current.empty()) {
            // last holds the text after "compare: ". The corpus test tells apart "both refuse",
            // "only memload loads" and "only the system loads: <reason>", and otherwise reads the
            // leading number with atoi as the count of compared exports.
            verdict.last = line.substr(9);
            // The reason after the 23-character prefix also becomes ours, as if memload had
            // printed a refusal line.
            if (StartsWith(verdict.last, "only the system loads: "))
                verdict.ours = verdict.last.substr(23);
            // Storing only here and then clearing current means a "compare: " line outside a
            // record is ignored and each record is stored once.
            verdicts[current] = verdict;
            current.clear();
        }
    }
}

ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes)
{
    return ByteArrayOwner(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Lays out a buffer whose data ends exactly where a reserved, uncommitted page begins, so a read
// even one byte past the data faults at once. The capacity covers the bytes plus the ByteArray
// header, rounded up to whole pages in 64-bit arithmetic so a capacity near 4 GiB cannot wrap. For
// example, 5000 bytes plus a small header round up to 8192 committed bytes, with 12288 reserved in
// all.
GuardedByteArray::GuardedByteArray(uint32_t capacity)
{
    capacity_ = static_cast<uint32_t>(AlignUp(uint64_t(capacity) + sizeof(ByteArray), 4096));
    // The page after the committed ones stays reserved only: touching it faults.
    region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity_ + 4096, MEM_RESERVE, PAGE_NOACCESS));
    if (region_)
        VirtualAlloc(region_, capacity_, MEM_COMMIT, PAGE_READWRITE);
}

// Releasing the whole reservation frees the committed pages and the guard page together.
GuardedByteArray::~GuardedByteArray()
{
    if (region_)
        VirtualFree(region_, 0, MEM_RELEASE);
}

// Copies bytes, with a ByteArray header directly in front of them, so that the last data byte is
// the last committed byte. Returns nullptr when the reservation failed or the header plus bytes
// exceed the capacity. Every call writes into the same memory, so the next call overwrites what an
// earlier pointer refers to.
const ByteArray* GuardedByteArray::Assign(const std::vector<uint8_t>& bytes)
{
    if (!region_ || bytes.size() + sizeof(ByteArray) > capacity_)
        return nullptr;
    // For example, with 8192 committed bytes, 3000 data bytes and a header of h bytes, the header
    // starts at offset 8192 - 3000 - h and the data runs to offset 8191.
    uint8_t* start = region_ + capacity_ - bytes.size() - sizeof(ByteArray);
    ByteArray header = {1, static_cast<uint32_t>(bytes.size())};
    std::memcpy(start, &header, sizeof header);
    if (!bytes.empty())
        std::memcpy(start + sizeof header, bytes.data(), bytes.size());
    return reinterpret_cast<const ByteArray*>(start);
}

// Lists the allocation base of every private allocation by walking regions from 0x10000 up to
// 0x7FFF0000. Several regions of one allocation yield a single base, since the result is a set.
// Addresses are held in uint32_t, which fits a 32-bit process. Comparing the sets taken before and
// after a test shows the allocations left behind.
std::set<uint32_t> PrivateAllocations()
{
    std::set<uint32_t> bases;
    uint32_t address = 0x10000;
    MEMORY_BASIC_INFORMATION info;
    while (address < 0x7FFF0000u && VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info)) {
        if (info.State != MEM_FREE && info.Type == MEM_PRIVATE)
            bases.insert(reinterpret_cast<uint32_t>(info.AllocationBase));
        uint32_t next = reinterpret_cast<uint32_t>(info.BaseAddress) + static_cast<uint32_t>(info.RegionSize);
        // Stops when the region's end does not move past address, as when the addition wraps at
        // the top of the address space, so the walk cannot loop forever.
        if (next <= address)
            break;
        address = next;
    }
    return bases;
}

// Returns bases present after but not before, in ascending order because both come from sets. An
// allocation freed and made again at the same base is not seen as new.
std::vector<uint32_t> NewAllocations(const std::set<uint32_t>& before, const std::set<uint32_t>& after)
{
    std::vector<uint32_t> fresh;
    for (uint32_t base : after)
        if (!before.count(base))
            fresh.push_back(base);
    return fresh;
}

// Narrows new private allocations to those that look like a leftover PE image: the first region is
// committed, its protection is neither zero, no-access nor guard, and it begins with "MZ". The
// protection is checked before memcmp, so reading the first two bytes cannot fault.
std::vector<uint32_t> NewImageRegions(const std::set<uint32_t>& before, const std::set<uint32_t>& after)
{
    std::vector<uint32_t> images;
    for (uint32_t base : NewAllocations(before, after)) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<void*>(base), &info, sizeof info) &&
            info.BaseAddress == info.AllocationBase && info.State == MEM_COMMIT &&
            !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) && info.Protect != 0 &&
            std::memcmp(reinterpret_cast<void*>(base), "MZ", 2) == 0)
            images.push_back(base);
    }
    return images;
}

// Sums the sizes of consecutive regions that belong to the allocation starting at base, reserved
// parts included. It stops at the first free region or other allocation, and gives 0 when base is
// not the start of an allocation. The fuzz test treats base up to base + length as inside the
// loaded image.
uint32_t AllocationLength(uint32_t base)
{
    uint32_t length = 0;
    MEMORY_BASIC_INFORMATION info;
    while (VirtualQuery(reinterpret_cast<void*>(base + length), &info, sizeof info) &&
           reinterpret_cast<uint32_t>(info.AllocationBase) == base && info.State != MEM_FREE)
        length += static_cast<uint32_t>(info.RegionSize);
    return length;
}

// True when address is free or now lies inside an allocation that starts elsewhere. False when an
// allocation still starts there or VirtualQuery fails.
bool IsFree(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) &&
           (info.State == MEM_FREE || reinterpret_cast<uint32_t>(info.AllocationBase) != address);
}

// Returns the protection of the committed page at address, or 0 when that page is reserved or free
// or cannot be queried.
DWORD ProtectionAt(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) || info.State != MEM_COMMIT)
        return 0;
    return info.Protect;
}

// Collects the names of the modules loaded in this process, lower-cased so that sets taken before
// and after compare equal whatever case the system reports. If the snapshot cannot be taken,
// Module32First fails and the set is empty.
std::set<std::string> LoadedModules()
{
    std::set<std::string> names;
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot.get(), &entry); more;
         more = Module32Next(snapshot.get(), &entry)) {
        std::string name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
        names.insert(name);
    }
    return names;
}

bool IsLoaded(const char* moduleName) { return GetModuleHandleA(moduleName) != nullptr; }

// Reads e_lfanew from the image's own bytes to find the file offset of the NT headers. An image
// too short to hold that field gives 0.
uint32_t NtOffset(const std::vector<uint8_t>& image)
{
    return GetU32(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
}

// These helpers return file offsets of fields, not their values. They work from the image's own
// e_lfanew, so after e_lfanew is changed they point to the new place. In IMAGE_NT_HEADERS32 the
// file header starts 4 bytes after the signature and the optional header 24 bytes after it.
uint32_t FileHeaderField(const std::vector<uint8_t>& image, size_t fieldOffset)
{
    return NtOffset(image) + offsetof(IMAGE_NT_HEADERS32, FileHeader) + static_cast<uint32_t>(fieldOffset);
}

uint32_t OptionalField(const std::vector<uint8_t>& image, size_t fieldOffset)
{
    return NtOffset(image) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
           static_cast<uint32_t>(fieldOffset);
}

// Returns the offset of a data directory's VirtualAddress, or of its Size when size is true. For
// example, with e_lfanew 0x80, directory 1's Size lies at 0x80 + 24 + 96 + 8 + 4 = 0x104.
uint32_t DirectoryField(const std::vector<uint8_t>& image, int directory, bool size)
{
    return OptionalField(image, offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                    sizeof(IMAGE_DATA_DIRECTORY) * directory +
                                    (size ? offsetof(IMAGE_DATA_DIRECTORY, Size) : 0));
}

// The section table follows the optional header at the declared SizeOfOptionalHeader, not at
// sizeof(IMAGE_OPTIONAL_HEADER32). For example, e_lfanew 0x80 and SizeOfOptionalHeader 0xE0 put
// the table at 0x178, and section 2's header at 0x178 + 2 * 40 = 0x1C8.
uint32_t SectionField(const std::vector<uint8_t>& image, uint32_t section, size_t fieldOffset)
{
    const uint32_t table =
        OptionalField(image, 0) +
        GetU16(image, FileHeaderField(image, offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)));
    return table + sizeof(IMAGE_SECTION_HEADER) * section + static_cast<uint32_t>(fieldOffset);
}

// Maps an RVA to its file offset through the validated section table, or returns -1. The whole
// image is validated on every call, so an image that ValidateImage refuses maps nothing. The first
// section whose raw data covers rva wins; an rva past SizeOfRawData has no file bytes and falls
// through. For example, a section at 0x1000 with 0x400 raw bytes at file offset 0x600 maps 0x1234
// to 0x834, while 0x1500 falls through.
int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva)
{
    ImageLayout layout;
    if (ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout).check !=
        ImageCheck::Accepted)
        return -1;
    for (const IMAGE_SECTION_HEADER& s : layout.sections) {
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
            return int64_t(s.PointerToRawData) + (rva - s.VirtualAddress);
    }
    // RVAs below the header length lie in the headers, whose file offsets equal their RVAs.
    return rva < layout.headerLength ? int64_t(rva) : -1;
}

// Little-endian reads that give 0 when the field does not lie wholly inside image. The 64-bit sum
// keeps an offset near 0xFFFFFFFF from wrapping back into range.
uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset)
{
    uint32_t value = 0;
    if (offset + 4ull <= image.size())
        std::memcpy(&value, image.data() + offset, 4);
    return value;
}

uint16_t GetU16(const std::vector<uint8_t>& image, uint32_t offset)
{
    uint16_t value = 0;
    if (offset + 2ull <= image.size())
        std::memcpy(&value, image.data() + offset, 2);
    return value;
}

// A write that would cross the end of image is skipped without notice.
void PutU32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value)
{
    if (offset + 4ull <= image.size())
        std::memcpy(image.data() + offset, &value, 4);
}

void PutU16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value)
{
    if (offset + 2ull <= image.size())
        std::memcpy(image.data() + offset, &value, 2);
}

// ---------------------------------------------------------------------------

ImageMutator::ImageMutator(std::vector<uint8_t> original, uint64_t seed)
    : original_(std::move(original)), state_(seed)
{
    // Records the mutable fields of the original with their file offsets, and the RVA boundaries
    // that BoundaryRva nudges around. Header fields come from the image's own offsets and are
    // added even when the image is invalid. Everything past them needs ValidateImage to accept the
    // image; otherwise construction stops with no boundaries, and imageBase_ and sizeOfImage_ keep
    // their initial values.
    const uint32_t nt = NtOffset(original_);
    Add(offsetof(IMAGE_DOS_HEADER, e_magic), 2, Kind::Magic, "e_magic");
    Add(offsetof(IMAGE_DOS_HEADER, e_lfanew), 4, Kind::Size, "e_lfanew");
    Add(nt, 4, Kind::Magic, "Signature");
// The macro takes each field's width from the struct, so a 2-byte field such as Machine is mutated
// as 2 bytes.
#define FILE_FIELD(field, kind)                                                                              \
    Add(FileHeaderField(original_, offsetof(IMAGE_FILE_HEADER, field)), sizeof(IMAGE_FILE_HEADER::field),    \
        Kind::kind, #field)
    FILE_FIELD(Machine, Magic);
    FILE_FIELD(NumberOfSections, Count);
    FILE_FIELD(SizeOfOptionalHeader, Size);
    FILE_FIELD(Characteristics, Flags);
#undef FILE_FIELD
#define OPTIONAL_FIELD(field, kind)                                                                          \
    Add(OptionalField(original_, offsetof(IMAGE_OPTIONAL_HEADER32, field)),                                  \
        sizeof(IMAGE_OPTIONAL_HEADER32::field), Kind::kind, #field)
    OPTIONAL_FIELD(Magic, Magic);
    OPTIONAL_FIELD(AddressOfEntryPoint, Rva);
    OPTIONAL_FIELD(ImageBase, Address);
    OPTIONAL_FIELD(SectionAlignment, Size);
    OPTIONAL_FIELD(FileAlignment, Size);
    OPTIONAL_FIELD(SizeOfImage, Size);
    OPTIONAL_FIELD(SizeOfHeaders, Size);
    OPTIONAL_FIELD(DllCharacteristics, Flags);
    OPTIONAL_FIELD(NumberOfRvaAndSizes, Count);
#undef OPTIONAL_FIELD
    // Every directory slot gets its address and size as fields, whether or not the image uses that
    // directory, so a mutation can switch a directory on.
    for (int d = 0; d < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++d) {
        Add(DirectoryField(original_, d), 4, Kind::Rva,
            "DataDirectory[" + std::to_string(d) + "].VirtualAddress");
        Add(DirectoryField(original_, d, true), 4, Kind::Size,
            "DataDirectory[" + std::to_string(d) + "].Size");
    }

    ImageLayout layout;
    if (ValidateImage(original_.data(), static_cast<uint32_t>(original_.size()), layout).check !=
        ImageCheck::Accepted)
        return;
    imageBase_ = layout.imageBase;
    sizeOfImage_ = layout.sizeOfImage;
    // The boundaries start with the RVAs 0, the header length, the image size and
    // layout.imageLength. Each section and each present directory then adds its start and end.
    boundaries_ = {0, layout.headerLength, layout.sizeOfImage, layout.imageLength};
    for (uint32_t i = 0; i < layout.sections.size(); ++i) {
        const std::string section = "section[" + std::to_string(i) + "].";
#define SECTION_FIELD(field, width, kind)                                                                    \
    Add(SectionField(original_, i, offsetof(IMAGE_SECTION_HEADER, field)), width, Kind::kind,                \
        section + #field)
        SECTION_FIELD(Misc.VirtualSize, 4, Size);
        SECTION_FIELD(VirtualAddress, 4, Rva);
        SECTION_FIELD(SizeOfRawData, 4, Size);
        SECTION_FIELD(PointerToRawData, 4, Size);
        SECTION_FIELD(Characteristics, 4, Flags);
#undef SECTION_FIELD
        const IMAGE_SECTION_HEADER& s = layout.sections[i];
        boundaries_.push_back(s.VirtualAddress);
        boundaries_.push_back(s.VirtualAddress + SectionSpan(s));
    }
    for (int d = 0; d < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++d) {
        const IMAGE_DATA_DIRECTORY& directory = layout.Directory(d);
        if (directory.VirtualAddress) {
            boundaries_.push_back(directory.VirtualAddress);
            boundaries_.push_back(directory.VirtualAddress + directory.Size);
        }
    }

    const IMAGE_DATA_DIRECTORY exports = layout.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // The export fields are located by RVA, and only when the directory has a size and its start
    // has file bytes. The directory is then read from the original to find its arrays.
    const int64_t exportAt = exports.Size ? FileOffsetOfRva(original_, exports.VirtualAddress) : -1;
    if (exportAt >= 0) {
        const uint32_t e = exports.VirtualAddress;
#define EXPORT_FIELD(field, kind)                                                                            \
    AddRva(e + offsetof(IMAGE_EXPORT_DIRECTORY, field), 4, Kind::kind, "export." #field)
        EXPORT_FIELD(Name, Rva);
        EXPORT_FIELD(Base, Count);
        EXPORT_FIELD(NumberOfFunctions, Count);
        EXPORT_FIELD(NumberOfNames, Count);
        EXPORT_FIELD(AddressOfFunctions, Rva);
        EXPORT_FIELD(AddressOfNames, Rva);
        EXPORT_FIELD(AddressOfNameOrdinals, Rva);
#undef EXPORT_FIELD
        IMAGE_EXPORT_DIRECTORY directory;
        std::memcpy(&directory, original_.data() + exportAt, sizeof directory);
        // Only the first six entries of each export array are mutated. Name and name-ordinal
        // entries go together because they are paired by index.
        for (uint32_t k = 0; k < 6; ++k) {
            const std::string index = "[" + std::to_string(k) + "]";
            if (k < directory.NumberOfFunctions)
                AddRva(directory.AddressOfFunctions + 4 * k, 4, Kind::Rva, "export.function" + index);
            if (k < directory.NumberOfNames) {
                AddRva(directory.AddressOfNames + 4 * k, 4, Kind::Rva, "export.name" + index);
                AddRva(directory.AddressOfNameOrdinals + 2 * k, 2, Kind::Ordinal, "export.ordinal" + index);
            }
        }
    }

    // Walks at most 8 import descriptors. The descriptor that ends the walk, the all-zero
    // terminator included, still has its fields added before the break, so a mutation can turn the
    // terminator into a live descriptor.
    const uint32_t imports = layout.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    for (uint32_t d = 0; imports != 0 && d < 8; ++d) {
        const uint32_t at = imports + sizeof(IMAGE_IMPORT_DESCRIPTOR) * d;
        const int64_t offset = FileOffsetOfRva(original_, at);
        if (offset < 0)
            break;
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, original_.data() + offset, sizeof descriptor);
        const std::string name = "import[" + std::to_string(d) + "].";
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk), 4, Kind::Rva,
               name + "OriginalFirstThunk");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, TimeDateStamp), 4, Kind::Size, name + "TimeDateStamp");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 4, Kind::Rva, name + "Name");
        AddRva(at + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk), 4, Kind::Rva, name + "FirstThunk");
        if (descriptor.Name == 0 || descriptor.FirstThunk == 0)
            break;
        // Only the first byte of a library name is mutated, as Text, which becomes 0 (an empty
        // name) or a random byte.
        AddRva(descriptor.Name, 1, Kind::Text, name + "name[0]");
        for (uint32_t k = 0; k < 3; ++k) {
            const std::string index = "[" + std::to_string(k) + "]";
            // For each of the first three thunks, the IAT entry and, when present, the lookup
            // entry are mutated. A by-name lookup entry also yields the first byte of the
            // function's name, which follows the 2-byte hint in IMAGE_IMPORT_BY_NAME.
            AddRva(descriptor.FirstThunk + 4 * k, 4, Kind::Thunk, name + "iat" + index);
            if (descriptor.OriginalFirstThunk) {
                AddRva(descriptor.OriginalFirstThunk + 4 * k, 4, Kind::Thunk, name + "lookup" + index);
                const int64_t entry = FileOffsetOfRva(original_, descriptor.OriginalFirstThunk + 4 * k);
                const uint32_t byName = entry >= 0 ? GetU32(original_, uint32_t(entry)) : 0;
                if (byName != 0 && !IMAGE_SNAP_BY_ORDINAL32(byName))
                    AddRva(byName + offsetof(IMAGE_IMPORT_BY_NAME, Name), 1, Kind::Text,
                           name + "function" + index);
            }
        }
    }

    const IMAGE_DATA_DIRECTORY relocations = layout.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    // Walks at most 6 relocation blocks while a full 8-byte block header still fits before the
    // directory's end, mutating each block's header and its first 12 entries. A SizeOfBlock below
    // 8, or one without file bytes, ends the walk, since adding it to b would not move past the
    // header.
    for (uint32_t b = relocations.VirtualAddress, blocks = 0;
         relocations.Size && b + 8 < relocations.VirtualAddress + relocations.Size && blocks < 6; ++blocks) {
        const int64_t at = FileOffsetOfRva(original_, b);
        const uint32_t blockLength = at < 0 ? 0 : GetU32(original_, uint32_t(at) + 4);
        if (blockLength < 8)
            break;
        const std::string name = "relocation.block[" + std::to_string(blocks) + "].";
        AddRva(b, 4, Kind::Rva, name + "VirtualAddress");
        AddRva(b + 4, 4, Kind::Size, name + "SizeOfBlock");
        for (uint32_t e = 8; e < blockLength && e < 8 + 2 * 12; e += 2)
            AddRva(b + e, 2, Kind::Relocation, name + "entry[" + std::to_string((e - 8) / 2) + "]");
        b += blockLength;
    }

    const uint32_t tls = layout.Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress;
    const int64_t tlsAt = tls ? FileOffsetOfRva(original_, tls) : -1;
    if (tlsAt >= 0) {
#define TLS_FIELD(field) AddRva(tls + offsetof(IMAGE_TLS_DIRECTORY32, field), 4, Kind::Address, "tls." #field)
        TLS_FIELD(StartAddressOfRawData);
        TLS_FIELD(EndAddressOfRawData);
        TLS_FIELD(AddressOfIndex);
        TLS_FIELD(AddressOfCallBacks);
        AddRva(tls + offsetof(IMAGE_TLS_DIRECTORY32, SizeOfZeroFill), 4, Kind::Size, "tls.SizeOfZeroFill");
#undef TLS_FIELD
        IMAGE_TLS_DIRECTORY32 directory;
        std::memcpy(&directory, original_.data() + tlsAt, sizeof directory);
        // Callbacks are stored as virtual addresses, so subtracting the preferred base turns the
        // array's address into an RVA. Only the first three slots are added, and an array address
        // at or below the base adds none.
        for (uint32_t k = 0; directory.AddressOfCallBacks > imageBase_ && k < 3; ++k)
            AddRva(directory.AddressOfCallBacks - imageBase_ + 4 * k, 4, Kind::Address,
                   "tls.callback[" + std::to_string(k) + "]");
    }
}

// Keeps a field only when all its bytes lie inside the original file, which MutateField relies on
// when it copies field.width bytes at field.offset.
void ImageMutator::Add(uint32_t offset, uint8_t width, Kind kind, std::string name)
{
    if (offset + uint64_t(width) <= original_.size())
        fields_.push_back({offset, width, kind, std::move(name)});
}

// A field named by RVA is added only when that RVA maps to file bytes.
void ImageMutator::AddRva(uint32_t rva, uint8_t width, Kind kind, std::string name)
{
    int64_t offset = FileOffsetOfRva(original_, rva);
    if (offset >= 0)
        Add(uint32_t(offset), width, kind, std::move(name));
}

// The sequence depends only on the seed, so a run's variants and their descriptions repeat
// exactly. The result is bits 16 to 47 of the 64-bit mix.
uint32_t ImageMutator::Random()
{
    // splitmix64: small, fast and the same everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

// Picks one recorded boundary, or 0 when there is none, and returns it exactly or nudged: 1 +
// Below(8) below, 1 + Below(8) above, or 4 below. The arithmetic is unsigned, so nudging below 0
// wraps; for example, 0 - 4 gives 0xFFFFFFFC.
uint32_t ImageMutator::BoundaryRva()
{
    uint32_t rva = boundaries_.empty() ? 0 : boundaries_[Below(static_cast<uint32_t>(boundaries_.size()))];
    switch (Below(6)) {
    case 0:
        return rva - 1 - Below(8);
    case 1:
        return rva + 1 + Below(8);
    case 2:
        return rva - 4;
    default:
        return rva;
    }
}

// First may give a value any kind can take: 0, all ones, or the original plus or minus one.
// Otherwise the value is chosen by kind. MutateField writes only the low bytes of values wider
// than the field, so 0x7FFFFFFF for a 2-byte Count such as NumberOfSections lands as 0xFFFF.
uint32_t ImageMutator::ValueFor(const Field& field, uint32_t original)
{
    // Values every kind can get: the edges of a 32-bit field and small nudges.
    switch (Below(12)) {
    case 0:
        return 0;
    case 1:
        return 0xFFFFFFFFu;
    case 2:
        return original + 1;
    case 3:
        return original - 1;
    default:
        break;
    }
    switch (field.kind) {
    // An RVA lands in the headers, just below 0x80000000, anywhere up to 0x2000 past the image's
    // end, or near a structure boundary.
    case Kind::Rva:
        switch (Below(6)) {
        case 0:
            return Below(0x400); // in the headers
        case 1:
            return 0x7FFFFFF0u + Below(0x20);
        case 2:
            return Below(sizeOfImage_ + 0x2000);
        default:
            return BoundaryRva();
        }
    // An absolute address is one of: a boundary RVA or image offset added to the preferred base, a
    // low address under 0x10000, a random 64 KiB-aligned value with or without a random low half,
    // or fully random.
    case Kind::Address:
        switch (Below(4)) {
        case 0:
            return imageBase_ + BoundaryRva();
        case 1:
            return Below(3) ? imageBase_ + Below(sizeOfImage_ + 0x2000) : Below(0x10000);
        case 2:
            return (Random() & 0xFFFF0000u) | (Below(2) ? 0 : Below(0x10000));
        default:
            return Random();
        }
    case Kind::Size:
        switch (Below(7)) {
        case 0:
            return original * 2;
        case 1:
            return original / 2;
        case 2:
            return 0x1000 << Below(8);
        case 3:
            return 0x7FFFFFFFu;
        case 4:
            return original + 0x1000;
        case 5:
            return BoundaryRva();
        default:
            return Random();
        }
    case Kind::Count:
        switch (Below(5)) {
        case 0:
            return original + 1 + Below(4);
        case 1:
            return 0xFFFF;
        case 2:
            return 0x7FFFFFFFu;
        case 3:
            return Below(40);
        default:
            return Random();
        }
    // Flags differ from the original in one bit within the field's width, flipped or cleared; for
    // example, clearing bit 13 of a 2-byte 0x3105 gives 0x1105.
    case Kind::Flags:
        switch (Below(3)) {
        case 0:
            return original ^ (1u << Below(field.width * 8));
        case 1:
            return original & ~(1u << Below(field.width * 8));
        default:
            return Random();
        }
    case Kind::Magic: {
        static const uint32_t values[] = {0x14C, 0x8664, 0x1C0, 0x10B, 0x20B, 0x107, 0x5A4D, 0x4550, 0x4D5A};
        // A table value replaces the original, or else one of the low 16 bits is flipped.
        return Below(3) ? values[Below(sizeof values / sizeof values[0])] : original ^ (1u << Below(16));
    }
    // A thunk becomes an ordinal import (small or random), an absolute address inside the image as
    // if already bound, or an RVA near a boundary.
    case Kind::Thunk:
        switch (Below(5)) {
        case 0:
            return IMAGE_ORDINAL_FLAG32 | Below(0x10000);
        case 1:
            return IMAGE_ORDINAL_FLAG32 | Random();
        case 2:
            return imageBase_ + Below(sizeOfImage_); // a pre-bound address
        default:
            return BoundaryRva();
        }
    // The type sits in the top 4 bits and the page offset in the low 12; for example, type 3 at
    // offset 0xFFE gives 0x3FFE, two bytes before the page's end.
    case Kind::Relocation:
        // Any of the sixteen types, often at a page's last bytes.
        return (Below(16) << 12) | (Below(3) ? Below(0x1000) : 0xFFC + Below(4));
    // An ordinal is raised by Below(8), which can leave it unchanged, or replaced by a random
    // value.
    case Kind::Ordinal:
        return Below(3) ? original + Below(8) : Random();
    case Kind::Text:
        return Below(2) ? 0 : Random();
    }
    return Random();
}

// Mutates one recorded field in place and appends "name=0xVALUE " to the description, with two hex
// digits per byte of the field, e.g. "Machine=0x014C". The image must be as long as the original,
// as Next ensures, because field offsets were checked only against the original's size.
void ImageMutator::MutateField(std::vector<uint8_t>& image)
{
    const Field& field = fields_[Below(static_cast<uint32_t>(fields_.size()))];
    uint32_t original = 0;
    std::memcpy(&original, image.data() + field.offset, field.width);
    const uint32_t value = ValueFor(field, original);
    std::memcpy(image.data() + field.offset, &value, field.width);
    description_ += field.name + "=0x" + [&] {
        char text[12];
        const char* digits = "0123456789ABCDEF";
        int n = 0;
        for (int shift = field.width * 8 - 4; shift >= 0; shift -= 4)
            text[n++] = digits[(value >> shift) & 0xF];
        return std::string(text, n);
    }() + " ";
}

// Applies one structural change and records it: a section header copied over another, two swapped,
// the file cut short, or a short run of random header bytes. When the chosen change does not
// apply, a single byte is flipped instead. ValidateImage runs on the original each time to get its
// layout.
void ImageMutator::MutateStructure(std::vector<uint8_t>& image)
{
    ImageLayout layout;
    const bool valid =
        ValidateImage(original_.data(), static_cast<uint32_t>(original_.size()), layout).check ==
        ImageCheck::Accepted;
    // whole is false once an earlier change in this variant cut the file short, so the copy and
    // the swap, which use the original's offsets, cannot write past the shorter image.
    const bool whole = valid && image.size() == original_.size();
    const uint32_t sectionCount = static_cast<uint32_t>(layout.sections.size());
    switch (Below(5)) {
    case 0:
        if (whole && sectionCount > 1) {
            // One section header over another: two sections at one place.
            const uint32_t from = Below(sectionCount), to = Below(sectionCount);
            std::memcpy(image.data() + SectionField(original_, to, 0),
                        original_.data() + SectionField(original_, from, 0), sizeof(IMAGE_SECTION_HEADER));
            description_ += "section[" + std::to_string(to) + "]=section[" + std::to_string(from) + "] ";
            return;
        }
        break;
    case 1:
        if (whole && sectionCount > 1) {
            const uint32_t a = Below(sectionCount), b = Below(sectionCount);
            std::swap_ranges(image.begin() + SectionField(original_, a, 0),
                             image.begin() + SectionField(original_, a, 0) + sizeof(IMAGE_SECTION_HEADER),
                             image.begin() + SectionField(original_, b, 0));
            description_ += "swap(section[" + std::to_string(a) + "],section[" + std::to_string(b) + "]) ";
            return;
        }
        break;
    case 2: {
        // Cut at a structure's edge or anywhere.
        uint32_t at =
            Below(2) ? Below(static_cast<uint32_t>(image.size()) + 1)
                     : static_cast<uint32_t>(std::min<int64_t>(
                           image.size(), std::max<int64_t>(0, FileOffsetOfRva(original_, BoundaryRva()))));
        // A boundary without file bytes makes FileOffsetOfRva return -1, which is clamped to 0, so
        // that choice empties the image. A cut point past the end leaves the size as it is.
        image.resize(std::min<size_t>(image.size(), at));
        description_ += "truncate=" + std::to_string(at) + " ";
        return;
    }
    case 3: {
        // A run of random bytes in the headers.
        const uint32_t span =
            std::min<uint32_t>(valid ? layout.headerLength : 1024, static_cast<uint32_t>(image.size()));
        // With a valid original the run starts within its headers, otherwise within the first 1024
        // bytes. The run stops at the file's end.
        const uint32_t at = Below(span), run = 1 + Below(8);
        for (uint32_t i = 0; i < run && at + i < image.size(); ++i)
            image[at + i] = static_cast<uint8_t>(Random());
        description_ += "bytes@" + std::to_string(at) + " ";
        return;
    }
    default:
        break;
    }
    if (!image.empty()) {
        const uint32_t at = Below(static_cast<uint32_t>(image.size()));
        image[at] ^= static_cast<uint8_t>(1 + Below(255));
        description_ += "flip@" + std::to_string(at) + " ";
    }
}

// Builds each variant from a fresh copy of the original, so changes never pile up across variants.
// It makes 1 + Below(4) changes. A change is a structural one when Below(8) gives 7 or more, when
// there are no fields, or once the length differs from the original's, since field offsets hold
// only for that length. The description lists the changes in order, enough to rebuild a failing
// variant.
void ImageMutator::Next(std::vector<uint8_t>& image)
{
    image = original_;
    description_.clear();
    const uint32_t changes = 1 + Below(4);
    for (uint32_t n = 0; n < changes; ++n) {
        if (Below(8) < 7 && !fields_.empty() && image.size() == original_.size())
            MutateField(image);
        else
            MutateStructure(image);
    }
}

} // namespace loadertest
