// The decimal text of a number, without the formatted-output library, which
// the shipped program leaves out.
#pragma once

#include <cstdint>

struct DecimalText {
    char text[11]; // the ten digits of the largest uint32_t and a NUL
    explicit DecimalText(uint32_t value)
    {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = 0; i < count; ++i)
            text[i] = digits[count - 1 - i];
        text[count] = '\0';
    }
};
