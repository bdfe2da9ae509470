// Images as bytes for the loader tests and bench_loader: read from files and
// written to them, and held in ByteArrays, one of them placed so that a read
// past its end faults.
#pragma once

#include <windows.h>

#include <cstdint>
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
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes);

// Holds a ByteArray whose last byte sits right before a no-access page, so a
// read past the data faults instead of going unnoticed.
class GuardedByteArray final {
public:
    explicit GuardedByteArray(uint32_t capacity);
    // Places bytes (at most capacity) against the guard page.
    const ByteArray* Assign(const std::vector<uint8_t>& bytes);

private:
    VirtualRegion region_;
    uint32_t capacity_ = 0;
};

} // namespace loadertest
