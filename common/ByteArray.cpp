/*
 * Allocates each block as one malloc of the 8-byte header plus its bytes, so one free releases
 * both.
 */
#include "common/ByteArray.h"

#include <cstdlib>
#include <cstring>

ByteArray* CreateByteArray(const void* bytes, uint32_t count)
{
    auto* array = static_cast<ByteArray*>(std::malloc(sizeof(ByteArray) + count));
    if (!array)
        return nullptr;
    array->dimensionCount = 1;
    array->count = count;
    // Null bytes, or a count of 0, leave the data unfilled.
    if (count && bytes)
        std::memcpy(array->Bytes(), bytes, count);
    return array;
}

ByteArray* CopyByteArray(const ByteArray* source)
{
    return source ? CreateByteArray(source->Bytes(), source->count) : nullptr;
}

void FreeByteArray(ByteArray* array) { std::free(array); }
