// Describing 32-bit DIB sections, as the shadow and the tests make them.
#pragma once

#include <windows.h>

#include <cstdint>

// A 32-bit BI_RGB DIB of width x height: rows bottom-up for a positive
// height, top-down for a negative one; biSizeImage filled in.
inline BITMAPINFO Dib32Info(int32_t width, int32_t height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t rows = height < 0 ? static_cast<uint32_t>(-height) : static_cast<uint32_t>(height);
    info.bmiHeader.biSizeImage = static_cast<DWORD>(static_cast<uint32_t>(width) * rows * 32 / 8);
    return info;
}
