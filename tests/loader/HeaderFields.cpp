/*
 * Computes file offsets of PE header fields by following the image's own e_lfanew and
 * SizeOfOptionalHeader, using the 32-bit header layouts. It also reads and writes little-endian
 * values in a byte vector. Each locator builds on NtOffset, so a damaged e_lfanew shifts every
 * offset derived after it. Reads past the end give 0, and writes past the end are dropped.
 */
#include "tests/loader/HeaderFields.h"

#include <cstring>

#include "loader/PeImage.h"

namespace loadertest {

uint32_t NtOffset(const std::vector<uint8_t>& image)
{
    // For an image too short to hold e_lfanew, GetU32 gives 0, so every offset derived from this
    // one then starts at file offset 0.
    return GetU32(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
}

uint32_t FileHeaderField(const std::vector<uint8_t>& image, size_t fieldOffset)
{
    // The file header follows the 4-byte signature. With e_lfanew 0x80, NumberOfSections (offset 2
    // in IMAGE_FILE_HEADER) lies at 0x86.
    return NtOffset(image) + offsetof(IMAGE_NT_HEADERS32, FileHeader) + static_cast<uint32_t>(fieldOffset);
}

uint32_t OptionalField(const std::vector<uint8_t>& image, size_t fieldOffset)
{
    // The optional header follows the signature and the 20-byte file header. With e_lfanew 0x80 it
    // starts at 0x98.
    return NtOffset(image) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
           static_cast<uint32_t>(fieldOffset);
}

uint32_t DirectoryField(const std::vector<uint8_t>& image, int directory, bool size)
{
    // Each directory entry is 8 bytes, with VirtualAddress at 0 and Size at 4. With e_lfanew 0x80,
    // directory 1's Size lies at 0x98 + 96 + 8 + 4 = 0x104.
    return OptionalField(image, offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                    sizeof(IMAGE_DATA_DIRECTORY) * directory +
                                    (size ? offsetof(IMAGE_DATA_DIRECTORY, Size) : 0));
}

uint32_t SectionField(const std::vector<uint8_t>& image, uint32_t section, size_t fieldOffset)
{
    // The section table starts where the declared SizeOfOptionalHeader ends, not at
    // sizeof(IMAGE_OPTIONAL_HEADER32), so editing that field moves every section field. The index
    // is not compared with NumberOfSections.
    const uint32_t table =
        OptionalField(image, 0) +
        GetU16(image, FileHeaderField(image, offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)));
    return table + sizeof(IMAGE_SECTION_HEADER) * section + static_cast<uint32_t>(fieldOffset);
}

int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva)
{
    ImageLayout layout;
    // Mapping uses the validated section table, so any image ValidateImage rejects gives -1 for
    // every RVA.
    if (ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout).check !=
        ImageCheck::Accepted)
        return -1;
    for (const IMAGE_SECTION_HEADER& s : layout.sections) {
        // Only the file-backed part of a section counts. The subtraction keeps VirtualAddress +
        // SizeOfRawData from wrapping. Example: for a section at 0x1000 with raw data at 0x400,
        // RVA 0x1010 maps to 0x410.
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
            return int64_t(s.PointerToRawData) + (rva - s.VirtualAddress);
    }
    // RVAs in the headers map one to one onto file offsets.
    return rva < layout.headerLength ? int64_t(rva) : -1;
}

uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset)
{
    uint32_t value = 0;
    // The 64-bit sum keeps offsets near 0xFFFFFFFF from wrapping past the check. An out-of-range
    // read returns 0.
    if (offset + 4ull <= image.size())
        std::memcpy(&value, image.data() + offset, 4);
    return value;
}

uint16_t GetU16(const std::vector<uint8_t>& image, uint32_t offset)
{
    uint16_t value = 0;
    if (offset + 2ull <= image.size())
        std::memcpy(&value, image.data() + offset, 2);
    return value;
}

void PutU32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value)
{
    // An out-of-range write is dropped without notice.
    if (offset + 4ull <= image.size())
        std::memcpy(image.data() + offset, &value, 4);
}

void PutU16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value)
{
    if (offset + 2ull <= image.size())
        std::memcpy(image.data() + offset, &value, 2);
}

} // namespace loadertest
