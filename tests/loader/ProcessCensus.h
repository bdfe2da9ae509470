// Censuses of this process for the loader tests: its private memory
// allocations and the modules the system has loaded, so that a test can tell
// what a load left behind.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace loadertest {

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

} // namespace loadertest
