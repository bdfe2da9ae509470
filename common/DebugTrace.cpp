#include "common/DebugTrace.h"

#include <windows.h>

TraceLine::TraceLine(const char* what) { Text("Tamvoril: ").Text(what); }

void TraceLine::Append(char c)
{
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

TraceLine& TraceLine::Decimal(uint32_t value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        Append(digits[--count]);
    return *this;
}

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
    text_[length_] = '\0';
}
