// What the loader tests and the loader benchmark share: fixture bytes, byte
// blocks whose end is a fault, a census of the process's private memory, and
// a deterministic mutator of PE images.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ByteArray.h"

namespace loadertest {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// A fixture DLL from the bin folder.
std::vector<uint8_t> ReadFixture(const char* fileName);

struct ByteArrayDeleter {
    void operator()(ByteArray* array) const { FreeByteArray(array); }
};
using ByteArrayOwner = std::unique_ptr<ByteArray, ByteArrayDeleter>;
ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes);

// Holds a ByteArray whose last byte sits right before a no-access page, so a
// read past the data faults instead of going unnoticed.
class GuardedByteArray {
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

// Runs commandLine, waits at most 60 s, and returns its exit code with
// everything it wrote to standard output and error in output.
unsigned long RunAndCapture(const std::string& commandLine, std::string& output);

// Allocation bases of every private (VirtualAlloc) allocation in the process.
std::set<uint32_t> PrivateAllocations();
// Bases in after that are not in before.
std::vector<uint32_t> NewAllocations(const std::set<uint32_t>& before, const std::set<uint32_t>& after);
// New committed allocations that begin with "MZ": mapped images left behind.
std::vector<uint32_t> NewImageRegions(const std::set<uint32_t>& before, const std::set<uint32_t>& after);
// Committed, readable bytes of the allocation that starts at base.
uint32_t AllocationLength(uint32_t base);

// File offset of an RVA in an image's file bytes, or -1.
int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva);

uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset);
void PutU32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value);
void PutU16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value);

// Turns a valid image into endless broken variants: byte flips, truncation,
// runs of random bytes, and overwrites aimed at header, section, directory,
// export, import and relocation fields. The same seed gives the same images.
class ImageMutator {
public:
    ImageMutator(std::vector<uint8_t> original, uint64_t seed);
    void Next(std::vector<uint8_t>& image);

private:
    struct Field {
        uint32_t offset;
        uint8_t width;
    };
    uint32_t Random();
    uint32_t Below(uint32_t n) { return n ? Random() % n : 0; }
    uint32_t InterestingValue(uint32_t original, uint32_t length);
    void AddField(uint32_t offset, uint8_t width);
    void AddRvaField(uint32_t rva, uint8_t width);

    std::vector<uint8_t> original_;
    std::vector<Field> fields_;
    uint64_t state_;
};

// Clears the DLL bit where a load reads it, so that no mutated image gets its
// entry point called: the fuzzer exercises the loader, not random code.
void DisarmEntry(std::vector<uint8_t>& image);
// The same for a mapped image before it is freed (its detach call).
void DisarmMappedEntry(uint32_t base);

} // namespace loadertest
