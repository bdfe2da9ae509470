// The counted byte block in which the program holds its data: the skin
// library image, the skin and the shadow frames.
#pragma once

#include <cstdint>

struct ByteArray {
    uint32_t dimensionCount; // always 1
    uint32_t count;          // number of bytes that follow the header

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(ByteArray) == 8, "ByteArray header is two 32-bit fields");

// Makes a fresh block of 8 + count bytes holding a copy of bytes (left
// unfilled for null bytes); 0 when out of memory. Caller frees with
// FreeByteArray, or holds it in a ByteArrayOwner (common/Owner.h).
ByteArray* CreateByteArray(const void* bytes, uint32_t count);

// Copies header and bytes of source; 0 for a null source. Caller frees.
ByteArray* CopyByteArray(const ByteArray* source);

void FreeByteArray(ByteArray* array);

// Byte count of an array, 0 for a missing one.
inline uint32_t ByteArrayLength(const ByteArray* array) { return array ? array->count : 0; }
