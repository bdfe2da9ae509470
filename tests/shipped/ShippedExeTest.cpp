// The program file as it ships, read from its own bytes: small, stripped,
// with no debug sections and no symbol table.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// A copy of the structure at offset, or false when it lies past the bytes.
template <typename T> bool ReadAt(const std::string& bytes, size_t offset, T& value)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

struct SectionTable {
    bool valid = false;
    uint32_t symbolTable = 0; // file offset of the COFF symbol table, 0 when none
    uint32_t symbolCount = 0;
    std::vector<std::string> names; // long names ("/N") resolved through the string table
};

SectionTable ReadSectionTable(const std::string& bytes)
{
    SectionTable table;
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(bytes, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return table;
    IMAGE_NT_HEADERS32 nt;
    if (!ReadAt(bytes, static_cast<uint32_t>(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return table;
    table.symbolTable = nt.FileHeader.PointerToSymbolTable;
    table.symbolCount = nt.FileHeader.NumberOfSymbols;
    const size_t first = static_cast<uint32_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                         nt.FileHeader.SizeOfOptionalHeader;
    // Long section names are offsets into the string table after the symbols.
    const size_t strings = size_t{table.symbolTable} + size_t{table.symbolCount} * IMAGE_SIZEOF_SYMBOL;
    for (uint16_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(bytes, first + i * sizeof section, section))
            return table;
        std::string name(reinterpret_cast<const char*>(section.Name), IMAGE_SIZEOF_SHORT_NAME);
        name.resize(std::strlen(name.c_str()));
        if (!name.empty() && name[0] == '/' && table.symbolTable) {
            const size_t at = strings + std::strtoul(name.c_str() + 1, nullptr, 10);
            if (at < bytes.size())
                name = std::string(bytes.c_str() + at);
        }
        table.names.push_back(name);
    }
    table.valid = true;
    return table;
}

} // namespace

TEST_CASE("the shipped program carries no debug sections and no symbols")
{
    const std::string bytes = test::ReadFile(test::ProgramPath());
    REQUIRE(!bytes.empty());
    const SectionTable table = ReadSectionTable(bytes);
    REQUIRE(table.valid);
    std::string names;
    for (const std::string& name : table.names)
        names += name + " ";
    MESSAGE("Tamvoril.exe: " << bytes.size() << " bytes; sections: " << names);
    CAPTURE(names);
    CHECK(table.names.size() >= 3);
    for (const std::string& name : table.names) {
        CAPTURE(name);
        CHECK(name.compare(0, 6, ".debug") != 0);
        CHECK(name.compare(0, 1, "/") != 0); // a long name: only debug sections have them here
    }
    CHECK(table.symbolTable == 0);
    CHECK(table.symbolCount == 0);
}

TEST_CASE("the shipped program stays within 300 KB")
{
    const std::string bytes = test::ReadFile(test::ProgramPath());
    REQUIRE(!bytes.empty());
    CHECK(bytes.size() <= 300u * 1024);
}
