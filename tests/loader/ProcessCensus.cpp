/*
 * Takes censuses of this 32-bit process so a test can compare its state before and after a load.
 * Virtual memory is walked region by region with VirtualQuery to collect private allocation bases.
 * Two such sets are diffed, and the new bases that look like mapped images are picked out. Single
 * addresses can be asked for their length, whether they are free, and their protection. Loaded
 * modules are listed from a Toolhelp snapshot or checked one by one by name.
 */
#include "tests/loader/ProcessCensus.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/Owner.h"

namespace loadertest {

std::set<uint32_t> PrivateAllocations()
{
    std::set<uint32_t> bases;
    // The walk covers addresses from 0x10000 up to 0x7FFF0000, one region per step.
    uint32_t address = 0x10000;
    MEMORY_BASIC_INFORMATION info;
    while (address < 0x7FFF0000u && VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info)) {
        // Reserved-only regions count as well as committed ones, and the set keeps one base
        // however many regions an allocation has.
        if (info.State != MEM_FREE && info.Type == MEM_PRIVATE)
            bases.insert(reinterpret_cast<uint32_t>(info.AllocationBase));
        uint32_t next = reinterpret_cast<uint32_t>(info.BaseAddress) + static_cast<uint32_t>(info.RegionSize);
        // A zero or wrapping region size would stall the walk, so it stops there.
        if (next <= address)
            break;
        address = next;
    }
    return bases;
}

std::vector<uint32_t> NewAllocations(const std::set<uint32_t>& before, const std::set<uint32_t>& after)
{
    std::vector<uint32_t> fresh;
    for (uint32_t base : after)
        if (!before.count(base))
            fresh.push_back(base);
    return fresh;
}

std::vector<uint32_t> NewImageRegions(const std::set<uint32_t>& before, const std::set<uint32_t>& after)
{
    std::vector<uint32_t> images;
    for (uint32_t base : NewAllocations(before, after)) {
        MEMORY_BASIC_INFORMATION info;
        // Only the allocation's first region is checked: it must be committed, readable (no
        // PAGE_NOACCESS or PAGE_GUARD, nonzero protection) and start with the two bytes "MZ".
        if (VirtualQuery(reinterpret_cast<void*>(base), &info, sizeof info) &&
            info.BaseAddress == info.AllocationBase && info.State == MEM_COMMIT &&
            !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) && info.Protect != 0 &&
            std::memcmp(reinterpret_cast<void*>(base), "MZ", 2) == 0)
            images.push_back(base);
    }
    return images;
}

uint32_t AllocationLength(uint32_t base)
{
    uint32_t length = 0;
    MEMORY_BASIC_INFORMATION info;
    // Sums consecutive non-free regions that share this allocation base, reserved ones included; a
    // base that does not start an allocation gives 0.
    while (VirtualQuery(reinterpret_cast<void*>(base + length), &info, sizeof info) &&
           reinterpret_cast<uint32_t>(info.AllocationBase) == base && info.State != MEM_FREE)
        length += static_cast<uint32_t>(info.RegionSize);
    return length;
}

bool IsFree(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    // Also true when address lies inside some other allocation; false when the query itself fails.
    return VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) &&
           (info.State == MEM_FREE || reinterpret_cast<uint32_t>(info.AllocationBase) != address);
}

DWORD ProtectionAt(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info;
    // Reserved or free pages, and failed queries, all give 0.
    if (!VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) || info.State != MEM_COMMIT)
        return 0;
    return info.Protect;
}

std::set<std::string> LoadedModules()
{
    std::set<std::string> names;
    // Process id 0 means a snapshot of this process.
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot.get(), &entry); more;
         more = Module32Next(snapshot.get(), &entry)) {
        std::string name = entry.szModule;
        // Names are lowered so tests can compare them without regard to case.
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
        names.insert(name);
    }
    return names;
}

// A true result adds no reference to the module.
bool IsLoaded(const char* moduleName) { return GetModuleHandleA(moduleName) != nullptr; }

} // namespace loadertest
