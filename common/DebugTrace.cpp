/*
 * Builds one debugger line in a fixed buffer that stays NUL-terminated after every character;
 * Write adds the line break only while handing the line over.
 */
#include "common/DebugTrace.h"

#include <windows.h>

#include "common/DecimalText.h"

TraceLine::TraceLine(const char* what) { Text("Tamvoril: ").Text(what); }

void TraceLine::Append(char c)
{
    // Keeps at most 126 characters, so Write's break and NUL fit in text_[126] and text_[127].
    if (length_ + 2 < sizeof(text_)) {
        text_[length_++] = c;
        text_[length_] = '\0';
    }
}

TraceLine& TraceLine::Text(const char* text)
{
    for (; text && *text; ++text)
        Append(*text);
    return *this;
}

TraceLine& TraceLine::Decimal(uint32_t value) { return Text(DecimalText(value).text); }

TraceLine& TraceLine::Hex(uint32_t value)
{
    Text("0x");
    for (int shift = 28; shift >= 0; shift -= 4)
        Append("0123456789ABCDEF"[(value >> shift) & 0xF]);
    return *this;
}

void TraceLine::Write()
{
    // Append keeps two bytes free: the line break always fits.
    text_[length_] = '\n';
    text_[length_ + 1] = '\0';
    OutputDebugStringA(text_);
    // The break is removed again, so the line can still grow.
    text_[length_] = '\0';
}
