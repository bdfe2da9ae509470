// The program file as it ships, read from its own bytes: stripped, with no
// debug sections and no symbol table.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t Read16(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    if (at + 2 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 2);
    return value;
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
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0)
        return table;
    const uint32_t pe = Read32(bytes, 0x3C);
    if (pe > bytes.size() || bytes.size() - pe < 24 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return table;
    const uint16_t sectionCount = Read16(bytes, pe + 6);
    table.symbolTable = Read32(bytes, pe + 12);
    table.symbolCount = Read32(bytes, pe + 16);
    const size_t first = pe + 24 + Read16(bytes, pe + 20);
    if (first + sectionCount * size_t{40} > bytes.size())
        return table;
    const size_t strings = size_t{table.symbolTable} + size_t{table.symbolCount} * 18;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        std::string name(bytes.data() + first + i * size_t{40}, 8);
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
