/*
 * Moves image bytes between files and ByteArrays: from any path, from fixtures in the bin folder,
 * or built from a system folder path. GuardedByteArray reserves its committed pages plus one
 * reserved-only page. Assign then writes header and data so that the data ends exactly where that
 * page begins, and any read past the data faults.
 */
#include "tests/loader/ImageBytes.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "loader/PeImage.h"
#include "tests/support/TestSupport.h"

namespace loadertest {

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, because the two stream iterators compare
    // equal at once.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const char* fileName)
{
    return ReadFileBytes(test::BinDir() + "\\" + fileName);
}

std::string SystemPath(const char* fileName)
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + fileName;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes)
{
    return ByteArrayOwner(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// capacity_ covers header and data rounded up to whole pages. A capacity of 100 takes one page,
// and so does anything up to 4096 less the header size.
GuardedByteArray::GuardedByteArray(uint32_t capacity)
    : capacity_(static_cast<uint32_t>(AlignUp(uint64_t(capacity) + sizeof(ByteArray), 4096)))
{
    // The page after the committed ones stays reserved only: touching it faults.
    region_.reset(VirtualAlloc(nullptr, capacity_ + 4096, MEM_RESERVE, PAGE_NOACCESS));
    // If the reservation fails, region_ stays empty and every Assign returns null.
    if (region_)
        VirtualAlloc(region_.get(), capacity_, MEM_COMMIT, PAGE_READWRITE);
}

const ByteArray* GuardedByteArray::Assign(const std::vector<uint8_t>& bytes)
{
    if (!region_ || bytes.size() + sizeof(ByteArray) > capacity_)
        return nullptr;
    // The block ends at the last committed byte, so start is usually not page-aligned. For
    // capacity_ 4096 and 10 bytes, start is 4096 − 10 − sizeof(ByteArray).
    uint8_t* start = static_cast<uint8_t*>(region_.get()) + capacity_ - bytes.size() - sizeof(ByteArray);
    // The header's second member carries the data length.
    ByteArray header = {1, static_cast<uint32_t>(bytes.size())};
    std::memcpy(start, &header, sizeof header);
    if (!bytes.empty())
        std::memcpy(start + sizeof header, bytes.data(), bytes.size());
    // Each call writes into the same region, so a pointer from an earlier Assign sees whatever the
    // later call wrote there.
    return reinterpret_cast<const ByteArray*>(start);
}

} // namespace loadertest
