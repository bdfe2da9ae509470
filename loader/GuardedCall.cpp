#include "loader/GuardedCall.h"

#include <windows.h>

// The frame is an exception registration record on the stack, linked into the
// thread's chain at fs:[0] for the time of the call:
//   [record + 0]  previous record
//   [record + 4]  handler
//   [record + 8]  ebp of CallStdcallInFrame, to get back into its frame
//   [record + 12] the exception code, once there is one
// The record sits at ebp - 28, below the three saved registers.
//
// The handler lets unwinds pass. For an exception it first unwinds every frame
// that the callee set up below the record (their __finally blocks and lock
// releases run, and fs:[0] is our record again), then abandons the callee's
// stack: esp goes back to the record and execution resumes in the epilogue,
// which unlinks the record and reports the code. It never returns to the
// dispatcher, whose own frames would otherwise put the callee's stale records
// back at the head of the chain.
asm(R"(
    .text
    .globl _CallStdcallInFrame
    .def _CallStdcallInFrame; .scl 2; .type 32; .endef
_CallStdcallInFrame:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $0
    pushl %ebp
    pushl $_GuardedCallHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    leal -28(%ebp), %esp
    popl %fs:0
    addl $12, %esp
    movl 24(%ebp), %ecx
    movl $0, (%ecx)
    movl $0, 4(%ecx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
GuardedCallResume:
    popl %fs:0
    addl $8, %esp
    popl %eax
    movl 24(%ebp), %ecx
    movl $1, (%ecx)
    movl %eax, 4(%ecx)
    xorl %eax, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .def _GuardedCallHandler; .scl 3; .type 32; .endef
_GuardedCallHandler:
    movl 4(%esp), %eax
    testl $6, 4(%eax)
    jnz 1f
    movl 8(%esp), %ecx
    movl (%eax), %edx
    movl %edx, 12(%ecx)
    pushl $0
    pushl %eax
    pushl $0
    pushl %ecx
    call _RtlUnwind@16
    movl %fs:0, %esp
    movl 8(%esp), %ebp
    jmp GuardedCallResume
1:
    movl $1, %eax
    ret
)");

extern "C" uint32_t CallStdcallInFrame(const void* address, uint32_t a0, uint32_t a1, uint32_t a2,
                                       GuardedOutcome* outcome);

namespace {

// A stack overflow uses up the thread's stack guard: the system takes the
// guard off the page it hit and puts none below, so that the next overflow
// would run into the end of the stack, which ends the process. As
// _resetstkoflw does, the lowest page of the stack that is in use becomes the
// guard again, unless it lies too near to where this runs.
void RearmStackGuard()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    volatile char here = 0;
    const auto* current = const_cast<const char*>(&here);
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(current, &info, sizeof info))
        return;
    const void* const stack = info.AllocationBase;
    for (auto* at = static_cast<char*>(info.AllocationBase); at < current;
         at = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
        if (!VirtualQuery(at, &info, sizeof info) || info.AllocationBase != stack || info.State == MEM_FREE)
            return;
        if (info.State != MEM_COMMIT)
            continue;
        if (info.Protect & PAGE_GUARD)
            return; // still armed
        if (info.Protect & (PAGE_READWRITE | PAGE_WRITECOPY)) {
            if (static_cast<uintptr_t>(current - static_cast<char*>(info.BaseAddress)) < 2 * page)
                return;
            DWORD previous;
            VirtualProtect(info.BaseAddress, page, PAGE_READWRITE | PAGE_GUARD, &previous);
            return;
        }
    }
}

} // namespace

uint32_t CallStdcallGuarded(const void* address, uint32_t a0, uint32_t a1, uint32_t a2,
                            GuardedOutcome* outcome)
{
    const uint32_t result = CallStdcallInFrame(address, a0, a1, a2, outcome);
    if (outcome->faulted && outcome->exceptionCode == EXCEPTION_STACK_OVERFLOW)
        RearmStackGuard();
    return result;
}
