#include "common/StdcallPointer.h"

// cdecl frame on entry: [esp] return, [esp+4] address, [esp+8..esp+44] a0..a9.
// ebp remembers the stack so that a callee popping any number of bytes leaves
// this frame intact.
asm(R"(
    .text
    .globl _CallStdcallPointer
    .def _CallStdcallPointer; .scl 2; .type 32; .endef
_CallStdcallPointer:
    pushl %ebp
    movl %esp, %ebp
    pushl 48(%ebp)
    pushl 44(%ebp)
    pushl 40(%ebp)
    pushl 36(%ebp)
    pushl 32(%ebp)
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
)");
