// What the loader tests and the loader benchmark share: fixture bytes, byte
// blocks whose end is a fault, censuses of the process's private memory and
// loaded modules, header field offsets, and a structure-aware mutator of PE
// images.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ByteArray.h"
#include "common/Owner.h"

namespace loadertest {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// A fixture DLL from the bin folder.
std::vector<uint8_t> ReadFixture(const char* fileName);
// The path of a file in the system folder (the prefix's system32).
std::string SystemPath(const char* fileName);

ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes);

// Holds a ByteArray whose last byte sits right before a no-access page, so a
// read past the data faults instead of going unnoticed.
class GuardedByteArray final {
public:
    explicit GuardedByteArray(uint32_t capacity);
    GuardedByteArray(const GuardedByteArray&) = delete;
    GuardedByteArray& operator=(const GuardedByteArray&) = delete;
    ~GuardedByteArray();
    // Places bytes (at most capacity) against the guard page.
    const ByteArray* Assign(const std::vector<uint8_t>& bytes);

private:
    uint8_t* region_ = nullptr;
    uint32_t capacity_ = 0;
};

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs commandLine and returns its exit code with everything it wrote to
// standard output and error in output. A process still running after
// timeoutMs is ended and ~0 returned.
unsigned long RunAndCapture(const std::string& commandLine, std::string& output, DWORD timeoutMs = 60000);

bool StartsWith(const std::string& text, const std::string& prefix);

// What memload --compare said of one file.
struct CompareVerdict {
    std::string last;                // the "compare: ..." line
    std::string ours;                // why memload refused, if it did (also when only the system loads)
    std::string system;              // "refuses: ..." or "loader faults: ..." when the system did not load it
    std::string unbound;             // why the imports could not be bound, if they could not
    std::vector<std::string> differ; // "differ: ..." lines
};

// Runs memload --compare on paths in one child process and adds a verdict per
// file it finished, keyed by the path as memload prints it. A memload that
// does not come back in time leaves the files after it without one.
void CompareWithSystem(const std::vector<std::string>& paths, std::map<std::string, CompareVerdict>& verdicts,
                       DWORD timeoutMs);

// Allocation bases of every private (VirtualAlloc) allocation in the process.
std::set<uint32_t> PrivateAllocations();
// Bases in after that are not in before.
std::vector<uint32_t> NewAllocations(const std::set<uint32_t>& before, const std::set<uint32_t>& after);
// New allocations that begin with the bytes of an image ("MZ") or are still
// committed: what a loader leaves behind.
std::vector<uint32_t> NewImageRegions(const std::set<uint32_t>& before, const std::set<uint32_t>& after);
// Committed, readable bytes of the allocation that starts at base.
uint32_t AllocationLength(uint32_t base);
// No allocation of its own starts at address. (Wine keeps some ranges in a big
// reservation of its own, so a released range need not read MEM_FREE.)
bool IsFree(uint32_t address);
// The PAGE_* protection of the page at address.
DWORD ProtectionAt(uint32_t address);

// Lower-case file names of the modules the system has loaded in this process.
std::set<std::string> LoadedModules();
bool IsLoaded(const char* moduleName);

// Header fields of a file image, found through its own headers.
uint32_t NtOffset(const std::vector<uint8_t>& image);
// File offset of a field of IMAGE_FILE_HEADER or IMAGE_OPTIONAL_HEADER32.
uint32_t FileHeaderField(const std::vector<uint8_t>& image, size_t fieldOffset);
uint32_t OptionalField(const std::vector<uint8_t>& image, size_t fieldOffset);
uint32_t DirectoryField(const std::vector<uint8_t>& image, int directory, bool size = false);
// File offset of a field of section i's header.
uint32_t SectionField(const std::vector<uint8_t>& image, uint32_t section, size_t fieldOffset);
// File offset of an RVA in an image's file bytes, or -1.
int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva);

uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset);
uint16_t GetU16(const std::vector<uint8_t>& image, uint32_t offset);
void PutU32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value);
void PutU16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value);

// Turns a valid image into endless broken variants that stay close to valid:
// each variant makes one to four changes aimed at the structures a loader
// reads (DOS and NT header fields, the section table, the data directories,
// relocation blocks and entries, import descriptors and both thunk tables,
// the export directory and its tables, the TLS directory and its callbacks),
// with the values that sit on boundaries (0, 1, all ones, the sign bit, the
// image's and sections' ends, the headers, other structures' RVAs), plus
// section headers copied or swapped, truncation and a few byte flips. The
// same seed gives the same variants.
class ImageMutator final {
public:
    ImageMutator(std::vector<uint8_t> original, uint64_t seed);
    void Next(std::vector<uint8_t>& image);
    // What the last Next changed, one "name=value" per change.
    const std::string& Description() const { return description_; }
    size_t FieldCount() const { return fields_.size(); }
    uint32_t Random();
    uint32_t Below(uint32_t n) { return n ? Random() % n : 0; }

private:
    enum class Kind : uint8_t { Rva, Address, Size, Count, Flags, Magic, Thunk, Relocation, Ordinal, Text };
    struct Field {
        uint32_t offset;
        uint8_t width;
        Kind kind;
        std::string name;
    };
    uint32_t ValueFor(const Field& field, uint32_t original);
    uint32_t BoundaryRva();
    void Add(uint32_t offset, uint8_t width, Kind kind, std::string name);
    void AddRva(uint32_t rva, uint8_t width, Kind kind, std::string name);
    void MutateField(std::vector<uint8_t>& image);
    void MutateStructure(std::vector<uint8_t>& image);

    std::vector<uint8_t> original_;
    std::vector<Field> fields_;
    std::vector<uint32_t> boundaries_; // RVAs where structures begin or end
    uint32_t imageBase_ = 0;
    uint32_t sizeOfImage_ = 0;
    uint64_t state_;
    std::string description_;
};

} // namespace loadertest
