// Calls code of a mapped image inside an exception frame of its own, so that a
// fault or a raised exception the code does not handle itself ends the call
// instead of the process.
#pragma once

#include <cstdint>

// How a guarded call ended. Any code can be raised, 0 included: only
// faulted tells an exception from a return.
struct GuardedOutcome {
    uint32_t faulted;       // 1 when an exception ended the call, else 0
    uint32_t exceptionCode; // that exception's code; 0 after a return
};

// Calls address as a standard-call function of three 32-bit arguments (a0 is
// the callee's first) and returns its result, outcome saying it returned.
// When an exception leaves the callee unhandled, the frames it set up are
// unwound, the call ends there and returns 0, outcome giving the exception's
// code. The caller's stack is restored either way, whatever the callee popped.
// After a stack overflow the stack's guard is set again, so that the next
// overflow on the thread is caught as well.
uint32_t CallStdcallGuarded(const void* address, uint32_t a0, uint32_t a1, uint32_t a2,
                            GuardedOutcome* outcome);
