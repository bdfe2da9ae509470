/*
 * Converts GBK texts and window texts to WideString, each by asking the system for the length
 * first and then filling a buffer of that size.
 */
#include "common/WideText.h"

#include <windows.h>

namespace {

constexpr UINT kGbkCodePage = 936;

} // namespace

WideString WideFromGbk(const char* text)
{
    if (!text || !*text)
        return WideString();
    const int count = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    // 0 means the conversion failed, e.g. on bytes that are not GBK.
    if (count <= 1)
        return WideString();
    WideString wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text, -1, &wide[0], count);
    // The count included the terminator.
    wide.resize(static_cast<size_t>(count) - 1);
    return wide;
}

WideString WindowTextOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return WideString();
    WideString text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}
