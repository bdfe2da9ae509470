// One line in the debugger's output for a failure the user is not told about:
// "Tamvoril: " and what failed, with the numbers that say why. Built in a
// fixed buffer without the formatted-output library, which the shipped
// program leaves out; what does not fit is cut off.
#pragma once

#include <cstddef>
#include <cstdint>

class TraceLine final {
public:
    explicit TraceLine(const char* what);
    TraceLine& Text(const char* text);
    TraceLine& Decimal(uint32_t value);
    // "0x" and eight digits, as HRESULTs are written.
    TraceLine& Hex(uint32_t value);
    // The line so far, without its line break.
    const char* Get() const { return text_; }
    // Hands the line, ended by a line break, to OutputDebugStringA.
    void Write();

private:
    void Append(char c);

    // Room is kept for the line break and the terminating NUL.
    char text_[128] = {};
    size_t length_ = 0;
};
