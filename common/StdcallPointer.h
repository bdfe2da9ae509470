// Calls a resolved code address as a Win32 standard-call function.
#pragma once

#include <cstdint>

// Pushes ten 32-bit arguments (a0 is the callee's first) and calls address.
// The callee pops only the arguments it declares; the caller's stack is
// restored afterwards whatever that number was. The address is not checked.
extern "C" uint32_t CallStdcallPointer(const void* address, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                                       uint32_t a3 = 0, uint32_t a4 = 0, uint32_t a5 = 0, uint32_t a6 = 0,
                                       uint32_t a7 = 0, uint32_t a8 = 0, uint32_t a9 = 0);
