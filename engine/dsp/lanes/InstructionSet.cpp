#include "InstructionSet.h"

#include <algorithm>

namespace pelmora
{

namespace
{
    InstructionSet askProcessor() noexcept
    {
#if PELMORA_X86
        // Loaded as a plug-in, the library may be asked before the run
        // time's own start-up has looked at the processor.
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
        const bool avx512 = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
        if (avx2 && avx512)
            return InstructionSet::avx512;
        if (avx2)
            return InstructionSet::avx2;
#endif
        return InstructionSet::portable;
    }
} // namespace

#ifndef PELMORA_WIDEST_INSTRUCTION_SET
#define PELMORA_WIDEST_INSTRUCTION_SET 2
#endif

InstructionSet hostInstructionSet() noexcept
{
    // A build may be capped at a narrower set, to time that path in a host.
    constexpr auto widestBuilt = static_cast<InstructionSet> (PELMORA_WIDEST_INSTRUCTION_SET);
    static const InstructionSet set = std::min (askProcessor(), widestBuilt);
    return set;
}

std::vector<InstructionSet> instructionSetsUpTo (InstructionSet widest)
{
    std::vector<InstructionSet> sets{InstructionSet::portable};
    if (widest >= InstructionSet::avx2)
        sets.push_back (InstructionSet::avx2);
    if (widest >= InstructionSet::avx512)
        sets.push_back (InstructionSet::avx512);
    return sets;
}

const char* nameOf (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::avx512:
            return "AVX-512";
        case InstructionSet::portable:
            break;
    }
    return "portable";
}

} // namespace pelmora
