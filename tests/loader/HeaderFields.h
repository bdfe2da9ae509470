// Fields of a PE file image held as bytes, for the loader tests to read and
// edit: where each header field lies, found through the image's own headers,
// and little-endian reads and writes that ignore offsets past the end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loadertest {

// Header fields of a file image, found through its own headers.
uint32_t NtOffset(const std::vector<uint8_t>& image);
// File offset of a field of IMAGE_FILE_HEADER or IMAGE_OPTIONAL_HEADER32.
uint32_t FileHeaderField(const std::vector<uint8_t>& image, size_t fieldOffset);
uint32_t OptionalField(const std::vector<uint8_t>& image, size_t fieldOffset);
uint32_t DirectoryField(const std::vector<uint8_t>& image, int directory, bool size = false);
// File offset of a field of section i's header.
uint32_t SectionField(const std::vector<uint8_t>& image, uint32_t section, size_t fieldOffset);
// File offset of an RVA in an image's file bytes, or -1.
int64_t FileOffsetOfRva(const std::vector<uint8_t>& image, uint32_t rva);

uint32_t GetU32(const std::vector<uint8_t>& image, uint32_t offset);
uint16_t GetU16(const std::vector<uint8_t>& image, uint32_t offset);
void PutU32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value);
void PutU16(std::vector<uint8_t>& image, uint32_t offset, uint16_t value);

} // namespace loadertest
