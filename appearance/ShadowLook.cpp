#include "appearance/ShadowLook.h"

#include <algorithm>

#include "common/Dpi.h"

ShadowLook ReadShadowLook(HWND shadow)
{
    // Any program can set a window's properties: what they say is held to
    // the sizes and scales a shadow can have.
    const auto dpi = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowDpiProperty)));
    const auto size = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetPropA(shadow, kShadowSizeProperty)));
    return {static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowColorProperty))),
            std::clamp(size, 0, kMaxShadowSize), dpi > 0 ? ClampDpi(dpi) : kDefaultDpi};
}

int32_t ShadowDepth(int32_t size, uint32_t dpi) { return ScaleForDpi(size, dpi); }

bool IsFrameShadow(COLORREF color, int32_t size) { return (size == 5 || size == 10) && color == 0; }

SIZE LargestShadowPicture()
{
    const int32_t margins = 2 * ShadowDepth(kMaxShadowSize, kMaxDpi);
    return {GetSystemMetrics(SM_CXVIRTUALSCREEN) + margins, GetSystemMetrics(SM_CYVIRTUALSCREEN) + margins};
}
