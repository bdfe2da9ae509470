// The skin library's exports.
#pragma once

#include <windows.h>
#include <stdint.h>

// Reads the skin (byteCount bytes at skinBytes) and dresses the calling
// thread's captioned top-level windows, now and as they are created, with
// their push buttons. text and the three integers are reserved: ignored.
// 1 on success; 0 for a refused skin, and then nothing changes.
extern "C" __declspec(dllexport) uint32_t
    __stdcall Velmor_AttachRes(const uint8_t* skinBytes, uint32_t byteCount, const char* text, int32_t first,
                               int32_t second, int32_t third);

// Makes window layered with a constant opacity (0..255). 1 on success.
extern "C" __declspec(dllexport) uint32_t __stdcall Velmor_SetWindowAlpha(HWND window, uint32_t opacity);
