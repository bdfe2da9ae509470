#include "tests/loader/LoaderTestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/Owner.h"
#include "loader/PeImage.h"
#include "tests/support/TestSupport.h"

namespace loadertest {

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const char* fileName)
{
    return ReadFileBytes(test::BinDir() + "\\" + fileName);
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned long RunAndCapture(const std::string& commandLine, std::string& output)
{
    output.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0ul;
    KernelHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return ~0ul;
    KernelHandle process(info.hProcess), thread(info.hThread);
    writer.reset(); // the child holds the only write end now, so reading ends with it
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    DWORD code = ~0ul;
    if (WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    return code;
}

ByteArrayOwner MakeByteArray(const std::vector<uint8_t>& bytes)
{
    return ByteArrayOwner(CreateByteArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

GuardedByteArray::GuardedByteArray(uint32_t capacity)
{
    capacity_ = static_cast<uint32_t>(AlignUp(uint64_t(capacity) + sizeof(ByteArray), 4096));
    // The page after the committed ones stays reserved only: touching it faults.
    region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity_ + 4096, MEM_RESERVE, PAGE_NOACCESS));
    if (region_)
        VirtualAlloc(region_, capacity_, MEM_COMMIT, PAGE_READWRITE);
}

GuardedByteArray::~GuardedByteArray()
{
    if (region_)
        VirtualFree(region_, 0, MEM_RELEASE);
}

const ByteArray* GuardedByteArray::Assign(const std::vector<uint8_t>& bytes)
{
    if (!region_ || bytes.size() + sizeof(ByteArray) > capacity_)
        return nullptr;
    uint8_t* start = region_ + capacity_ - bytes.size() - sizeof(ByteArray);
    ByteArray header = {1, static_cast<uint32_t>(bytes.size())};
    std::memcpy(start, &header, sizeof header);
    if (!bytes.empty())
        std::memcpy(start + sizeof header, bytes.data(), bytes.size());
    return reinterpret_cast<const ByteArray*>(start);
}

std::set<uint32_t> PrivateAllocations()
{
    std::set<uint32_t> bases;
    uint32_t address = 0x10000;
    MEMORY_BASIC_INFORMATION info;
    while (address < 0x7FFF0000u && VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info)) {
        if (info.State != MEM_FREE && info.Type == MEM_PRIVATE)
            bases.insert(reinterpret_cast<uint32_t>(info.AllocationBase));
        uint32_t next = reinterpret_cast<uint32_t>(info.BaseAddress) + static_cast<uint32_t>(info.RegionSize);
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
    while (VirtualQuery(reinterpret_cast<void*>(base + length), &info, sizeof info) &&
           reinterpret_cast<uint32_t>(info.AllocationBase) == base && info.State == MEM_COMMIT &&
           info.Protect != 0 && !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
        length += static_cast<uint32_t>(info.RegionSize);
    return length;
}

uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset)
{
    uint32_t value = 0;
    if (offset + 4ull <= image.size())
        std::memcpy(&value, image.data() + offset, 4);
    return value;
}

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

int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva)
{
    ImageLayout layout;
    if (ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout).check !=
        ImageCheck::Accepted)
        return -1;
    for (uint32_t i = 0; i < layout.sectionCount; ++i) {
        SectionHeader s = ReadSectionHeader(image.data(), layout, i);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawLength)
            return int64_t(s.rawOffset) + (rva - s.virtualAddress);
    }
    return rva < layout.headerLength ? int64_t(rva) : -1;
}

ImageMutator::ImageMutator(std::vector<uint8_t> original, uint64_t seed)
    : original_(std::move(original)), state_(seed)
{
    const uint32_t nt = GetU32(original_, 60);
    AddField(0, 2);
    AddField(60, 4);
    static const struct {
        uint32_t offset;
        uint8_t width;
    } ntFields[] = {{0, 4},   {6, 2},   {22, 2},  {40, 4},  {52, 4},  {56, 4}, {80, 4},
                    {120, 4}, {124, 4}, {128, 4}, {132, 4}, {160, 4}, {164, 4}};
    for (const auto& f : ntFields)
        AddField(nt + f.offset, f.width);
    ImageLayout layout;
    if (ValidateImage(original_.data(), static_cast<uint32_t>(original_.size()), layout).check !=
        ImageCheck::Accepted)
        return;
    for (uint32_t i = 0; i < layout.sectionCount; ++i)
        for (uint32_t o = 8; o <= 20; o += 4)
            AddField(nt + kNtHeadersLength + kSectionHeaderLength * i + o, 4);

    const uint32_t exports = layout.exports.rva;
    for (uint32_t o = 12; o <= 36; o += 4)
        AddRvaField(exports + o, 4);
    int64_t dir = FileOffsetOfRva(original_, exports);
    if (dir >= 0) {
        uint32_t functions = GetU32(original_, uint32_t(dir) + 28),
                 names = GetU32(original_, uint32_t(dir) + 32),
                 ordinals = GetU32(original_, uint32_t(dir) + 36);
        for (uint32_t k = 0; k < 4; ++k) {
            AddRvaField(functions + 4 * k, 4);
            AddRvaField(names + 4 * k, 4);
            AddRvaField(ordinals + 2 * k, 2);
        }
    }
    for (uint32_t d = layout.imports.rva;; d += kImportDescriptorLength) {
        int64_t at = FileOffsetOfRva(original_, d);
        if (at < 0)
            break;
        AddRvaField(d + 12, 4);
        AddRvaField(d + 16, 4);
        uint32_t thunks = GetU32(original_, uint32_t(at) + 16);
        if (thunks == 0)
            break;
        for (uint32_t k = 0; k < 3; ++k)
            AddRvaField(thunks + 4 * k, 4);
    }
    for (uint32_t b = layout.relocations.rva; b < layout.relocations.rva + layout.relocations.length;) {
        int64_t at = FileOffsetOfRva(original_, b);
        uint32_t blockLength = at < 0 ? 0 : GetU32(original_, uint32_t(at) + 4);
        if (blockLength < 8)
            break;
        AddRvaField(b, 4);
        AddRvaField(b + 4, 4);
        for (uint32_t e = 8; e < blockLength; e += 2)
            AddRvaField(b + e, 2);
        b += blockLength;
    }
}

void ImageMutator::AddField(uint32_t offset, uint8_t width)
{
    if (offset + uint64_t(width) <= original_.size())
        fields_.push_back({offset, width});
}

void ImageMutator::AddRvaField(uint32_t rva, uint8_t width)
{
    int64_t offset = FileOffsetOfRva(original_, rva);
    if (offset >= 0)
        AddField(uint32_t(offset), width);
}

uint32_t ImageMutator::Random()
{
    // splitmix64: small, fast and the same everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

uint32_t ImageMutator::InterestingValue(uint32_t original, uint32_t length)
{
    switch (Below(14)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 0xFFFFFFFFu;
    case 3:
        return 0x7FFFFFFFu;
    case 4:
        return 0x80000000u | Below(0x10000);
    case 5:
        return length;
    case 6:
        return length - 1 - Below(8);
    case 7:
        return length + 1 + Below(8);
    case 8:
        return original + Below(64) - 32;
    case 9:
        return original ^ (1u << Below(32));
    case 10:
        return Below(0x10000);
    case 11:
        return 0x1000 * Below(0x20);
    case 12:
        return 0x3000 | Below(0x1000);
    default:
        return Random();
    }
}

void ImageMutator::Next(std::vector<uint8_t>& image)
{
    image = original_;
    const uint32_t length = static_cast<uint32_t>(original_.size());
    const uint32_t rounds = 1 + Below(3);
    for (uint32_t r = 0; r < rounds; ++r) {
        uint32_t kind = Below(10);
        if (kind < 6 && !fields_.empty()) {
            const Field& f = fields_[Below(static_cast<uint32_t>(fields_.size()))];
            uint32_t value = InterestingValue(
                f.width == 4 ? GetU32(image, f.offset) : uint32_t(image[f.offset] | image[f.offset + 1] << 8),
                length);
            if (f.width == 4)
                PutU32(image, f.offset, value);
            else
                PutU16(image, f.offset, static_cast<uint16_t>(value));
        } else if (kind < 8 && !image.empty()) {
            // Flips land in the headers half of the time: that is where the checks are.
            uint32_t span =
                Below(2) ? static_cast<uint32_t>(image.size()) : std::min<uint32_t>(1024, image.size());
            image[Below(span)] ^= static_cast<uint8_t>(1 + Below(255));
        } else if (kind == 8 && !image.empty()) {
            uint32_t at = Below(static_cast<uint32_t>(image.size()));
            uint32_t run = std::min<uint32_t>(1 + Below(16), static_cast<uint32_t>(image.size()) - at);
            for (uint32_t i = 0; i < run; ++i)
                image[at + i] = static_cast<uint8_t>(Random());
        } else {
            image.resize(Below(static_cast<uint32_t>(image.size()) + 1));
        }
    }
}

void DisarmEntry(std::vector<uint8_t>& image)
{
    uint32_t nt = GetU32(image, 60);
    if (image.size() >= 64 && uint64_t(nt) + kNtCharacteristicsOffset + 2 <= image.size())
        image[nt + kNtCharacteristicsOffset + 1] &= static_cast<uint8_t>(~(kFileDll >> 8));
}

void DisarmMappedEntry(uint32_t base)
{
    uint32_t length = AllocationLength(base);
    auto* image = reinterpret_cast<uint8_t*>(base);
    uint32_t nt;
    if (ReadU32(image, length, 60, nt) && uint64_t(nt) + kNtCharacteristicsOffset + 2 <= length)
        image[nt + kNtCharacteristicsOffset + 1] &= static_cast<uint8_t>(~(kFileDll >> 8));
}

} // namespace loadertest
