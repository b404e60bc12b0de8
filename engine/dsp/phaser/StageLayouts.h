#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmora
{

// The 17 stage layouts of the TONE section, in the order of the "TONEStages"
// choice list. A layout's class picks the chain length (1, 2, 3 = 4, 6, 8
// stages); its tap row holds 1.0 for each stage that is heard.
constexpr int numStageLayouts = 17;
constexpr int maxStages = 8;

using StageClassTable = std::array<std::int32_t, numStageLayouts>;
using TapRow = std::array<float, maxStages>;
using TapTable = std::array<TapRow, numStageLayouts>;

constexpr int stageCountForClass (int stageClass) noexcept
{
    return stageClass <= 1 ? 4 : (stageClass == 2 ? 6 : 8);
}

namespace stageLayouts
{
    struct Layout
    {
        std::int32_t stageClass;
        TapRow taps;
    };

    // Stage 1 is never heard: on its own it is only a single allpass.
    inline constexpr std::array<Layout, numStageLayouts> table{
        Layout{1, {0, 1, 0, 0, 0, 0, 0, 0}}, // 4 :2
        Layout{2, {0, 1, 0, 0, 0, 0, 0, 0}}, // 6 :2
        Layout{3, {0, 1, 0, 0, 0, 0, 0, 0}}, // 8 :2
        Layout{2, {0, 1, 0, 1, 0, 0, 0, 0}}, // 6 :2 + 4
        Layout{3, {0, 1, 0, 1, 0, 0, 0, 0}}, // 8 :2 + 4
        Layout{1, {0, 0, 0, 1, 0, 0, 0, 0}}, // 4 :4
        Layout{2, {0, 0, 0, 1, 0, 0, 0, 0}}, // 6 :4
        Layout{3, {0, 0, 0, 1, 0, 0, 0, 0}}, // 8 :4
        Layout{3, {0, 1, 0, 0, 0, 1, 0, 0}}, // 8 :2 + 6
        Layout{2, {0, 0, 0, 1, 0, 1, 0, 0}}, // 6 :4 + 6
        Layout{2, {0, 0, 0, 0, 0, 1, 0, 0}}, // 6 :6
        Layout{3, {0, 0, 0, 0, 0, 1, 0, 0}}, // 8 :6
        Layout{3, {0, 0, 0, 0, 0, 1, 0, 1}}, // 8 :6 + 8
        Layout{3, {0, 1, 0, 1, 0, 0, 0, 1}}, // 8 :2 + 4 + 8
        Layout{3, {0, 1, 0, 0, 0, 1, 0, 1}}, // 8 :2 + 6 + 8
        Layout{3, {0, 1, 0, 1, 0, 1, 0, 1}}, // 8 :2 + 4 + 6 + 8
        Layout{3, {0, 0, 0, 0, 0, 0, 0, 1}}, // 8 :8
    };
} // namespace stageLayouts

// Fills the road's tables from the layout list; the engines then read a row
// through their tapRow pointer.
void fillStageLayoutTables (StageClassTable& stageClassTable, TapTable& tapTable) noexcept;

} // namespace pelmora
