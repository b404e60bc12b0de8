#pragma once

#include <vector>

// Which vector instructions the engine's lane code runs. The processor is
// asked once (hostInstructionSet), and the answer travels as this one value:
// the road's and the engines' prepare take it and keep it.
namespace pelmora
{

enum class InstructionSet
{
    // 4-lane vectors that every target has (SSE2 on x86-64, NEON on arm64).
    portable,
    // AVX2 with FMA: the kernel and the road's passes in 8 float lanes, the
    // six-section filters pipelined in 4 double lanes.
    avx2,
    // AVX-512F and VL beside AVX2: the kernel's weights four base samples at
    // a time, the six-section upsampling and downsampling filter pairs side
    // by side in 8 double lanes, and the frequency mapping in 16 lanes. The
    // 16-lane mapping's curve lookup is built by GCC only: a Clang build maps
    // the frequencies in 8 lanes here, as with AVX2, and runs the weights and
    // the filter pairs as above.
    avx512
};

// The widest set this processor runs; worked out on the first call and kept.
InstructionSet hostInstructionSet() noexcept;

// portable up to widest, narrowest first: every path a processor that runs
// widest can take.
std::vector<InstructionSet> instructionSetsUpTo (InstructionSet widest);

const char* nameOf (InstructionSet set) noexcept;

} // namespace pelmora

// The code built for AVX2 and AVX-512 exists only on x86.
#if defined(__x86_64__) || defined(__i386__)
#define PELMORA_X86 1
#else
#define PELMORA_X86 0
#endif

// What a function built for a set may use. Entry points into the wide code
// also inline everything they call, so that helpers written once for all
// widths are compiled for the entry's set.
#define PELMORA_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
#define PELMORA_TARGET_AVX512 __attribute__ ((target ("avx2,fma,avx512f,avx512vl")))
#define PELMORA_AVX2_ENTRY __attribute__ ((target ("avx2,fma"), flatten, noinline))
#define PELMORA_AVX512_ENTRY __attribute__ ((target ("avx2,fma,avx512f,avx512vl"), flatten, noinline))
