// A library holding one aligned vector move, which the binary-interface
// check of the Windows builds must refuse. The assembler turns every aligned
// move it is given into an unaligned one (-muse-unaligned-vector-move), so
// the instruction is written as its bytes: movaps (%rsp), %xmm0 (%esp in
// the 32-bit build). The function is never called.
extern "C" __declspec(dllexport) void alignedMoveProbe() {
    asm volatile(".byte 0x0f, 0x28, 0x04, 0x24" ::: "xmm0");
}
