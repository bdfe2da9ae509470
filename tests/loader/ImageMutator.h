// A structure-aware mutator of PE images, for the loader's fuzz and agreement
// tests and bench_loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loadertest {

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
