// The few runtime functions the compiler may call on its own, since the
// library is linked without a C runtime.
#include <stddef.h>

extern "C" void* memset(void* destination, int value, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(value);
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t length)
{
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
    return destination;
}

extern "C" void* memmove(void* destination, const void* source, size_t length)
{
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        for (size_t i = 0; i < length; ++i)
            to[i] = from[i];
    } else {
        for (size_t i = length; i > 0; --i)
            to[i - 1] = from[i - 1];
    }
    return destination;
}
