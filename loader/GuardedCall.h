// Calls code of a mapped image inside an exception frame of its own, so that a
// fault or a raised exception the code does not handle itself ends the call
// instead of the process.
#pragma once

#include <cstdint>

// Calls address as a standard-call function of three 32-bit arguments (a0 is
// the callee's first) and returns its result with *exceptionCode 0. When an
// exception leaves the callee unhandled, the frames it set up are unwound, the
// call ends there and returns 0 with *exceptionCode set to the exception's
// code. The caller's stack is restored either way, whatever the callee popped.
extern "C" uint32_t CallStdcallGuarded(const void* address, uint32_t a0, uint32_t a1, uint32_t a2,
                                       uint32_t* exceptionCode);
